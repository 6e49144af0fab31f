#include "corewindows/modCommonUi.h"

#include "core/clsCodePage.h"
#include "core/modCommon.h"
#include "platform/vb/VbText.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPoint>
#include <QPointer>
#include <QScreen>
#include <QSignalBlocker>
#include <QSize>
#include <QTextEdit>
#include <QTreeWidget>
#include <QWidget>
#include <cmath>
#include <vector>

namespace modCommon {

namespace {
std::vector<QPointer<QObject>>& releasedObjects() {
    static std::vector<QPointer<QObject>> objects;
    return objects;
}

// Beside a window whose code holds a WindowCode: counts the holders and keeps the window from being
// deleted under them.
class WindowCodeState : public QObject {
public:
    explicit WindowCodeState(QWidget* window) : QObject(window), m_window(window) {
        states().insert(window, this);
        window->installEventFilter(this);
    }
    ~WindowCodeState() override { states().remove(m_window); }

    static QHash<const QWidget*, WindowCodeState*>& states() {
        static QHash<const QWidget*, WindowCodeState*> all;
        return all;
    }
    static WindowCodeState* of(const QWidget* window) { return states().value(window); }

    int holders = 0;
    bool closed = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_window || holders == 0 || m_forwarding)
            return false;
        if (event->type() == QEvent::Close) {
            // The window's own close handling decides; a close it accepts would post the window's
            // deletion, which the next loop of its running code would carry out.
            const QPointer<WindowCodeState> self(this);
            m_forwarding = true;
            QCoreApplication::sendEvent(watched, event);
            if (!self)
                return true;
            m_forwarding = false;
            if (event->isAccepted() && m_window->testAttribute(Qt::WA_DeleteOnClose)) {
                m_window->setAttribute(Qt::WA_DeleteOnClose, false);
                closed = true;
            }
            return true;
        }
        if (event->type() == QEvent::DeferredDelete) {
            // Asked for without a close event (a dialog's done): put off as well.
            closed = true;
            return true;
        }
        return false;
    }

private:
    QWidget* m_window;
    bool m_forwarding = false;
};

QTreeWidgetItem* findTreeItem(QTreeWidget* tree, const QString& key) {
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        if (vb::EqualsNoCase(item->data(0, ItemKeyRole).toString(), key))
            return item;
    }
    return nullptr;
}
} // namespace

void SelectListItem(QTreeWidget* list, const QString& key) {
    if (!list || key.isEmpty())
        return;
    if (QTreeWidgetItem* item = findTreeItem(list, key)) {
        const QSignalBlocker noClick(list);
        list->setCurrentItem(item);
        item->setSelected(true);
        list->scrollToItem(item);
    }
}

void SelectListItem(QListWidget* list, const QString& key) {
    if (!list || key.isEmpty())
        return;
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        if (vb::EqualsNoCase(item->data(ItemKeyRole).toString(), key)) {
            const QSignalBlocker noClick(list);
            list->setCurrentItem(item);
            item->setSelected(true);
            list->scrollToItem(item);
            return;
        }
    }
}

QTreeWidgetItem* AddRootNode(const QString& name, QTreeWidget* tree) {
    if (!tree)
        return nullptr;
    const QString key = QStringLiteral("Root") + name;
    if (findTreeItem(tree, key))
        return nullptr;
    auto* node = new QTreeWidgetItem(tree, QStringList{name});
    node->setData(0, ItemKeyRole, key);
    return node;
}

QPoint CenteredPosition(const QSize& screen, const QSize& window) {
    const auto left = static_cast<long>(std::nearbyint(screen.width() * 0.9 - window.width())) / 2;
    const auto top =
        static_cast<long>(std::nearbyint(static_cast<double>(screen.height() - window.height()))) / 2;
    return QPoint(static_cast<int>(left), static_cast<int>(top));
}

void CenterForm(QWidget* window) {
    if (!window)
        return;
    QScreen* screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    const QSize size = window->isVisible() ? window->frameGeometry().size() : window->size();
    window->move(area.topLeft() + CenteredPosition(area.size(), size));
}

void KeepStatusTextInside(QLabel* panel) {
    if (!panel)
        return;
    // Without a minimum of its own, the label's text width becomes the status bar's, and so the
    // window's, minimum width. The text still takes its width where there is room.
    panel->setMinimumWidth(1);
}

void TextEx(QWidget* control, const QString& text, int codePage) {
    if (!control)
        return;
    const clsCodePage pages;
    const QString shown = pages.AToW(pages.WToA(text, codePage), codePage);
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->setText(shown);
    else if (auto* textEdit = qobject_cast<QTextEdit*>(control))
        textEdit->setPlainText(shown);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(control))
        plain->setPlainText(shown);
    else if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(shown);
    else if (auto* combo = qobject_cast<QComboBox*>(control); combo && combo->isEditable())
        combo->setEditText(shown);
    else
        control->setProperty("text", text);
    control->update();
}

void ReleaseWindow(QWidget* window) {
    if (!window)
        return;
    // A deferred delete would run in the next loop that lets events through, which may be one its
    // own code entered: the window is kept until the end instead.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->close();
    window->hide(); // also a window that refused to close while busy
    ReleaseObject(window);
}

void ReleaseObject(QObject* object) {
    if (object)
        releasedObjects().emplace_back(object);
}

void DeleteReleasedObjects() {
    std::vector<QPointer<QObject>> objects;
    objects.swap(releasedObjects());
    for (const QPointer<QObject>& object : objects)
        delete object.data(); // one that went with an earlier one is null
}

WindowCode::WindowCode(QWidget* window) {
    if (!window)
        return;
    WindowCodeState* state = WindowCodeState::of(window);
    if (!state)
        state = new WindowCodeState(window);
    ++state->holders;
    m_state = state;
}

WindowCode::~WindowCode() {
    auto* state = static_cast<WindowCodeState*>(m_state.data());
    if (!state || --state->holders > 0 || !state->closed)
        return;
    // The last code of the window is returning: it goes in the loop it returns to. Posted afresh
    // (as deleteLater does), since a deletion asked for before was taken here.
    if (auto* window = qobject_cast<QWidget*>(state->parent()))
        QCoreApplication::postEvent(window, new QDeferredDeleteEvent);
}

bool WindowClosed(const QWidget* window) {
    const WindowCodeState* state = window ? WindowCodeState::of(window) : nullptr;
    return state && state->closed;
}

} // namespace modCommon
