#include "corewindows/modCommonUi.h"

#include "core/clsCodePage.h"
#include "core/modCommon.h"
#include "platform/vb/VbText.h"

#include <QComboBox>
#include <QGuiApplication>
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

} // namespace modCommon
