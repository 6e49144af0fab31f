/*
 * Tests how the main window checks for news against a local HTTP server. SetUp fixes the clock,
 * stores a TimeOut preference, points the vendor server URL at the server and adds one project.
 * The msgapi.asp route answers a getIDs query with one item ID and answers every other query with
 * that item's content. Each test writes News.dat with a last download date, loads the window and
 * forces the update timer to fire. It then checks the request count, the news panel and whether
 * the news object was released. The ShowNews hook only counts calls, so no real news window opens.
 */
#include "MainWindowFixture.h"

#include "core/RegistryAPI.h"
#include "news/clsNewsProcess.h"
#include "platform/vb/VbDate.h"
#include "platform/widgets/CollapsiblePanel.h"
#include "support/TestHttpServer.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

namespace {

const QString kProjectID = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");

class MainWindowNewsTest : public MainWindowTest {
protected:
    using Response = TestHttpServer::Response;

    void SetUp() override {
        MainWindowTest::SetUp();
        // Every clock read returns `now`, so whether a check is due depends only on the date
        // stored in News.dat.
        vb::setClock([this] { return now; });
        RegistryAPI::CreateRegistryKey(RegistryRoot::CurrentUser, g_sRegPreference);
        RegistryAPI::SetRegistryValue(RegistryRoot::CurrentUser, g_sRegPreference, QStringLiteral("TimeOut"),
                                      1, QStringLiteral("10"));
        ASSERT_TRUE(server.listen());
        g_oPreference->setVendorServerURL(server.baseUrl());
        server.route("/admin/msgapi.asp", [](const TestHttpServer::Request& r) {
            if (r.query.startsWith("Action=getIDs"))
                return Response::ok("100\r\nN1\r\n");
            return Response::ok("100\r\n<!--N1--><!--3/10/2026--><!--Hello--><p>Hi</p>");
        });
        addProject(QStringLiteral("Alpha"), kProjectID);
        // The hook counts how often the news window would open; the tests compare that count
        // instead of looking for a window.
        windowHooks().ShowNews = [this](QWidget*) { ++newsShown; };
    }
    void TearDown() override {
        // The window is destroyed first, then events run for a while, so its network work can end
        // while the fake clock is still in place.
        window.reset();
        TestHttpServer::spin(20);
        vb::setClock({});
        MainWindowTest::TearDown();
    }

    // The load armed the three-second timer; the test lets it run out now.
    void runCheck() {
        auto* timer = control<QTimer>(QStringLiteral("tmrNewsUpdate"));
        ASSERT_TRUE(timer->isActive());
        // Restarting the timer at one millisecond makes it fire during the spin below instead of
        // three seconds later; the check after that shows it did not re-arm.
        timer->start(1);
        TestHttpServer::spin(10);
        EXPECT_FALSE(timer->isActive());
    }
    void storeLastDownload(const char* text) {
        QDir().mkpath(g_sWorkingFolder + QStringLiteral("/News"));
        // The file holds a LastDownLoad section with a single LastDownLoadDate entry, written with
        // CRLF line ends.
        tree.writeFile(g_sWorkingFolder + QStringLiteral("/News/News.dat"),
                       QByteArray("[LastDownLoad]\r\nLastDownLoadDate=") + text + "\r\n");
    }

    // The clock stands at 00:01 UTC, so any stored time before midnight falls on an earlier day
    // and makes the check due.
    QDateTime now{QDate(2026, 3, 10), QTime(0, 1), Qt::UTC};
    TestHttpServer server;
    int newsShown = 0;
};

} // namespace

TEST_F(MainWindowNewsTest, ADueCheckThatStoresNewsShowsThePanelAndReleasesItsObject) {
    storeLastDownload("3/9/2026 11:59:00 PM"); // a minute before midnight is yesterday
    loadWindow();
    EXPECT_FALSE(window->isNewsPanelShown());
    runCheck();
    ASSERT_TRUE(TestHttpServer::waitUntil([&] { return window->isNewsPanelShown(); }, 8000));
    // Two requests: the getIDs query, then the query for item N1.
    EXPECT_EQ(server.requestCount(), 2);
    auto* panel = control<CollapsiblePanel>(QStringLiteral("XPPanelFrmNews"));
    EXPECT_GT(panel->x(), 0);
    EXPECT_LT(panel->y() + panel->height(), window->height());
    EXPECT_FALSE(panel->isCollapsed());

    // tmrCloseObj releases the news object outside its own event.
    ASSERT_TRUE(TestHttpServer::waitUntil([&] { return window->newsProcess() == nullptr; }, 3000));

    // "View News" opens the news window and hides the panel; the status-bar panel opens it too.
    emit control<QLabel>(QStringLiteral("lblViewNews"))->linkActivated(QStringLiteral("news"));
    EXPECT_EQ(newsShown, 1);
    EXPECT_FALSE(window->isNewsPanelShown());
    QLabel* newsPanel = control<QLabel>(QStringLiteral("stbStatusPanel5"));
    // A left-button release inside the status-bar label is enough to open the news; no press is
    // sent.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(newsPanel, &release);
    EXPECT_EQ(newsShown, 2);
}

TEST_F(MainWindowNewsTest, NoRequestWhenNotDueOrWithoutAServer) {
    const struct {
        const char* stored;
        const char* server;
    } cases[] = {{"3/10/2026 12:00:30 AM", "set"}, // earlier today
                 {"3/12/2026 8:00:00 AM", "set"},  // the clock was set back
                 {"3/1/2026 8:00:00 AM", ""}};     // due, but no vendor server
    // All cases share one server, so a request in any case pushes the count above zero and fails
    // that case and every case after it.
    for (const auto& c : cases) {
        storeLastDownload(c.stored);
        // An empty server string clears the vendor URL; this is the last case, so no later case
        // runs without a server.
        if (!*c.server)
            g_oPreference->setVendorServerURL(QString());
        loadWindow();
        runCheck();
        TestHttpServer::spin(100);
        EXPECT_EQ(server.requestCount(), 0) << c.stored;
        EXPECT_FALSE(window->isNewsPanelShown()) << c.stored;
        window.reset();
    }
}

TEST_F(MainWindowNewsTest, ACheckWithoutNewItemsShowsNoPanel) {
    // The reply has the status line and no IDs, so the getIDs query should be the only request.
    server.route("/admin/msgapi.asp", Response::ok("100\r\n"));
    loadWindow();
    runCheck();
    ASSERT_TRUE(TestHttpServer::waitUntil([&] { return server.requestCount() == 1; }, 8000));
    ASSERT_TRUE(TestHttpServer::waitUntil([&] { return window->newsProcess() == nullptr; }, 3000));
    EXPECT_FALSE(window->isNewsPanelShown());
}
