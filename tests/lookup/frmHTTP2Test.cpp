/*
 * Tests the keyword transport (frmHTTP2) against the local test HTTP server from TransportFixture.
 * KeywordOwner turns the form's Completed, Cancelled, ConnectionFailed and Unloaded signals into
 * lists and counters, and tests poll those until enough events have arrived. KeywordTransportTest
 * installs a fresh global preference object before each test and drops it afterwards, so settings
 * changed in one test do not leak into the next. Each test calls load() to size and load the form
 * before calling Connect, Connect1, Disconnect or Unload. The tests check reply codes, SOAP
 * posting, failure counting, time-out defaults, pacing, slot replacement, cancellation, unloading,
 * load errors, random wait ranges and error logging.
 */
#include "lookup/frmHTTP2.h"
#include "TransportFixture.h"
#include "core/clsPreference.h"
#include "platform/net/HttpControl.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <functional>

namespace {

// Records every signal from one form. The lambdas capture this, so the form must not emit after
// the owner is gone; the fixture declares the owner after the form, so it is destroyed first.
struct KeywordOwner {
    explicit KeywordOwner(frmHTTP2& form) {
        // Each completion is appended before onCompleted runs, so the hook already sees the new
        // entry; the fourth field is always stored as 0.
        QObject::connect(&form, &frmHTTP2::Completed, [this](int index, int code, const QString& data) {
            completed.append({index, code, data, 0});
            if (onCompleted)
                onCompleted(index);
        });
        QObject::connect(&form, &frmHTTP2::Cancelled, [this] { ++cancelled; });
        // Stores how many completions had been seen when the failure came. If ConnectionFailed
        // follows the 21st Completed of a window, the list holds {21}.
        QObject::connect(&form, &frmHTTP2::ConnectionFailed, [this] { failures.append(completed.size()); });
        QObject::connect(&form, &frmHTTP2::Unloaded, [this] { ++unloaded; });
    }
    // Polls until at least count completions exist and returns false if timeoutMs passes first, so
    // callers can ASSERT on it.
    bool waitCompleted(int count, int timeoutMs = 5000) {
        return TestHttpServer::waitUntil([&] { return completed.size() >= count; }, timeoutMs);
    }
    QList<CompletedEvent> completed;
    QList<int> failures; // completions seen when ConnectionFailed came
    int cancelled = 0;
    int unloaded = 0;
    std::function<void(int)> onCompleted;
};

class KeywordTransportTest : public TransportTest {
protected:
    // Base setup runs first. Every test then starts with access type 1, a 30-second time-out and a
    // zero delay; tests that need other values overwrite them.
    void SetUp() override {
        TransportTest::SetUp();
        g_oPreference = std::make_unique<clsPreference>();
        g_oPreference->setAccessType(1);
        g_oPreference->setTimeOut(QStringLiteral("30"));
        g_oPreference->setTimeDelay(QStringLiteral("0"));
    }
    void TearDown() override { g_oPreference.reset(); }

    void load(int connections) {
        form.setConnections(connections);
        form.Load();
        ASSERT_TRUE(form.IsLoaded());
    }

    // The form is declared before owner, so it is fully constructed when owner's constructor
    // connects to it.
    frmHTTP2 form;
    KeywordOwner owner{form};
};

// Each case clears the earlier events and reuses slot 1. A 200 reply, a 404 reply and an empty 200
// reply each yield their own code; the empty one also gets a message that ends with the URL.
TEST_F(KeywordTransportTest, StatusIsTheCodeAndEmptyRepliesHaveTheirOwn) {
    server.route("/ok", Response::ok("<html>ok</html>"));
    server.route("/missing", Response::withStatus(404, "not here"));
    server.route("/empty", Response::ok(""));
    load(1);
    const struct {
        const char* path;
        int code;
        QString data;
    } cases[] = {{"/ok", 200, QStringLiteral("<html>ok</html>")},
                 {"/missing", 404, QStringLiteral("not here")},
                 {"/empty", frmHTTP2::CodeDataEmpty,
                  QStringLiteral("Connection Error(Data Empty) - ") + url("/empty")}};
    for (const auto& c : cases) {
        owner.completed.clear();
        form.Connect(1, url(c.path), QStringLiteral("GET"));
        ASSERT_TRUE(owner.waitCompleted(1)) << c.path;
        EXPECT_EQ(owner.completed[0].code, c.code) << c.path;
        EXPECT_EQ(owner.completed[0].data, c.data) << c.path;
    }
    for (const auto& request : server.requests())
        EXPECT_EQ(
            request.header("User-Agent"),
            "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1; .NET CLR 2.0.50727; .NET CLR 1.1.4322)");
}

// The target has a leading space and no scheme, and still gets a 200, so Connect trims the text
// and adds the scheme itself.
TEST_F(KeywordTransportTest, ConnectAddsTheSchemeToABareHost) {
    server.route("/bare", Response::ok("bare"));
    load(1);
    form.Connect(1, QStringLiteral(" ") + server.hostAndPort() + QStringLiteral("/bare"),
                 QStringLiteral("GET"));
    ASSERT_TRUE(owner.waitCompleted(1));
    EXPECT_EQ(owner.completed[0].code, 200);
}

// With this connection type, a GET that carries a body is sent as a SOAP POST.
TEST_F(KeywordTransportTest, KeywordServiceRequestsAreSoapPosts) {
    server.route("/soap", [](const TestHttpServer::Request& r) {
        return Response::ok("<echo>" + r.body + "</echo>");
    });
    form.setConnectionType(QStringLiteral("KeywordBuilderGoogle"));
    load(1);
    const QString envelope =
        QStringLiteral("<soap:Envelope><q>b\u00fccher &amp; caf\u00e9</q></soap:Envelope>");
    form.Connect(1, url("/soap"), QStringLiteral("GET"), envelope);
    ASSERT_TRUE(owner.waitCompleted(1));
    EXPECT_EQ(owner.completed[0].code, 200);
    const auto request = server.requests().value(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("Content-Type"), "text/xml; charset=utf-8");
    EXPECT_EQ(request.headerCount("Content-Length"), 1);
    // Content-Length counts UTF-8 bytes, not QString characters: ü and é take two bytes each, so
    // the header is 2 more than envelope.length().
    EXPECT_EQ(request.header("Content-Length").toInt(), envelope.toUtf8().size());
    EXPECT_EQ(request.header("SOAPaction"), "\"\"");
    EXPECT_EQ(request.body, envelope.toUtf8());
}

// The port is taken by a listener that is then closed, so connecting to it is refused at once.
TEST_F(KeywordTransportTest, ConnectionFailedCountsOnlyAttemptsThatReachedNoServer) {
    server.route("/empty", Response::ok(""));
    server.route("/data", Response::ok("data"));
    // A port nobody listens on: every attempt is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString refused = QStringLiteral("http://127.0.0.1:%1/x").arg(closed.serverPort());
    closed.close();
    load(3);
    // Sends 21 requests over slots 2, 3, 1, 2, … (1 + i % 3 for i = 1..21). It waits for each
    // completion before sending the next, so the order of completions is fixed.
    auto runWindow = [&](const std::function<QString(int)>& target) {
        owner.completed.clear();
        owner.failures.clear();
        for (int i = 1; i <= 21; ++i) {
            const int before = owner.completed.size();
            form.Connect(1 + i % 3, target(i), QStringLiteral("GET"));
            ASSERT_TRUE(owner.waitCompleted(before + 1)) << i;
        }
    };
    // Empty replies came from a server that answered: no connection failed.
    runWindow([&](int) { return url("/empty"); });
    EXPECT_TRUE(owner.failures.isEmpty());
    EXPECT_EQ(owner.completed.last().code, 60020);
    // All 21 attempts refused: one ConnectionFailed, raised after the 21st completion.
    runWindow([&](int) { return refused; });
    EXPECT_EQ(owner.failures, QList<int>{21});
    runWindow([&](int) { return refused; });
    EXPECT_EQ(owner.failures, QList<int>{21}) << "a new window of 21 counts again";
    // Only attempt 5 reaches a server, yet that single reply stops the failure signal for the
    // whole window.
    runWindow([&](int i) { return i == 5 ? url("/data") : refused; });
    EXPECT_TRUE(owner.failures.isEmpty()) << "a reply with data in the window prevents it";
}

// Connect rewrites an empty or non-numeric stored time-out to "60" in the preferences, and slot
// 1's interval becomes 60000 ms.
TEST_F(KeywordTransportTest, AnEmptyOrWrongTimeOutSettingBecomesSixty) {
    server.route("/ok", Response::ok("ok"));
    load(1);
    for (const QString& stored : {QString(), QStringLiteral("abc")}) {
        g_oPreference->setTimeOut(stored);
        owner.completed.clear();
        form.Connect(1, url("/ok"), QStringLiteral("GET"));
        EXPECT_EQ(g_oPreference->TimeOut(), QStringLiteral("60"));
        EXPECT_EQ(form.TimeOutInterval(1), 60000);
        ASSERT_TRUE(owner.waitCompleted(1));
    }
    // Above 62 seconds, and a number too large to convert, both give 60 seconds (a fresh
    // transport each, so no earlier interval remains).
    for (const char* stored : {"63", "1e300", "-1e300"}) {
        g_oPreference->setTimeOut(QString::fromLatin1(stored));
        // A new form per value. Only its interval just after Connect is read; its completion is
        // never awaited.
        frmHTTP2 fresh;
        fresh.setConnections(1);
        fresh.Load();
        fresh.Connect(1, url("/ok"), QStringLiteral("GET"));
        EXPECT_EQ(fresh.TimeOutInterval(1), 60000) << stored;
    }
}

// A 1-second time-out must end a request the server never answers.
TEST_F(KeywordTransportTest, AStalledRequestEndsOnceWithTimeOut) {
    g_oPreference->setTimeOut(QStringLiteral("1"));
    server.route("/stall", Response::stalled());
    load(1);
    QElapsedTimer clock;
    clock.start();
    form.Connect(1, url("/stall"), QStringLiteral("GET"));
    // Allows 3 s to wait, but requires under 2 s of real time. The extra 400 ms spin shows that no
    // second completion follows the time-out.
    ASSERT_TRUE(owner.waitCompleted(1, 3000));
    EXPECT_LT(clock.elapsed(), 2000);
    TestHttpServer::spin(400);
    ASSERT_EQ(owner.completed.size(), 1);
    EXPECT_EQ(owner.completed[0].code, frmHTTP2::CodeTimeOut);
    EXPECT_EQ(owner.completed[0].data, QStringLiteral("Time out"));
    EXPECT_TRUE(tree.errorLog().contains("Reload Socket ...\r\n"));
    // The stalled server connection is closed after the time-out, so the server ends with nothing
    // in flight.
    EXPECT_TRUE(TestHttpServer::waitUntil([&] { return server.inFlight() == 0; }));
}

// Connect1 with a 5-second delay puts the plain (non-service) request into a pacing wait first.
TEST_F(KeywordTransportTest, ThePacingWaitIsNotPartOfTheTimeOut) {
    g_oPreference->setTimeOut(QStringLiteral("1"));
    g_oPreference->setTimeDelay(QStringLiteral("5"));
    server.route("/paced", Response::ok("paced"));
    load(1);
    form.Connect1(1, TransportRequest{url("/paced"), QStringLiteral("GET"), QString(), false}, true);
    EXPECT_TRUE(form.IsPacing(1));
    // The bounds match GetRandomTime(5) as checked in RandomTimeStaysInItsRange.
    EXPECT_GE(form.DelayInterval(1), 5000);
    EXPECT_LE(form.DelayInterval(1), 24000);
    // 1.5 s is longer than the 1-second time-out. No completion and no request show that the
    // time-out has not started yet.
    TestHttpServer::spin(1500);
    EXPECT_TRUE(owner.completed.isEmpty()) << "no time-out while waiting to send";
    EXPECT_EQ(server.requestCount(), 0);

    // A cancel ends the wait too: nothing is sent afterwards.
    form.Disconnect();
    ASSERT_TRUE(TestHttpServer::waitUntil([&] { return owner.cancelled == 1; }, 3000));
    EXPECT_FALSE(form.IsPacing(1));
}

// With the service flag set, the same 5-second delay causes no wait. The request goes out as a
// POST with plain text/xml and no SOAPaction header, unlike the KeywordBuilderGoogle path.
TEST_F(KeywordTransportTest, AServiceItemIsSentAtOnceAsSoap) {
    g_oPreference->setTimeDelay(QStringLiteral("5"));
    server.route("/api", Response::ok("<r/>"));
    load(1);
    form.Connect1(1, TransportRequest{url("/api"), QStringLiteral("GET"), QStringLiteral("<q/>"), true},
                  true);
    EXPECT_FALSE(form.IsPacing(1));
    ASSERT_TRUE(owner.waitCompleted(1));
    const auto request = server.requests().value(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("Content-Type"), "text/xml");
    EXPECT_EQ(request.headerCount("SOAPaction"), 0);
}

TEST_F(KeywordTransportTest, ARequestOnABusySlotReplacesTheRunningOne) {
    server.route("/stall", Response::stalled());
    server.route("/new", Response::ok("new"));
    load(1);
    form.Connect(1, url("/stall"), QStringLiteral("GET"));
    ASSERT_TRUE(server.waitForRequests(1));
    // Slot 1's state is read before the second Connect, because that value appears in the abort
    // log line.
    const int state = form.Http1(1)->State();
    form.Connect(1, url("/new"), QStringLiteral("GET"));
    ASSERT_TRUE(owner.waitCompleted(1));
    TestHttpServer::spin(200);
    // The replaced request produces no completion of its own; only the new one reports.
    ASSERT_EQ(owner.completed.size(), 1);
    EXPECT_EQ(owner.completed[0].data, QStringLiteral("new"));
    EXPECT_TRUE(tree.errorLog().contains(
        QStringLiteral("Connect_Abort: m_arryResults=EnumTimeOut : Index=1, State=%1, URL=%2\r\n")
            .arg(state)
            .arg(url("/stall"))
            .toUtf8()));
}

// Each of the three running requests completes with CodeCancel and its URL, and Cancelled is
// raised exactly once.
TEST_F(KeywordTransportTest, DisconnectReportsCancelledRequestsThenCancelled) {
    server.route("/stall", Response::stalled());
    load(3);
    for (int slot = 1; slot <= 3; ++slot)
        form.Connect(slot, url("/stall"), QStringLiteral("GET"));
    ASSERT_TRUE(server.waitForRequests(3));
    form.Disconnect();
    ASSERT_TRUE(TestHttpServer::waitUntil([&] { return owner.cancelled == 1; }, 3000));
    ASSERT_EQ(owner.completed.size(), 3);
    for (const CompletedEvent& event : owner.completed) {
        EXPECT_EQ(event.code, frmHTTP2::CodeCancel);
        EXPECT_EQ(event.data, QStringLiteral("Connection Error(Cancel) - ") + url("/stall"));
    }
}

TEST_F(KeywordTransportTest, UnloadDuringRequestsRaisesNoCompletion) {
    server.route("/stall", Response::stalled());
    load(2);
    form.Connect(1, url("/stall"), QStringLiteral("GET"));
    form.Connect(2, url("/stall"), QStringLiteral("GET"));
    ASSERT_TRUE(server.waitForRequests(2));
    // Unload returns false while requests are running. Unloaded comes later, and neither a
    // completion nor Cancelled is raised.
    EXPECT_FALSE(form.Unload());
    ASSERT_TRUE(TestHttpServer::waitUntil([&] { return owner.unloaded == 1; }, 3000));
    EXPECT_TRUE(owner.completed.isEmpty());
    EXPECT_EQ(owner.cancelled, 0);
    EXPECT_FALSE(form.IsLoaded());
}

// A connection count of 0 leaves the form unloaded and writes a log line. A missing global
// preference object is logged separately.
TEST_F(KeywordTransportTest, LoadFailuresAreLogged) {
    form.setConnections(0);
    form.Load();
    EXPECT_FALSE(form.IsLoaded());
    EXPECT_TRUE(tree.errorLog().contains("frmHTTP_FormLoad: frmHttp.Form_load: Invalid Connection Value. set "
                                         "m_arryResults. Connection=0\r\n"));
    g_oPreference.reset();
    frmHTTP2 withoutSettings;
    withoutSettings.setConnections(1);
    withoutSettings.Load();
    EXPECT_TRUE(
        tree.errorLog().contains("frmHTTP_FormLoad: Object variable or With block variable not set. set "
                                 "g_oPreference. Connection=1\r\n"));
}

// Every wait is a whole number of seconds in milliseconds. Over 2000 draws the smallest and
// largest values seen must equal the listed bounds exactly; an input of 1 gives the same range as
// 5.
TEST(frmHTTP2Pacing, RandomTimeStaysInItsRange) {
    const struct {
        int seconds;
        long low, high;
    } cases[] = {{5, 5000, 24000}, {20, 15000, 44000}, {40, 35000, 60000}, {1, 5000, 24000}};
    for (const auto& c : cases) {
        // The first draw replaces both starting values, because every wait is below 1 << 30 and at
        // least 0.
        long seenLow = 1 << 30, seenHigh = 0;
        for (int i = 0; i < 2000; ++i) {
            const long wait = frmHTTP2::GetRandomTime(c.seconds);
            EXPECT_EQ(wait % 1000, 0);
            seenLow = std::min(seenLow, wait);
            seenHigh = std::max(seenHigh, wait);
        }
        EXPECT_EQ(seenLow, c.low) << c.seconds;
        EXPECT_EQ(seenHigh, c.high) << c.seconds;
    }
}

} // namespace

namespace {

// A refused connection completes with code 0. With logging on, the new part of the error log
// starts with "Http_Error: " and names the URL; with logging off, it does not start that way.
TEST_F(KeywordTransportTest, TransferErrorsAreLoggedWhenAsked) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString refused = QStringLiteral("http://127.0.0.1:%1/x").arg(closed.serverPort());
    closed.close();
    load(1);
    for (bool logError : {true, false}) {
        form.setLogError(logError);
        owner.completed.clear();
        const QByteArray before = tree.errorLog();
        form.Connect(1, refused, QStringLiteral("GET"));
        ASSERT_TRUE(owner.waitCompleted(1));
        EXPECT_EQ(owner.completed[0].code, 0) << "no HTTP status came";
        const QByteArray added = tree.errorLog().mid(before.size());
        EXPECT_EQ(added.startsWith("Http_Error: "), logError);
        if (logError) {
            EXPECT_TRUE(added.contains(". Error URL: " + refused.toUtf8() + "\r\n"));
        }
    }
}

} // namespace
