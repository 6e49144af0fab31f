/*
 * Tests the support, tell-a-friend and about windows and the hooks that show them. The browser
 * windows never fetch their pages themselves. Instead they hand the address to the fake UI's
 * OpenUrl and put a waiting text and the address into their WebView, which the checks read back.
 * The last case installs the news windows' hooks, shows each window and runs the single unload
 * hook to close them all.
 */
#include "NewsFixture.h"

#include "corewindows/modCommonUi.h"
#include "news/BrowserPane.h"
#include "news/NewsWindows.h"
#include "news/frmAbout.h"
#include "news/frmNews.h"
#include "news/frmSuggestion.h"
#include "news/frmSupport.h"
#include "platform/widgets/WebView.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

TEST_F(NewsTest, SupportWindowShowsTheWaitingTextAndOpensTheKnowledgeBaseOutside) {
    frmSupport support;
    EXPECT_EQ(support.windowTitle(), QStringLiteral("Help and Support Center"));
    // The pane is found by object name, so renaming wbsSupport in the form breaks this lookup.
    const auto* browser = support.findChild<WebView*>(QStringLiteral("wbsSupport"));
    EXPECT_TRUE(browser->toPlainText().contains(
        QStringLiteral("please wait while connecting to our support center ...")));
    // The support address is the vendor server's base address with the knowledge base path
    // appended.
    const QString address = server.baseUrl() + QStringLiteral("/knowledgebase/veltrosa/index.asp");
    EXPECT_EQ(support.PageAddress(), address);
    ASSERT_EQ(tree.fakeUi.callsOf(QStringLiteral("OpenUrl")).size(), 1u);
    EXPECT_EQ(tree.fakeUi.callsOf(QStringLiteral("OpenUrl"))[0].text, address);
    EXPECT_TRUE(browser->toPlainText().contains(address));
    // Buttons 1 and 2 stay disabled while nothing has been navigated in the pane.
    EXPECT_FALSE(support.ToolBarButton(1)->isEnabled());
    EXPECT_FALSE(support.ToolBarButton(2)->isEnabled());
    EXPECT_EQ(server.requestCount(), 0); // nothing is fetched by the program itself
    // Refresh on the pane's own message opens the page again.
    support.ToolBarButton(4)->click();
    // Each refresh makes one more OpenUrl call, two after one click.
    EXPECT_EQ(tree.fakeUi.callsOf(QStringLiteral("OpenUrl")).size(), 2u);
    EXPECT_TRUE(browser->toPlainText().contains(address));

    QStringList captions;
    // showSuggestionForm returns a reference to one shared callable. Replacing it here records
    // each form's caption without running a modal loop.
    frmSupport::showSuggestionForm() = [&](frmSuggestion& form) { captions.append(form.windowTitle()); };
    for (int index : {5, 6, 7})
        support.ToolBarButton(index)->click();
    // The exec call must be restored, because the shared callable outlives this test and would
    // otherwise leave later forms unshown.
    frmSupport::showSuggestionForm() = [](frmSuggestion& form) { form.exec(); };
    // Buttons 5, 6 and 7 open the three kinds of form in this order.
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Suggestion"), QStringLiteral("Bug Report"),
                                     QStringLiteral("General Query")}));
}

TEST_F(NewsTest, WithoutAVendorServerTheBrowserWindowsSaySo) {
    // With an empty vendor server URL, both windows show a notice in their pane and never call
    // OpenUrl.
    g_oPreference->setVendorServerURL(QString());
    frmSupport support;
    frmTellAFriend friendWindow;
    EXPECT_EQ(friendWindow.windowTitle(), QStringLiteral("Tell A friend"));
    EXPECT_TRUE(support.findChild<WebView*>(QStringLiteral("wbsSupport"))
                    ->toPlainText()
                    .contains(QStringLiteral("No vendor server is set")));
    EXPECT_TRUE(friendWindow.findChild<WebView*>(QStringLiteral("wbsTellFriend"))
                    ->toPlainText()
                    .contains(QStringLiteral("No vendor server is set")));
    EXPECT_TRUE(tree.fakeUi.callsOf(QStringLiteral("OpenUrl")).empty());
}

TEST_F(NewsTest, TellAFriendOpensItsPageAndTheBrowserPaneFollowsNavigation) {
    frmTellAFriend window;
    // This page sits at the root of the vendor server, not under the knowledge base path.
    EXPECT_EQ(window.PageAddress(), server.baseUrl() + QStringLiteral("/let-em-know.html"));
    ASSERT_EQ(tree.fakeUi.callsOf(QStringLiteral("OpenUrl")).size(), 1u);

    // The pane's behaviour on local pages: status text, progress, Stop, Back.
    auto* browser = window.findChild<WebView*>(QStringLiteral("wbsTellFriend"));
    auto* status = window.findChild<QLabel*>(QStringLiteral("sbrBrowserPanel1"));
    auto* progress = window.findChild<QProgressBar*>(QStringLiteral("pbrProgress"));
    // Two local files let the pane be tested without the server: one page to load, then a second
    // to go back from.
    const QString first = tree.path(QStringLiteral("work/a.html"));
    const QString second = tree.path(QStringLiteral("work/b.html"));
    tree.writeFile(first, "<p>a</p>");
    tree.writeFile(second, "<p>b</p>");
    browser->Navigate(first);
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("Opening page file://")));
    EXPECT_FALSE(progress->isHidden());
    EXPECT_TRUE(window.ToolBarButton(3)->isEnabled());
    // Once the load ends, the status clears, the progress bar hides and buttons 3 and 1 are
    // disabled, since one page gives nothing to go back to.
    TestHttpServer::spin(20);
    EXPECT_TRUE(status->text().isEmpty());
    EXPECT_TRUE(progress->isHidden());
    EXPECT_FALSE(window.ToolBarButton(3)->isEnabled());
    EXPECT_FALSE(window.ToolBarButton(1)->isEnabled());
    browser->Navigate(second);
    TestHttpServer::spin(20);
    // A second page enables button 1. Clicking it returns the pane to the first file, and button 2
    // is then enabled.
    EXPECT_TRUE(window.ToolBarButton(1)->isEnabled());
    window.ToolBarButton(1)->click();
    TestHttpServer::spin(20);
    EXPECT_EQ(browser->LocationPath(), first);
    EXPECT_TRUE(window.ToolBarButton(2)->isEnabled());
}

TEST_F(NewsTest, AboutBoxShowsVersionDealerAndWarning) {
    // The revision is padded to two digits, so 7 becomes 07, while 123 keeps its three.
    EXPECT_EQ(frmAbout::VersionText(5, 0, 7), QStringLiteral("Version: 5.0.07"));
    EXPECT_EQ(frmAbout::VersionText(5, 1, 123), QStringLiteral("Version: 5.1.123"));
    g_oRegister->setDealername(QStringLiteral("Dealer Ltd"));
    g_oRegister->setDealerEmail(QStringLiteral("sales@dealer.example"));
    g_oRegister->setDealerURL(QStringLiteral("http://dealer.example"));
    frmAbout about;
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Veltrosa"));
    EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("lblDealer"))->text(),
              QStringLiteral("Dealer Ltd\nsales@dealer.example\nhttp://dealer.example"));
    EXPECT_TRUE(about.findChild<QLabel*>(QStringLiteral("lblVersion"))
                    ->text()
                    .startsWith(QStringLiteral("Version: 5.")));
    EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("lblWarning"))->text(), frmAbout::kWarning);

    g_oRegister->setDealername(QString());
    g_oRegister->setDealerEmail(QString());
    g_oRegister->setDealerURL(QString());
    frmAbout empty;
    // With no dealer data the label still holds the two line breaks that join name, email and
    // address.
    EXPECT_EQ(empty.findChild<QLabel*>(QStringLiteral("lblDealer"))->text(), QStringLiteral("\n\n"));
}

TEST_F(NewsTest, TheHooksShowOneSharedWindowOfEachAndUnloadClosesThem) {
    installNewsWindows();
    WindowHooks& hooks = windowHooks();
    ASSERT_TRUE(hooks.ShowNews && hooks.ShowSupport && hooks.ShowTellAFriend && hooks.ShowAbout &&
                hooks.ShowSuggestion);
    // Two calls to ShowNews still leave one visible news window, as the count below requires.
    hooks.ShowNews(nullptr);
    hooks.ShowNews(nullptr);
    hooks.ShowSupport(nullptr);
    hooks.ShowTellAFriend(nullptr);
    TestHttpServer::spin(20);
    int news = 0, support = 0, friends = 0;
    // Counts visible top-level windows by class; qobject_cast gives null for other classes, so
    // each test adds 0 or 1.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        news += qobject_cast<frmNews*>(widget) && widget->isVisible();
        support += qobject_cast<frmSupport*>(widget) && widget->isVisible();
        friends += qobject_cast<frmTellAFriend*>(widget) && widget->isVisible();
    }
    EXPECT_EQ(news, 1);
    EXPECT_EQ(support, 1);
    EXPECT_EQ(friends, 1);
    // A single unload hook is registered for all the windows.
    ASSERT_EQ(hooks.UnloadWindows.size(), 1u);
    hooks.UnloadWindows[0]();
    modCommon::DeleteReleasedObjects(); // as once the program's event loop has ended
    // None of the three window classes may remain among the top-level widgets once the released
    // objects are deleted.
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<frmNews*>(widget) || qobject_cast<frmSupport*>(widget) ||
                     qobject_cast<frmTellAFriend*>(widget))
            << widget->metaObject()->className();
    // The closed news window wrote the store.
    EXPECT_TRUE(QFile::exists(newsFile(QStringLiteral("News.dat"))));
}
