/*
 * Checks helpers from modCommonUi and modCommon on real Qt widgets. It covers window centring, the
 * UI wait, selecting and adding keyed list and tree items, code-page-limited text, and WindowCode,
 * a guard that keeps a self-deleting window alive while code of it runs. The checks for waits go
 * through the fake UI of a TempTree. The last test closes a window in several ways inside nested
 * WindowCode scopes, then drives Qt's deferred deletions by hand to see when the window actually
 * goes.
 */
#include "corewindows/modCommonUi.h"
#include "core/clsCodePage.h"
#include "core/modCommon.h"

#include "core/QStringPrinter.h"
#include "support/TempTree.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>

using namespace modCommon;

// CenteredPosition centres the window within 90% of the screen width and the full height. The free
// width is rounded, then halved with truncation, which gives 375 from 751.
TEST(CenterForm, NinetyPercentOfTheWidthAndTheFullHeight) {
    const struct {
        QSize screen, window;
        QPoint position;
    } cases[] = {
        {{1024, 768}, {400, 300}, {261, 234}},  // 921.6 - 400 = 521.6 -> 522 -> 261; 468 -> 234
        {{1280, 1024}, {401, 301}, {375, 361}}, // 1152 - 401 = 751 -> 375; 723 -> 361
        {{800, 600}, {1000, 700}, {-140, -50}}, // larger than the screen: truncated towards zero
        {{1366, 768}, {300, 200}, {464, 284}},  // 1229.4 - 300 = 929.4 -> 929 -> 464
    };
    for (const auto& c : cases)
        EXPECT_EQ(CenteredPosition(c.screen, c.window), c.position)
            << c.screen.width() << "x" << c.screen.height();

    QWidget window;
    window.resize(200, 100);
    // CenterForm positions the widget on the primary screen using CenteredPosition, offset by the
    // screen's top-left, and ignores a null widget.
    CenterForm(&window);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(window.pos(), screen.topLeft() + CenteredPosition(screen.size(), QSize(200, 100)));
    CenterForm(nullptr);
}

// The TempTree exists only for its fake UI. Zero and negative waits record nothing, and 2 seconds
// becomes one Wait of 2000 milliseconds, kept in the flags field.
TEST(WaitSeconds, WaitsOnTheUiTimer) {
    TempTree tree;
    WaitSeconds(0);
    WaitSeconds(-3);
    EXPECT_TRUE(tree.fakeUi.callsOf(QStringLiteral("Wait")).empty());
    WaitSeconds(2);
    const auto waits = tree.fakeUi.callsOf(QStringLiteral("Wait"));
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(waits[0].flags, 2000);
}

// Items are found by their ItemKeyRole data, ignoring case, as "b" finds the key "B". The found
// item becomes current and selected without any currentItemChanged signal, and an unknown or empty
// key leaves the current item as it was.
TEST(ListControls, SelectListItemByKeyWithoutClick) {
    QTreeWidget view;
    for (const char* key : {"a", "b", "c"}) {
        auto* item = new QTreeWidgetItem(&view, QStringList{QString::fromLatin1(key)});
        item->setData(0, ItemKeyRole, QString::fromLatin1(key).toUpper());
    }
    int changes = 0;
    QObject::connect(&view, &QTreeWidget::currentItemChanged, [&changes] { ++changes; });
    SelectListItem(&view, QStringLiteral("b"));
    EXPECT_EQ(view.currentItem()->text(0), QStringLiteral("b"));
    EXPECT_TRUE(view.currentItem()->isSelected());
    EXPECT_EQ(changes, 0);
    SelectListItem(&view, QStringLiteral("missing"));
    SelectListItem(&view, QString());
    EXPECT_EQ(view.currentItem()->text(0), QStringLiteral("b"));

    QListWidget list;
    auto* item = new QListWidgetItem(QStringLiteral("Google"), &list);
    item->setData(ItemKeyRole, QStringLiteral("Google"));
    new QListWidgetItem(QStringLiteral("Bing"), &list);
    SelectListItem(&list, QStringLiteral("google"));
    EXPECT_EQ(list.currentItem(), item);
    // The QListWidget overload accepts a null list and does nothing.
    SelectListItem(static_cast<QListWidget*>(nullptr), QStringLiteral("x"));
}

// The key stored is "Root" followed by the text, and a second root whose text differs only in case
// is refused with nullptr. A null tree also gives nullptr.
TEST(ListControls, AddRootNodeRefusesAKeyTwice) {
    QTreeWidget tree;
    QTreeWidgetItem* node = AddRootNode(QStringLiteral("Europe"), &tree);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text(0), QStringLiteral("Europe"));
    EXPECT_EQ(node->data(0, ItemKeyRole).toString(), QStringLiteral("RootEurope"));
    EXPECT_EQ(AddRootNode(QStringLiteral("europe"), &tree), nullptr);
    EXPECT_NE(AddRootNode(QStringLiteral("Asia"), &tree), nullptr);
    EXPECT_EQ(tree.topLevelItemCount(), 2);
    EXPECT_EQ(AddRootNode(QStringLiteral("x"), nullptr), nullptr);
}

// The text passes through the given code page: GBK holds the Chinese characters, but code page
// 1252 cannot, so each becomes "?".
TEST(CodePages, TextExShowsWhatTheCodePageHolds) {
    QLineEdit edit;
    TextEx(&edit, QStringLiteral("中文 ok"), clsCodePage::CP_GBK);
    EXPECT_EQ(edit.text(), QStringLiteral("中文 ok"));
    TextEx(&edit, QStringLiteral("中文 ok"), 1252);
    EXPECT_EQ(edit.text(), QStringLiteral("?? ok"));
    TextEx(nullptr, QStringLiteral("x"), 1252); // no control: nothing happens
}

namespace {

// Lets a case refuse its close by ignoring the close event, so that it can be checked that a
// refused close changes nothing.
class ClosingDialog : public QDialog {
public:
    bool refuse = false;

protected:
    void closeEvent(QCloseEvent* event) override {
        if (refuse)
            event->ignore();
        else
            QDialog::closeEvent(event);
    }
};

} // namespace

// The user closes a window that deletes itself on close while code of it lets events run: as the
// window system does (to its native window), with Esc, or by its own Close button. It hides at
// once and goes only once the outermost code of it has returned; a refused close changes nothing.
TEST(WindowCode, AWindowClosedUnderItsRunningCodeGoesOnlyOnceThatCodeReturns) {
    const struct {
        const char* how;
        std::function<void(QWidget*)> close;
        bool refuse;
    } cases[] = {
        {"close box",
         [](QWidget* window) { QCoreApplication::postEvent(window->windowHandle(), new QCloseEvent); },
         false},
        {"Esc",
         [](QWidget* window) {
             // Esc is posted to the dialog itself, the route by which a QDialog closes on that
             // key.
             QCoreApplication::postEvent(window,
                                         new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
         },
         false},
        {"its Close button",
         [](QWidget* window) { QTimer::singleShot(0, window, [window] { window->close(); }); }, false},
        {"close box, refused",
         [](QWidget* window) { QCoreApplication::postEvent(window->windowHandle(), new QCloseEvent); }, true},
    };
    for (const auto& c : cases) {
        auto* window = new ClosingDialog;
        // With WA_DeleteOnClose, Qt deletes the window after a close; the QPointer goes null once
        // it is deleted.
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->refuse = c.refuse;
        window->show();
        const QPointer<QWidget> alive(window);
        {
            // Two nested guards stand for nested code of the window; deletion must wait for the
            // outer one, not merely the inner.
            const WindowCode outer(window);
            {
                const WindowCode inner(window);
                c.close(window);
                QCoreApplication::processEvents(); // the loop that lets the close through
                QCoreApplication::processEvents(); // a later one, which would run a deletion posted in it
                ASSERT_FALSE(alive.isNull()) << c.how;
                EXPECT_EQ(window->isVisible(), c.refuse) << c.how;
                // WindowClosed reports a close that took effect even though the window still
                // exists.
                EXPECT_EQ(WindowClosed(window), !c.refuse) << c.how;
            }
            QCoreApplication::processEvents();
            ASSERT_FALSE(alive.isNull()) << c.how << ": the outer code still runs";
        }
        // Back in the program's event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(alive.isNull(), !c.refuse) << c.how;
        if (alive) {
            window->refuse = false;
            // With no WindowCode active, the close deletes the window at the next dispatch of
            // deferred deletions.
            window->close(); // no code of it runs: it goes as always
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(alive.isNull()) << c.how;
        }
    }
}
