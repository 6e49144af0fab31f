/*
 * Drives a frmHTTP form against the fixture's local test server and checks what reaches its owner.
 * The fake Owner is attached through setObject before any request. Connect1 starts a fetch, and
 * the reply comes back later as one ProcessData(status, body) call, while a cancel reaches the
 * owner as Disconnect. Replies arrive through the event loop, so every check first pumps it with
 * waitUntil or spin. The last test calls the static URL helpers directly, without a form.
 */
#include "lookup/frmHTTP.h"
#include "TransportFixture.h"
#include "platform/net/HttpControl.h"

#include <QElapsedTimer>
#include <functional>

namespace {

// Records each ProcessData call in arrival order and counts Disconnect calls, so a test can check
// that a reply was handed on exactly once; onProcessData runs inside the callback when a test
// needs to act at that moment.
struct Owner : frmHTTPOwner {
    void ProcessData(int StatusCode, const QString& Data) override {
        processed.append({StatusCode, Data});
        if (onProcessData)
            onProcessData();
    }
    void Disconnect() override { ++disconnected; }
    // Pumps the event loop until at least count replies are recorded and returns false on timeout,
    // which is why callers ASSERT it before indexing processed.
    bool waitProcessed(int count, int timeoutMs = 5000) {
        return TestHttpServer::waitUntil([&] { return processed.size() >= count; }, timeoutMs);
    }

    QList<QPair<int, QString>> processed;
    int disconnected = 0;
    std::function<void()> onProcessData;
};

class HttpTest : public TransportTest {
protected:
    void SetUp() override {
        TransportTest::SetUp();
        form.setObject(&owner);
    }
    Owner owner;
    // Declared after owner, so the form is destroyed first and never outlives the object it
    // reports to.
    frmHTTP form;
};

TEST_F(HttpTest, ReplyGoesToProcessDataWithItsStatus) {
    // A 404 is not an error here: its body and status reach the owner like any other reply.
    server.route("/page", Response::withStatus(404, "<html>gone</html>"));
    form.Connect1(url("/page"));
    ASSERT_TRUE(owner.waitProcessed(1));
    EXPECT_EQ(owner.processed[0].first, 404);
    EXPECT_EQ(owner.processed[0].second, QStringLiteral("<html>gone</html>"));
    ASSERT_EQ(server.requestCount(), 1);
    // Every request carries this fixed User-Agent string.
    EXPECT_EQ(server.requests()[0].header("User-Agent"),
              "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)");
    // URL() still reports the address of the last request after it has finished.
    EXPECT_EQ(form.URL(), url("/page"));
}

TEST_F(HttpTest, AnEmptyReplyIsSentFourTimesThenHandedOn) {
    server.route("/empty", Response::withStatus(204));
    form.Connect1(url("/empty"));
    ASSERT_TRUE(owner.waitProcessed(1));
    // Waits past the re-send interval so that a fifth request or a second ProcessData would show
    // up before the counts are checked.
    TestHttpServer::spin(300);
    ASSERT_EQ(owner.processed.size(), 1);
    EXPECT_EQ(owner.processed[0], qMakePair(204, QString()));
    const auto requests = server.requests();
    // Three re-sends follow the first empty reply, and only the fourth empty reply is handed on,
    // as status 204 with an empty body.
    ASSERT_EQ(requests.size(), 4);
    // Each re-send waits the form's whole 100 ms, started after the reply before came in.
    for (int i = 1; i < 4; ++i) {
        const qint64 gap = requests[i].receivedAtMs - requests[i - 1].receivedAtMs;
        EXPECT_GE(gap, 100) << i;
        EXPECT_LT(gap, 400) << i;
    }

    // The count starts again for the next request.
    server.clearLog();
    // The log was cleared just before, so requestCount counts only this exchange: the first reply
    // is empty and the second is not, giving one re-send before the real body is handed on with
    // its 200.
    server.routeSequence("/late", {Response::ok(""), Response::ok("second try")});
    form.Connect1(url("/late"));
    ASSERT_TRUE(owner.waitProcessed(2));
    EXPECT_EQ(owner.processed[1], qMakePair(200, QStringLiteral("second try")));
    EXPECT_EQ(server.requestCount(), 2);
}

TEST_F(HttpTest, PostSendsThePostData) {
    server.route("POST", "/form",
                 [](const TestHttpServer::Request& r) { return Response::ok("got " + r.body); });
    form.setSubmitMethod(QStringLiteral("post"));
    form.setPostData(QStringLiteral("a=1&b=2"));
    form.Connect1(url("/form"));
    ASSERT_TRUE(owner.waitProcessed(1));
    EXPECT_EQ(owner.processed[0].second, QStringLiteral("got a=1&b=2"));
}

TEST_F(HttpTest, TimeOutSettingGivesTheInterval) {
    server.route("/t", Response::ok("x"));
    // Stored seconds become milliseconds, read afresh at each Connect1 since one form sees every
    // value: 62 gives 62000, 63 gives 60000 rather than 63000, and 0 stays 0.
    const struct {
        const char* stored;
        int ms;
    } cases[] = {{"62", 62000}, {"63", 60000}, {"0", 0}, {"30", 30000}};
    for (const auto& c : cases) {
        setPreference(QStringLiteral("TimeOut"), QString::fromLatin1(c.stored));
        // Cleared each round so that waitProcessed(1) waits for this round's reply and not an
        // earlier one.
        owner.processed.clear();
        form.Connect1(url("/t"));
        EXPECT_EQ(form.TimeOutInterval(), c.ms) << c.stored;
        ASSERT_TRUE(owner.waitProcessed(1));
    }
}

TEST_F(HttpTest, AStalledRequestTimesOutOnceAsAFailure) {
    setPreference(QStringLiteral("TimeOut"), QStringLiteral("1"));
    // Sends five bytes of the body and then holds the connection open, so only the one-second
    // TimeOut can end the request.
    Response partial = Response::ok("never finished");
    partial.stallAfterBytes = 5;
    server.route("/stall", partial);
    QElapsedTimer clock;
    clock.start();
    form.Connect1(url("/stall"));
    ASSERT_TRUE(owner.waitProcessed(1, 3000));
    EXPECT_LT(clock.elapsed(), 2000);
    // Gives a late reply or a re-send time to appear; the timeout must end the request exactly
    // once, with CodeTimeOut and no data, and must not send it again.
    TestHttpServer::spin(400);
    ASSERT_EQ(owner.processed.size(), 1);
    EXPECT_EQ(owner.processed[0], qMakePair(frmHTTP::CodeTimeOut, QString()));
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(HttpTest, ARequestWhileBusyIsIgnored) {
    server.route("/slow", Response::delayed(100, "slow"));
    form.Connect1(url("/slow"));
    // Sent while /slow is still running, so the form drops it and /other, which has no route, is
    // never requested.
    form.Connect1(url("/other"));
    ASSERT_TRUE(owner.waitProcessed(1));
    TestHttpServer::spin(100);
    EXPECT_EQ(owner.processed.size(), 1);
    EXPECT_EQ(owner.processed[0].second, QStringLiteral("slow"));
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(HttpTest, CancelCallsTheOwnersDisconnectThenTheTransportWorksAgain) {
    server.route("/stall", Response::stalled());
    server.route("/ok", Response::ok("fine"));
    form.Connect1(url("/stall"));
    ASSERT_TRUE(server.waitForRequests(1));
    // Cancels the running request; the owner hears of it through Disconnect and never gets a
    // ProcessData for it.
    form.Disconnect();
    ASSERT_TRUE(TestHttpServer::waitUntil([&] { return owner.disconnected == 1; }));
    TestHttpServer::spin(200);
    EXPECT_TRUE(owner.processed.isEmpty());
    EXPECT_EQ(server.requestCount(), 1);

    form.Connect1(url("/ok"));
    ASSERT_TRUE(owner.waitProcessed(1));
    EXPECT_EQ(owner.processed[0], qMakePair(200, QStringLiteral("fine")));

    // Idle: nothing to tell.
    form.Disconnect();
    TestHttpServer::spin(50);
    EXPECT_EQ(owner.disconnected, 1);
}

TEST_F(HttpTest, DisconnectDuringAPendingResendCancelsIt) {
    server.route("/empty", Response::ok(""));
    form.Connect1(url("/empty"));
    ASSERT_TRUE(server.waitForRequests(1));
    // Idle here means the empty reply has been read and the form is waiting out its re-send
    // interval.
    ASSERT_TRUE(TestHttpServer::waitUntil([&] { return form.Http1()->State() == HttpControl::Idle; }));
    // Cancelling in that gap stops the pending re-send and still tells the owner once.
    form.Disconnect();
    TestHttpServer::spin(400);
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(owner.disconnected, 1);
    EXPECT_TRUE(owner.processed.isEmpty());
}

TEST_F(HttpTest, UnloadWaitsForTheRunningRequest) {
    server.route("/stall", Response::stalled());
    int unloaded = 0;
    QObject::connect(&form, &frmHTTP::Unloaded, [&] { ++unloaded; });
    form.Connect1(url("/stall"));
    ASSERT_TRUE(server.waitForRequests(1));
    // Unload returns false while a request runs. Unloaded is emitted later, once that request is
    // stopped, and by then the owner is detached without being told of a reply or a cancel.
    EXPECT_FALSE(form.Unload());
    ASSERT_TRUE(TestHttpServer::waitUntil([&] { return unloaded == 1; }));
    EXPECT_EQ(form.Object(), nullptr);
    EXPECT_TRUE(owner.processed.isEmpty());
    EXPECT_EQ(owner.disconnected, 0);
}

TEST(frmHTTPUrlParts, HostFileAndDotAddress) {
    const struct {
        const char* url;
        const char* host;
        const char* file;
    } urls[] = {
        {"http://www.example.com/a/b.html?x=1", "www.example.com", "a/b.html?x=1"},
        {"https://example.com", "example.com", ""},
        {"example.com/path", "example.com", "path"},
        {"example.com", "example.com", ""},
        {"http://host:8080/", "host:8080", ""},
    };
    // GetHostFromURL strips any scheme and keeps a port. GetFileFromURL is what follows the first
    // slash after the host, without that slash, and is empty when there is none.
    for (const auto& u : urls) {
        EXPECT_EQ(frmHTTP::GetHostFromURL(QString::fromLatin1(u.url)), QString::fromLatin1(u.host)) << u.url;
        EXPECT_EQ(frmHTTP::GetFileFromURL(QString::fromLatin1(u.url)), QString::fromLatin1(u.file)) << u.url;
    }
    const struct {
        const char* host;
        bool dotted;
    } hosts[] = {{"127.0.0.1", true}, {" 10.0.255.1 ", true}, {"0.0.0.0", true},    {"256.1.1.1", false},
                 {"01.2.3.4", false}, {"1.2.3", false},       {"1.2.3.4.5", false}, {"+1.2.3.4", false},
                 {"1.2. 3.4", false}, {"a.b.c.d", false},     {"1..3.4", false},    {"", false}};
    // A dotted address needs exactly four decimal parts from 0 to 255, with no leading zero, sign
    // or inner blank. Blanks around the whole string are allowed, and an empty string is refused.
    for (const auto& h : hosts)
        EXPECT_EQ(frmHTTP::IsDotAddress(QString::fromLatin1(h.host)), h.dotted) << h.host;
}

} // namespace
