#include "platform/net/HttpControl.h"
#include "support/ProcessThreads.h"
#include "support/TempTree.h"
#include "support/TestHttpServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <semaphore>
#include <stdexcept>

namespace {

using Response = TestHttpServer::Response;

// Records what a control reports; `inCall` catches signals raised from inside a call.
struct Recorder {
    explicit Recorder(HttpControl& control) : control(control) {
        QObject::connect(&control, &HttpControl::StateChanged, [this](int index) {
            EXPECT_FALSE(inCall) << "state signal raised from inside a call";
            states.append(this->control.State());
            if (this->control.State() == 0)
                ++idleEvents;
        });
        QObject::connect(&control, &HttpControl::Error, [this](int, long number, const QString& text) {
            EXPECT_FALSE(inCall) << "error signal raised from inside a call";
            errors.append(number);
            errorTexts.append(text);
        });
        QObject::connect(&control, &HttpControl::Progress,
                         [this](int, qint64 amount, qint64) { progress.append(amount); });
    }
    bool get() {
        inCall = true;
        const bool started = control.Get();
        inCall = false;
        return started;
    }
    bool post(const QByteArray& body, const QStringList& lines = {}) {
        inCall = true;
        const bool started = control.Post(body, lines);
        inCall = false;
        return started;
    }
    void abort() {
        inCall = true;
        control.Abort();
        inCall = false;
    }
    bool waitIdle(int timeoutMs = 5000) {
        return TestHttpServer::waitUntil([this] { return idleEvents > 0; }, timeoutMs);
    }

    HttpControl& control;
    bool inCall = false;
    QList<int> states;
    int idleEvents = 0;
    QList<long> errors;
    QStringList errorTexts;
    QList<qint64> progress;
};

class HttpControlTest : public TempTreeTest {
protected:
    void SetUp() override { ASSERT_TRUE(server.listen()); }
    TestHttpServer server;
    HttpControl control{3};
};

TEST_F(HttpControlTest, GetDeliversBodyStatusAndUserAgentThroughTheEventLoop) {
    QByteArray body("<html>r\xc3\xa9sultat</html>");
    body.append('\0').append("tail");
    server.route("/page", Response::ok(body));
    control.SetUserAgent(QStringLiteral("Agent/1.0 (test)"));
    control.SetURL(server.url(QStringLiteral("/page?q=a%20b")));
    Recorder recorder(control);

    ASSERT_TRUE(recorder.get());
    EXPECT_TRUE(control.Busy());
    EXPECT_NE(control.State(), 0);
    EXPECT_FALSE(recorder.get()) << "a second request on a busy control is refused";
    ASSERT_TRUE(recorder.waitIdle());
    TestHttpServer::spin(50);

    EXPECT_EQ(recorder.idleEvents, 1);
    EXPECT_FALSE(control.Busy());
    EXPECT_EQ(control.StatusCode(), 200);
    EXPECT_EQ(control.Reply(), body);
    EXPECT_EQ(control.ReplyText().left(15), QString::fromUtf8("<html>résultat<"));
    EXPECT_TRUE(recorder.states.contains(HttpControl::BodyStarted));
    EXPECT_TRUE(recorder.errors.isEmpty());
    ASSERT_EQ(server.requestCount(), 1);
    const auto request = server.requests().first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/page");
    EXPECT_EQ(request.query, "q=a%20b");
    EXPECT_EQ(request.header("User-Agent"), "Agent/1.0 (test)");
    EXPECT_EQ(control.Index(), 3);
}

TEST_F(HttpControlTest, PostSendsBodyWithOneByteExactContentLengthAndTheExtraLines) {
    server.route("POST", "/soap", Response::ok("<ok/>", "text/xml"));
    control.SetURL(server.url(QStringLiteral("/soap")));
    Recorder recorder(control);
    const QByteArray body = QStringLiteral("<q>caf\u00e9 \u20ac</q>").toUtf8();

    // A hand-made Content-length that counts characters must not reach the wire.
    ASSERT_TRUE(
        recorder.post(body, {QStringLiteral("Content-Type: text/xml\r\n"),
                             QStringLiteral("Content-length: 14\r\n"), QStringLiteral("SOAPaction: \"\"")}));
    ASSERT_TRUE(recorder.waitIdle());

    EXPECT_EQ(control.Reply(), "<ok/>");
    ASSERT_EQ(server.requestCount(), 1);
    const auto request = server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body, body);
    EXPECT_EQ(request.headerCount("Content-Length"), 1);
    EXPECT_EQ(request.header("Content-Length").toInt(), body.size());
    EXPECT_EQ(request.header("Content-Type"), "text/xml");
    EXPECT_EQ(request.header("SOAPaction"), "\"\"");
}

TEST_F(HttpControlTest, StatusPagesAndRedirectsAreRepliesNotErrors) {
    struct Case {
        int status;
        QByteArray body;
    };
    const QList<Case> cases = {{404, "missing"}, {503, "busy"}, {302, ""}, {200, ""}};
    for (const Case& c : cases) {
        server.clearLog();
        Response response = Response::withStatus(c.status, c.body);
        if (c.status == 302)
            response.header("Location", server.url(QStringLiteral("/elsewhere")).toUtf8());
        server.route("/s", response);
        HttpControl fresh;
        fresh.SetURL(server.url(QStringLiteral("/s")));
        Recorder recorder(fresh);
        ASSERT_TRUE(recorder.get());
        ASSERT_TRUE(recorder.waitIdle()) << c.status;
        EXPECT_EQ(fresh.StatusCode(), c.status);
        EXPECT_EQ(fresh.Reply(), c.body);
        EXPECT_TRUE(recorder.errors.isEmpty()) << c.status;
        EXPECT_EQ(server.requestCount(), 1) << "redirects are not followed";
        // An empty body never reaches the "body started" state.
        EXPECT_EQ(recorder.states.contains(HttpControl::BodyStarted), !c.body.isEmpty()) << c.status;
    }
}

TEST_F(HttpControlTest, OnlyHttpAndHttpsAreRequested) {
    for (const QString& url : {QStringLiteral("file:///etc/passwd"), QStringLiteral("ftp://127.0.0.1/x"),
                               QStringLiteral("no scheme at all"), QString()}) {
        HttpControl fresh;
        fresh.SetURL(url);
        Recorder recorder(fresh);
        ASSERT_TRUE(recorder.get());
        ASSERT_TRUE(recorder.waitIdle()) << url.toStdString();
        EXPECT_EQ(recorder.errors.size(), 1) << url.toStdString();
        EXPECT_TRUE(fresh.Reply().isEmpty());
        EXPECT_EQ(fresh.StatusCode(), 0);
    }
}

TEST_F(HttpControlTest, UnreachableServerReportsAnErrorThenIdle) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    control.SetURL(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    Recorder recorder(control);
    ASSERT_TRUE(recorder.get());
    ASSERT_TRUE(recorder.waitIdle());
    EXPECT_EQ(recorder.errors.size(), 1);
    EXPECT_EQ(control.StatusCode(), 0);
}

TEST_F(HttpControlTest, ABodyCutShortIsATransferErrorThatKeepsItsStatusAndBytes) {
    // A server that promises 100 bytes, sends 6 and hangs up.
    QTcpServer cutting;
    ASSERT_TRUE(cutting.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&cutting, &QTcpServer::newConnection, [&cutting] {
        QTcpSocket* socket = cutting.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabcdef");
            socket->disconnectFromHost();
        });
    });
    control.SetURL(QStringLiteral("http://127.0.0.1:%1/").arg(cutting.serverPort()));
    Recorder recorder(control);
    ASSERT_TRUE(recorder.get());
    ASSERT_TRUE(recorder.waitIdle());
    EXPECT_EQ(recorder.errors, QList<long>{QNetworkReply::RemoteHostClosedError});
    EXPECT_EQ(control.StatusCode(), 200);
    EXPECT_EQ(control.Reply(), "abcdef");
    EXPECT_EQ(recorder.idleEvents, 1);
}

TEST_F(HttpControlTest, RepliesBeyondTheSizeLimitAreAbortedAsAFailure) {
    const qint64 limit = HttpControl::DefaultReplyLimit;
    // Streamed without a length, packed small on the wire, and announced by its length. (How the
    // event loop fares meanwhile is measured by bench/HttpReplyLimitBench.cpp.)
    TestStreamingServer streaming(64 << 20, false), packed(64 << 20, true);
    server.route("/announced", Response::ok(QByteArray(limit + 1, 'x')));
    for (const QString& url : {streaming.url(), packed.url(), server.url(QStringLiteral("/announced"))}) {
        HttpControl news;
        news.SetURL(url);
        Recorder recorder(news);
        ASSERT_TRUE(recorder.get());
        ASSERT_TRUE(recorder.waitIdle(20000)) << url.toStdString();
        EXPECT_EQ(recorder.errors, QList<long>{HttpControl::ReplyTooLargeError}) << url.toStdString();
        EXPECT_EQ(news.TransferError(), HttpControl::ReplyTooLargeError);
        EXPECT_EQ(recorder.errorTexts.value(0), HttpControl::replyTooLargeText(limit));
        EXPECT_EQ(news.TransferErrorText(), HttpControl::replyTooLargeText(limit));
        EXPECT_TRUE(news.Reply().isEmpty());
        EXPECT_TRUE(news.ReplyText().isEmpty());
    }
    EXPECT_LT(streaming.sent(), 3 * limit) << "the transfer goes on after the limit";

    // A control allowed more takes the same reply whole.
    HttpControl engineData;
    engineData.SetReplyLimit(2 * limit);
    engineData.SetURL(server.url(QStringLiteral("/announced")));
    Recorder whole(engineData);
    ASSERT_TRUE(whole.get());
    ASSERT_TRUE(whole.waitIdle(20000));
    EXPECT_TRUE(whole.errors.isEmpty());
    EXPECT_EQ(engineData.Reply().size(), limit + 1);
}

TEST_F(HttpControlTest, AbortKeepsWhatArrivedAndReportsIdleOnceThroughTheEventLoop) {
    Response partial = Response::ok("0123456789abcdef");
    partial.stallAfterBytes = 6;
    server.route("/partial", partial);
    control.SetURL(server.url(QStringLiteral("/partial")));
    Recorder recorder(control);
    ASSERT_TRUE(recorder.get());
    ASSERT_TRUE(TestHttpServer::waitUntil([&] { return control.Reply().size() == 6; }));

    recorder.abort();
    EXPECT_EQ(control.State(), HttpControl::Closing);
    EXPECT_EQ(recorder.idleEvents, 0);
    EXPECT_FALSE(control.Get()) << "no new request before the abort has ended";
    ASSERT_TRUE(recorder.waitIdle());
    TestHttpServer::spin(50);
    EXPECT_EQ(recorder.idleEvents, 1);
    EXPECT_EQ(control.Reply(), "012345");
    EXPECT_TRUE(recorder.errors.isEmpty()) << "an abort is not a transfer error";
    EXPECT_TRUE(TestHttpServer::waitUntil([&] { return server.inFlight() == 0; }));

    // The control is usable again.
    server.route("/next", Response::ok("next"));
    control.SetURL(server.url(QStringLiteral("/next")));
    recorder.idleEvents = 0;
    ASSERT_TRUE(recorder.get());
    ASSERT_TRUE(recorder.waitIdle());
    EXPECT_EQ(control.Reply(), "next");
}

TEST_F(HttpControlTest, AbortOfAStalledRequestEndsItOnTheServerToo) {
    server.route("/stall", Response::stalled());
    control.SetURL(server.url(QStringLiteral("/stall")));
    Recorder recorder(control);
    ASSERT_TRUE(recorder.get());
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(server.inFlight(), 1);
    recorder.abort();
    ASSERT_TRUE(recorder.waitIdle());
    EXPECT_TRUE(control.Reply().isEmpty());
    EXPECT_TRUE(TestHttpServer::waitUntil([&] { return server.inFlight() == 0; }));
}

TEST_F(HttpControlTest, ReplyTextFallsBackToWindows1252) {
    server.route("/latin", Response::ok("caf\xe9 \x80"));
    control.SetURL(server.url(QStringLiteral("/latin")));
    Recorder recorder(control);
    ASSERT_TRUE(recorder.get());
    ASSERT_TRUE(recorder.waitIdle());
    EXPECT_EQ(control.Reply(), QByteArray("caf\xe9 \x80"));
    EXPECT_EQ(control.ReplyText(), QStringLiteral("caf\u00e9 \u20ac"));
}

TEST_F(HttpControlTest, ProxyAnswering407ReceivesTheConfiguredCredentials) {
    TestHttpServer proxy;
    ASSERT_TRUE(proxy.listen());
    proxy.requireProxyAuth(QStringLiteral("pxuser"), QStringLiteral("p@ss:word"));
    proxy.route("/via", Response::ok("through the proxy"));
    // The origin is never contacted: the proxy answers itself.
    const QString target = server.url(QStringLiteral("/via"));

    control.SetProxy(proxy.hostAndPort());
    control.SetProxyUserName(QStringLiteral("pxuser"));
    control.SetProxyPassword(QStringLiteral("p@ss:word"));
    control.SetURL(target);
    Recorder recorder(control);
    ASSERT_TRUE(recorder.get());
    ASSERT_TRUE(recorder.waitIdle());
    EXPECT_EQ(control.StatusCode(), 200);
    EXPECT_EQ(control.Reply(), "through the proxy");
    EXPECT_EQ(server.requestCount(), 0);
    ASSERT_GE(proxy.requestCount(), 1);
    const auto last = proxy.requests().last();
    EXPECT_TRUE(last.proxied);
    EXPECT_EQ(last.path, "/via");
    EXPECT_EQ(last.header("Proxy-Authorization"), "Basic " + QByteArray("pxuser:p@ss:word").toBase64());

    // Without credentials the 407 is the reply.
    HttpControl anonymous;
    anonymous.SetProxy(proxy.hostAndPort());
    anonymous.SetURL(target);
    Recorder second(anonymous);
    ASSERT_TRUE(second.get());
    ASSERT_TRUE(second.waitIdle());
    EXPECT_NE(anonymous.StatusCode(), 200);
    EXPECT_NE(anonymous.Reply(), "through the proxy");
}

TEST_F(HttpControlTest, TlsIsVerifiedAndAcceptedOnceTheCaIsTrusted) {
    TestHttpServer secure;
    ASSERT_TRUE(secure.listenTls()) << "needs the openssl command and Qt's TLS backend";
    secure.route("/tls", Response::ok("secret page"));
    HttpControl::ClearTrustedCaCertificates();

    control.SetURL(secure.url(QStringLiteral("/tls")));
    Recorder refused(control);
    ASSERT_TRUE(refused.get());
    ASSERT_TRUE(refused.waitIdle());
    EXPECT_EQ(refused.errors.size(), 1);
    EXPECT_TRUE(control.Reply().isEmpty());
    EXPECT_EQ(secure.requestCount(), 0);
    // The cause, in the transport's words, for the error log.
    EXPECT_TRUE(control.TransferErrorText().contains(QStringLiteral("certificate")))
        << control.TransferErrorText().toStdString();

    HttpControl::AddTrustedCaCertificates(TestHttpServer::caCertificate());
    HttpControl trusting;
    trusting.SetURL(secure.url(QStringLiteral("/tls")));
    Recorder accepted(trusting);
    ASSERT_TRUE(accepted.get());
    ASSERT_TRUE(accepted.waitIdle());
    HttpControl::ClearTrustedCaCertificates();
    EXPECT_TRUE(accepted.errors.isEmpty()) << accepted.errorTexts.join(QLatin1Char(';')).toStdString();
    EXPECT_EQ(trusting.StatusCode(), 200);
    EXPECT_EQ(trusting.Reply(), "secret page");
}

TEST_F(HttpControlTest, ProgressIsReportedWhileTransferring) {
    server.route("/big", Response::ok(QByteArray(300000, 'x')));
    control.SetURL(server.url(QStringLiteral("/big")));
    Recorder recorder(control);
    ASSERT_TRUE(recorder.get());
    ASSERT_TRUE(recorder.waitIdle());
    EXPECT_EQ(control.Reply().size(), 300000);
    ASSERT_FALSE(recorder.progress.isEmpty());
    EXPECT_EQ(recorder.progress.last(), 300000);
    EXPECT_TRUE(recorder.states.contains(HttpControl::Receiving));
}

} // namespace

namespace {

// The test server also serves outside clients (benchmarks compare against curl).
TEST_F(HttpControlTest, TestServerAnswersCurlLargePostsAndParallelRequests) {
    if (QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty())
        GTEST_SKIP() << "curl is not installed";
    server.route("POST", "/upload", [](const TestHttpServer::Request& r) {
        return Response::ok(QByteArray::number(r.body.size()));
    });
    server.route("/page", Response::delayed(50, "page"));
    const QString bodyFile = tree.path(QStringLiteral("body.bin"));
    tree.writeFile(bodyFile, QByteArray(5000, 'b'));

    QProcess curl;
    QStringList arguments = {QStringLiteral("-s"),         QStringLiteral("--noproxy"),
                             QStringLiteral("*"),          QStringLiteral("--data-binary"),
                             QLatin1Char('@') + bodyFile,  server.url(QStringLiteral("/upload")),
                             QStringLiteral("--next"),     QStringLiteral("-s"),
                             QStringLiteral("--noproxy"),  QStringLiteral("*"),
                             QStringLiteral("--parallel"), QStringLiteral("--parallel-max"),
                             QStringLiteral("2")};
    for (int i = 0; i < 4; ++i)
        arguments << server.url(QStringLiteral("/page?n=%1").arg(i));
    curl.start(QStringLiteral("curl"), arguments);
    ASSERT_TRUE(TestHttpServer::waitUntil([&] { return curl.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(curl.readAllStandardOutput(), "5000pagepagepagepage");
    EXPECT_EQ(server.requestsTo("/upload").value(0).body.size(), 5000);
    // No wait for "100 Continue" (curl waits a second for it): the body arrives with the first
    // page's request. Measured on the server, so a slow start of curl on a busy machine does not count.
    EXPECT_LT(server.requestsTo("/upload").value(0).receivedAtMs -
                  server.requestsTo("/page").value(0).receivedAtMs,
              500);
    EXPECT_EQ(server.requestsTo("/page").size(), 4);
    EXPECT_LE(server.maxInFlight(), 2);
}

} // namespace

namespace {

using processthreads::engineThreads;
using processthreads::openSockets;
using processthreads::threads;

// The work on a reply runs off the UI thread with the whole body, its text and status; its result
// is there when the idle state is told. No work runs for a reply that did not end whole.
TEST_F(HttpControlTest, ReplyWorkRunsOffTheUiThreadAndItsResultIsThereAtIdle) {
    struct Seen : HttpReplyResult {
        QByteArray body;
        QString text;
        int status = 0;
        bool uiThread = true;
    };
    std::atomic<int> runs = 0;
    control.SetReplyWork([&runs](const QByteArray& body, const QString& text, int status) {
        ++runs;
        auto seen = std::make_shared<Seen>();
        seen->body = body;
        seen->text = text;
        seen->status = status;
        seen->uiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        return seen;
    });
    Response big = Response::ok(QByteArray(300000, 'x') + "caf\xe9");
    server.route("/big", big);
    server.route("/gone", Response::withStatus(404, "gone"));
    Response partial = Response::ok("0123456789abcdef");
    partial.stallAfterBytes = 6;
    server.route("/partial", partial);
    Recorder recorder(control);
    QList<std::shared_ptr<Seen>> atIdle;
    QObject::connect(&control, &HttpControl::StateChanged, [&] {
        if (control.State() == HttpControl::Idle)
            atIdle << std::dynamic_pointer_cast<Seen>(control.ReplyResult());
    });

    for (const char* path : {"/big", "/gone"}) {
        control.SetURL(server.url(QString::fromLatin1(path)));
        recorder.idleEvents = 0;
        ASSERT_TRUE(recorder.get());
        ASSERT_TRUE(recorder.waitIdle()) << path;
    }
    ASSERT_EQ(atIdle.size(), 2);
    ASSERT_TRUE(atIdle[0] && atIdle[1]);
    EXPECT_FALSE(atIdle[0]->uiThread);
    EXPECT_EQ(atIdle[0]->body, big.body);
    EXPECT_EQ(atIdle[0]->status, 200);
    EXPECT_TRUE(atIdle[0]->text.endsWith(QStringLiteral("caf\u00e9")));
    EXPECT_EQ(atIdle[1]->status, 404);
    EXPECT_EQ(atIdle[1]->text, QStringLiteral("gone"));
    EXPECT_EQ(control.ReplyText(), QStringLiteral("gone"));

    // Aborted: what arrived stays readable, but no work ran on it.
    control.SetURL(server.url(QStringLiteral("/partial")));
    recorder.idleEvents = 0;
    ASSERT_TRUE(recorder.get());
    ASSERT_TRUE(TestHttpServer::waitUntil([&] { return control.Reply().size() == 6; }));
    recorder.abort();
    ASSERT_TRUE(recorder.waitIdle());
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(control.ReplyResult(), nullptr);
    EXPECT_EQ(control.ReplyText(), QStringLiteral("012345"));

    // A work that throws leaves the reply to its owner.
    control.SetReplyWork([](const QByteArray&, const QString&, int) -> std::shared_ptr<HttpReplyResult> {
        throw std::runtime_error("unreadable");
    });
    control.SetURL(server.url(QStringLiteral("/gone")));
    recorder.idleEvents = 0;
    ASSERT_TRUE(recorder.get());
    ASSERT_TRUE(recorder.waitIdle());
    EXPECT_EQ(control.ReplyResult(), nullptr);
    EXPECT_EQ(control.Reply(), "gone");
}

// Without the fixture: its own control would keep the engine, its thread and its connections.
TEST(HttpControlEngineTest, AThousandRequestsLeaveNoSocketOrThreadBehindOnceTheControlIsGone) {
    TestHttpServer server;
    ASSERT_TRUE(server.listen());
    server.route("/n", Response::ok("n"));
    ASSERT_TRUE(TestHttpServer::waitUntil([] { return engineThreads() == 0; }))
        << "an earlier engine is left";
    const int socketsBefore = openSockets();
    const int threadsBefore = threads();
    {
        HttpControl one;
        int idle = 0;
        QObject::connect(&one, &HttpControl::StateChanged, [&] {
            if (one.State() == HttpControl::Idle)
                ++idle;
        });
        for (int i = 0; i < 1000; ++i) {
            one.SetURL(server.url(QStringLiteral("/n?i=%1").arg(i)));
            ASSERT_TRUE(one.Get()) << i;
            ASSERT_TRUE(TestHttpServer::waitUntil([&] { return idle == i + 1; })) << i;
            ASSERT_EQ(one.Reply(), "n") << i;
        }
        EXPECT_GT(engineThreads(), 0) << "the engine runs on a thread of its own";
    }
    EXPECT_EQ(server.requestCount(), 1000);
    EXPECT_TRUE(TestHttpServer::waitUntil([&] { return openSockets() <= socketsBefore; }))
        << openSockets() << " sockets, " << socketsBefore << " before";
    EXPECT_TRUE(TestHttpServer::waitUntil([&] { return threads() <= threadsBefore; }))
        << threads() << " threads, " << threadsBefore << " before";
}

// Controls share a few engine threads: more controls than engines all get their replies and
// their work's results, at once, and every engine goes with the last of its controls.
TEST(HttpControlEngineTest, ManyControlsAtOnceShareTheEnginesAndLeaveNothingBehind) {
    TestHttpServer server;
    ASSERT_TRUE(server.listen());
    server.route("/n", [](const TestHttpServer::Request& request) {
        return TestHttpServer::Response::ok(request.query);
    });
    struct Seen : HttpReplyResult {
        QByteArray body;
    };
    ASSERT_TRUE(TestHttpServer::waitUntil([] { return engineThreads() == 0; }))
        << "an earlier engine is left";
    const int threadsBefore = threads();
    const int socketsBefore = openSockets();
    {
        constexpr int kControls = 24;
        std::vector<std::unique_ptr<HttpControl>> controls;
        int idle = 0;
        for (int i = 0; i < kControls; ++i) {
            auto control = std::make_unique<HttpControl>(i);
            HttpControl* raw = control.get();
            raw->SetReplyWork([](const QByteArray& body, const QString&, int) {
                auto seen = std::make_shared<Seen>();
                seen->body = body;
                return seen;
            });
            QObject::connect(raw, &HttpControl::StateChanged, [&idle, raw] {
                if (raw->State() == HttpControl::Idle)
                    ++idle;
            });
            controls.push_back(std::move(control));
        }
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < kControls; ++i) {
                controls[i]->SetURL(server.url(QStringLiteral("/n?%1-%2").arg(round).arg(i)));
                ASSERT_TRUE(controls[i]->Get());
            }
            ASSERT_TRUE(TestHttpServer::waitUntil([&] { return idle == (round + 1) * kControls; }));
            for (int i = 0; i < kControls; ++i) {
                const QByteArray expected = QStringLiteral("%1-%2").arg(round).arg(i).toLatin1();
                EXPECT_EQ(controls[i]->Reply(), expected);
                const auto seen = std::dynamic_pointer_cast<Seen>(controls[i]->ReplyResult());
                ASSERT_TRUE(seen) << i;
                EXPECT_EQ(seen->body, expected);
            }
        }
        // Each control kept its connection.
        EXPECT_EQ(server.connectionCount(), kControls);
    }
    EXPECT_TRUE(TestHttpServer::waitUntil([&] { return openSockets() <= socketsBefore; }))
        << openSockets() << " sockets, " << socketsBefore << " before";
    EXPECT_TRUE(TestHttpServer::waitUntil([&] { return threads() <= threadsBefore; }))
        << threads() << " threads, " << threadsBefore << " before";
}

// What reply work made of a page in these tests: the body it read.
struct BodyPage : HttpReplyResult {
    QByteArray body;
};

// On the control's idle state: the reply's body, and the body its work read. False while busy.
bool tookIdleReply(const HttpControl& control, QByteArrayList& bodies, QByteArrayList& readByWork) {
    if (control.State() != HttpControl::Idle)
        return false;
    bodies << control.Reply();
    if (const auto page = std::dynamic_pointer_cast<BodyPage>(control.ReplyResult()))
        readByWork << page->body;
    return true;
}

// A reply's work may name the request that follows it: the engine sends it at once, the owner's
// next Get() of that address takes it over, and any other next step drops it.
TEST_F(HttpControlTest, AFollowUpIsTakenOverByTheNextGetOfItsAddressAndDroppedOtherwise) {
    server.route("/n", [](const TestHttpServer::Request& request) {
        return TestHttpServer::Response::ok("n" + request.query);
    });
    std::function<HttpReplyWork(int)> workFor = [&](int page) -> HttpReplyWork {
        return [&, page](const QByteArray& body, const QString&, int) {
            auto result = std::make_shared<BodyPage>();
            result->body = body;
            if (page < 3) {
                result->followUpUrl = server.url(QStringLiteral("/n?%1").arg(page + 1));
                result->followUpWork = workFor(page + 1);
            }
            return result;
        };
    };
    Recorder recorder(control);
    QByteArrayList bodies, readByWork;
    QStringList nextUrls{server.url(QStringLiteral("/n?2")), server.url(QStringLiteral("/n?3"))};
    QObject::connect(&control, &HttpControl::StateChanged, [&] {
        if (!tookIdleReply(control, bodies, readByWork))
            return;
        if (nextUrls.isEmpty())
            return;
        control.SetReplyWork({}); // the follow-up's own work stands
        control.SetURL(nextUrls.takeFirst());
        recorder.get();
    });
    control.SetReplyWork(workFor(1));
    control.SetURL(server.url(QStringLiteral("/n?1")));
    ASSERT_TRUE(recorder.get());
    ASSERT_TRUE(TestHttpServer::waitUntil([&] { return bodies.size() == 3; }));
    EXPECT_EQ(bodies, (QByteArrayList{"n1", "n2", "n3"}));
    EXPECT_EQ(readByWork, bodies) << "a follow-up's reply is read by its own work";
    EXPECT_EQ(recorder.states.count(HttpControl::Requesting), 3);
    EXPECT_EQ(server.requestCount(), 3) << "each page asked for once";

    // Not taken over: the owner asks for something else, and only that reaches it.
    control.SetReplyWork(workFor(1));
    control.SetURL(server.url(QStringLiteral("/n?1")));
    nextUrls = {server.url(QStringLiteral("/n?9"))};
    bodies.clear();
    readByWork.clear();
    ASSERT_TRUE(recorder.get());
    ASSERT_TRUE(TestHttpServer::waitUntil([&] { return bodies.size() == 2; }));
    TestHttpServer::spin(100);
    EXPECT_EQ(bodies, (QByteArrayList{"n1", "n9"}));
    EXPECT_EQ(readByWork, (QByteArrayList{"n1"}));
    EXPECT_EQ(control.State(), HttpControl::Idle);
}

// The owner's next request goes out from the engine once a reply's work says the run ends, and
// the owner's Get() of that address takes it over; a revoked one, one the work does not end the
// run for, or one the owner already sent itself never goes out from the engine.
TEST_F(HttpControlTest, TheNextRequestGoesOutWhenTheRunEndsAndNeverOnceRevoked) {
    server.route("/r", [](const TestHttpServer::Request& request) {
        return TestHttpServer::Response::ok("r" + request.query);
    });
    server.route("/slow", TestHttpServer::Response::delayed(300, "slow"));
    const auto work = [](bool last) -> HttpReplyWork {
        return [last](const QByteArray& body, const QString&, int) {
            auto result = std::make_shared<BodyPage>();
            result->body = body;
            result->lastRequest = last;
            return result;
        };
    };
    QByteArrayList bodies, readByWork;
    QString then;   // what the owner gets next while it hears of the first reply's end
    int waitMs = 0; // how long it waits for the engine to have sent something first
    bool sentAhead = false;
    QObject::connect(&control, &HttpControl::StateChanged, [&] {
        if (!tookIdleReply(control, bodies, readByWork))
            return;
        if (then.isEmpty())
            return;
        sentAhead = server.waitForRequests(2, waitMs);
        control.SetURL(server.url(std::exchange(then, QString())));
        control.Get();
    });
    // The queries the server was asked for, in order.
    const auto runFrom = [&](const QString& first, bool last, const QString& next, int wait,
                             const std::function<void()>& whileInFlight = {}) {
        bodies.clear();
        readByWork.clear();
        server.clearLog();
        then = next;
        waitMs = wait;
        control.SetReplyWork(work(last));
        control.SetURL(server.url(first));
        EXPECT_TRUE(control.Get());
        if (whileInFlight)
            whileInFlight();
        EXPECT_TRUE(TestHttpServer::waitUntil([&] { return bodies.size() == 2; }));
        QStringList asked;
        for (const auto& request : server.requests())
            asked << QString::fromUtf8(request.query);
        return asked;
    };

    // Sent by the engine before the owner asks, taken over, and read by its own work.
    control.SetNextRequest(server.url("/r?next"), work(true));
    EXPECT_EQ(runFrom("/r?1", true, "/r?next", 3000), (QStringList{"1", "next"}));
    EXPECT_TRUE(sentAhead);
    EXPECT_EQ(bodies, (QByteArrayList{"r1", "rnext"}));
    EXPECT_EQ(readByWork, bodies);
    EXPECT_FALSE(control.RevokeNextRequest()) << "sent already";

    // Armed while a request is in flight: that request carries it.
    EXPECT_EQ(runFrom("/slow", true, "/r?next", 3000,
                      [&] { control.SetNextRequest(server.url("/r?next"), work(true)); }),
              (QStringList{"", "next"}));
    EXPECT_TRUE(sentAhead);

    // Never sent by the engine: revoked (also in flight), a run the work does not end, the
    // owner's own Get().
    EXPECT_EQ(runFrom("/slow", true, "/r?next", 200,
                      [&] {
                          control.SetNextRequest(server.url("/r?next"), work(true));
                          EXPECT_TRUE(control.RevokeNextRequest());
                      }),
              (QStringList{"", "next"}));
    EXPECT_FALSE(sentAhead);
    control.SetNextRequest(server.url("/r?next"), work(true));
    EXPECT_EQ(runFrom("/r?1", false, "/r?next", 200), (QStringList{"1", "next"}));
    EXPECT_FALSE(sentAhead);
    control.SetNextRequest(server.url("/r?2"), work(true));
    EXPECT_EQ(runFrom("/r?2", true, "/r?3", 200), (QStringList{"2", "3"}));
    EXPECT_FALSE(sentAhead);
    EXPECT_FALSE(control.RevokeNextRequest()) << "given up when the owner sent it";
    EXPECT_EQ(control.State(), HttpControl::Idle);
}

// Replies that end together are handed over in one go: a control deleted by the handler of an
// earlier one in that go hears nothing more, and the others still get theirs.
TEST(HttpControlEngineTest, AControlDeletedWhileRepliesAreHandedOverHearsNothingMore) {
    TestHttpServer server;
    ASSERT_TRUE(server.listen());
    server.route("/n", Response::delayed(50, "n"));
    constexpr int kControls = 12;
    std::vector<std::unique_ptr<HttpControl>> controls(kControls);
    std::vector<bool> ended(kControls, false);
    int idle = 0, deleted = 0;
    for (int i = 0; i < kControls; ++i) {
        controls[i] = std::make_unique<HttpControl>(i);
        HttpControl* raw = controls[i].get();
        QObject::connect(raw, &HttpControl::StateChanged, [&, raw, i] {
            if (raw->State() != HttpControl::Idle)
                return;
            ++idle;
            ended[i] = true;
            EXPECT_EQ(raw->Reply(), "n");
            // Every even control that ends takes the next odd one with it, unless that one ended.
            if (i % 2 == 0 && i + 1 < kControls && controls[i + 1] && !ended[i + 1]) {
                controls[i + 1].reset();
                ++deleted;
            }
        });
    }
    for (auto& control : controls) {
        control->SetURL(server.url(QStringLiteral("/n")));
        ASSERT_TRUE(control->Get());
    }
    ASSERT_TRUE(TestHttpServer::waitUntil([&] { return idle + deleted >= kControls; }));
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(idle + deleted, kControls);
}


// A test server on a thread of its own: it answers while the control's thread is busy.
class ServerThread {
public:
    ServerThread() {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        call([this] {
            m_server = std::make_unique<TestHttpServer>();
            m_server->listen();
        });
    }
    ~ServerThread() {
        call([this] { m_server.reset(); });
        m_thread.quit();
        m_thread.wait();
    }
    // Runs `work` on the server's thread and waits for it.
    void call(const std::function<void()>& work) {
        QMetaObject::invokeMethod(&m_context, work, Qt::BlockingQueuedConnection);
    }
    // Only inside call().
    TestHttpServer& server() { return *m_server; }

private:
    QThread m_thread;
    QObject m_context;
    std::unique_ptr<TestHttpServer> m_server;
};

// Reply work that reads page `page` of "/p" and names the next one up to `last`, as a lookup's
// result pages do. It holds nothing of the test: the engine may run it after the test moved on.
HttpReplyWork pageChainWork(const QString& base, int page, int last) {
    return [base, page, last](const QByteArray& body, const QString&, int) {
        auto result = std::make_shared<BodyPage>();
        result->body = body;
        if (page < last) {
            result->followUpUrl = base + QStringLiteral("/p?%1").arg(page + 1);
            result->followUpWork = pageChainWork(base, page + 1, last);
        }
        return result;
    };
}

// While the owner's thread is busy (a grid fill, a database write), the engine goes on sending
// the pages the replies name. Once the control lets go (Abort, delete) not one more page of that
// chain is asked for, and nothing reaches the control. The server holds the page asked for after
// the blocked round trips until the owner has let go, so the chain stands exactly there.
TEST(HttpControlEngineTest, PagesSentAheadWhileTheOwnerIsBusyStopWhenTheControlLetsGo) {
    constexpr int kPages = 12;
    struct Case {
        int blockedRoundTrips;
        bool abort; // Abort, then delete once idle; otherwise delete at once
    };
    for (const Case c : {Case{2, true}, Case{5, true}, Case{2, false}, Case{5, false}}) {
        SCOPED_TRACE(testing::Message() << c.blockedRoundTrips << " round trips, "
                                        << (c.abort ? "abort" : "delete"));
        const int heldPage = c.blockedRoundTrips + 1;
        std::atomic<int> asked = 0;
        std::binary_semaphore pageHeld(0), letGo(0);
        ServerThread thread;
        QString base;
        thread.call([&] {
            base = thread.server().baseUrl();
            thread.server().route("/p", [&](const TestHttpServer::Request& request) {
                ++asked;
                if (request.query.toInt() == heldPage) {
                    pageHeld.release();
                    (void)letGo.try_acquire_for(std::chrono::seconds(10));
                }
                return Response::ok("p" + request.query);
            });
        });

        auto control = std::make_unique<HttpControl>();
        // Other slots keep the control's engine (and so its transfers) going after it is deleted.
        std::vector<std::unique_ptr<HttpControl>> otherSlots;
        for (int i = 0; i < 4; ++i)
            otherSlots.push_back(std::make_unique<HttpControl>());
        int idle = 0;
        QObject::connect(control.get(), &HttpControl::StateChanged, [&] {
            if (control->State() == HttpControl::Idle)
                ++idle;
        });
        control->SetReplyWork(pageChainWork(base, 1, kPages));
        control->SetURL(base + QStringLiteral("/p?1"));
        ASSERT_TRUE(control->Get());
        // The owner's thread is busy: no event loop turns while the engine goes ahead.
        const bool held = pageHeld.try_acquire_for(std::chrono::seconds(10));
        if (c.abort)
            control->Abort();
        else
            control.reset();
        const int askedAtLetGo = asked;
        letGo.release();
        ASSERT_TRUE(held);
        EXPECT_EQ(askedAtLetGo, heldPage);

        if (c.abort) {
            EXPECT_TRUE(TestHttpServer::waitUntil([&] { return idle > 0; }));
            TestHttpServer::spin(300);
            EXPECT_EQ(idle, 1) << "only the abort's end is told";
            EXPECT_EQ(control->State(), HttpControl::Idle);
            control.reset();
        }
        TestHttpServer::spin(300);
        EXPECT_EQ(asked, askedAtLetGo) << "pages asked for after the control let go";
    }
}

} // namespace
