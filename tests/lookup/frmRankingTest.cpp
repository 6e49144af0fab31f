/*
 * Exercises frmRanking, which runs several HTTP requests at once, one per numbered slot from 1 up
 * to the count given to setConnections. Load must follow setConnections: it checks the slot count
 * and turns the TimeOut and TimeDelay preferences into per-slot timer intervals. Connect1 and
 * Connect start a request on a slot, and each request ends in a Completed(index, code, data)
 * signal with the HTTP status readable through StatusCode(index). Disconnect ends in a single
 * Cancelled and Unload in Unloaded. RankingOwner records those signals, and its onCompleted hook
 * lets a test chain the next request onto the slot that just freed.
 */
#include "lookup/frmRanking.h"
#include "TransportFixture.h"
#include "platform/net/HttpControl.h"
#include "platform/storage/ProtectedValue.h"
#include "support/ProcessThreads.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

namespace {

// Owner side of a frmRanking: records its events; `onCompleted` may send the next request.
struct RankingOwner {
    // Hooks the form's signals with lambdas. The HTTP status is read inside the Completed handler,
    // the moment at which the status test expects it to belong to this reply.
    explicit RankingOwner(frmRanking& form) : form(form) {
        QObject::connect(&form, &frmRanking::Completed, [this](int index, int code, const QString& data) {
            completed.append({index, code, data, this->form.StatusCode(index)});
            if (onCompleted)
                onCompleted(index);
        });
        QObject::connect(&form, &frmRanking::Cancelled, [this] { ++cancelled; });
        QObject::connect(&form, &frmRanking::Unloaded, [this] { ++unloaded; });
    }
    bool waitCompleted(int count, int timeoutMs = 5000) {
        return TestHttpServer::waitUntil([&] { return completed.size() >= count; }, timeoutMs);
    }

    frmRanking& form;
    QList<CompletedEvent> completed;
    int cancelled = 0;
    int unloaded = 0;
    // Called with the finished slot's index after the event has been recorded.
    std::function<void(int)> onCompleted;
};

using RankingTest = TransportTest;

TEST_F(RankingTest, TimeOutAndPacingSettingsBecomeTimerIntervals) {
    struct Case {
        const char* timeOut;   // nullptr: not stored
        const char* timeDelay; // nullptr: not stored, the settings' default pause applies
        int timeOutMs;
        int delayMs;
    };
    // Unlike frmHTTP, a TimeOut of 0, a negative one or none at all gives 30000 here, and 63 is
    // cut to 60000. TimeDelay becomes whole seconds: 2.6 gives 3000 but 2.5 gives 2000, a leading
    // number with text after it is read, 70 is cut to 60000, 0 gives 300 ms, and an unset value
    // gives 5000.
    const Case cases[] = {
        {"62", nullptr, 62000, 5000},  {"63", "70", 60000, 60000},     {"0", "2.6", 30000, 3000},
        {nullptr, "2.5", 30000, 2000}, {"5", "3 seconds", 5000, 3000}, {"-4", "0", 30000, 300},
    };
    for (const Case& c : cases) {
        // Both values are removed each round, so a nullptr in the table really means unset and not
        // the previous case's value.
        RegistryStore::deleteValue(RegistryRoot::CurrentUser, g_sRegPreference, QStringLiteral("TimeOut"));
        RegistryStore::deleteValue(RegistryRoot::CurrentUser, g_sRegPreference, QStringLiteral("TimeDelay"));
        if (c.timeOut)
            setPreference(QStringLiteral("TimeOut"), QString::fromLatin1(c.timeOut));
        if (c.timeDelay)
            setPreference(QStringLiteral("TimeDelay"), QString::fromLatin1(c.timeDelay));
        // A fresh form per case, because the settings are read by Load.
        frmRanking form;
        form.setConnections(2);
        form.Load();
        ASSERT_TRUE(form.IsLoaded());
        EXPECT_EQ(form.TimeOutInterval(1), c.timeOutMs) << c.timeOut;
        EXPECT_EQ(form.TimeOutInterval(2), c.timeOutMs) << c.timeOut;
        EXPECT_EQ(form.DelayInterval(1), c.delayMs) << c.timeDelay;
    }
}

TEST_F(RankingTest, LoadWithoutSlotsOrWithAnOverflowingTimeOutReports) {
    frmRanking none;
    RankingOwner noneOwner(none);
    none.setConnections(0);
    // With no slots, Load reports at once and synchronously, which is why the size is checked
    // without waiting: index 0, CodeInvalidConnections.
    none.Load();
    ASSERT_EQ(noneOwner.completed.size(), 1);
    EXPECT_EQ(noneOwner.completed[0].index, 0);
    EXPECT_EQ(noneOwner.completed[0].code, frmRanking::CodeInvalidConnections);
    EXPECT_EQ(noneOwner.completed[0].data, QStringLiteral("Invalid Connection Value"));

    // 3,000,000 seconds is 3,000,000,000 ms, beyond the 2,147,483,647 a 32-bit int holds; Load
    // reports Overflow as CodeLoadError and writes the same text to the error log.
    setPreference(QStringLiteral("TimeOut"), QStringLiteral("3000000"));
    frmRanking overflow;
    RankingOwner overflowOwner(overflow);
    overflow.setConnections(1);
    overflow.Load();
    ASSERT_EQ(overflowOwner.completed.size(), 1);
    EXPECT_EQ(overflowOwner.completed[0].code, frmRanking::CodeLoadError);
    EXPECT_EQ(overflowOwner.completed[0].data, QStringLiteral("frmRanking_Load_Error: Overflow"));
    EXPECT_TRUE(tree.errorLog().contains("frmRanking_Load_Error: Overflow\r\n"));
}

TEST_F(RankingTest, ABadSettingIsLoggedAndTheOnesBeforeItKeepTheirValues) {
    setPreference(QStringLiteral("TimeOut"), QStringLiteral("7"));
    frmRanking form;
    form.setConnections(1);
    form.Load();
    EXPECT_EQ(form.TimeOutInterval(1), 7000);
    setPreference(QStringLiteral("TimeOut"), QStringLiteral("soon"));
    // Re-reads the settings on a loaded form; a value that is not a number is written to the error
    // log as a type mismatch.
    form.getSocketSetting();
    EXPECT_TRUE(tree.errorLog().contains("frmRanking_GetsocketSetting error :  Type mismatch\r\n"));
}

TEST_F(RankingTest, ThreeConnectionsNeverHaveMoreThanThreeRequestsInFlight) {
    server.route("/q", Response::delayed(40, "<html>page</html>"));
    frmRanking form;
    RankingOwner owner(form);
    form.setConnections(3);
    form.Load();
    // next counts the requests sent across all slots; once it reaches total, finishing requests
    // start nothing more and the chain ends.
    int next = 0;
    const int total = 10;
    auto sendNext = [&](int slot) {
        if (next < total) {
            ++next;
            form.Connect1(slot, url("/q?n=") + QString::number(next), QStringLiteral("GET"));
        }
    };
    owner.onCompleted = sendNext;
    // Fills each of the three slots once; after that, every completion refills the slot it freed.
    for (int slot = 1; slot <= 3; ++slot)
        sendNext(slot);

    ASSERT_TRUE(owner.waitCompleted(total, 10000));
    EXPECT_EQ(server.requestCount(), total);
    // No more than three requests at the server shows that each slot holds one request at a time.
    EXPECT_EQ(server.maxInFlight(), 3);
    for (const auto& request : server.requests())
        EXPECT_EQ(request.header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)");
    for (const CompletedEvent& event : owner.completed) {
        // Code 0 means the request finished; the HTTP outcome is in status.
        EXPECT_EQ(event.code, 0);
        EXPECT_EQ(event.data, QStringLiteral("<html>page</html>"));
        EXPECT_EQ(event.status, 200);
    }
}

TEST_F(RankingTest, PostMethodInAnyCasePostsAndEverythingElseGets) {
    server.route("/m",
                 [](const TestHttpServer::Request& r) { return Response::ok(r.method + ":" + r.body); });
    const struct {
        const char* method;
        QByteArray expected;
    } cases[] = {{"Post", "POST:q=red+shoes"},
                 {"POST", "POST:q=red+shoes"},
                 {"Get", "GET:"},
                 {"GET", "GET:"},
                 {"", "GET:"},
                 {"PUT", "GET:"}};
    frmRanking form;
    RankingOwner owner(form);
    form.setConnections(1);
    form.Load();
    for (const auto& c : cases) {
        owner.completed.clear();
        // The method is matched against post without regard to case. Anything else, an empty
        // string or PUT included, is sent as a GET without the post data.
        form.Connect1(1, url("/m"), QString::fromLatin1(c.method), QStringLiteral("q=red+shoes"));
        ASSERT_TRUE(owner.waitCompleted(1)) << c.method;
        EXPECT_EQ(owner.completed[0].data.toUtf8(), c.expected) << c.method;
    }
}

TEST_F(RankingTest, ItemsArePacedUnlessTheyGoToTheSearchService) {
    // One second of pacing between paced requests.
    setPreference(QStringLiteral("TimeDelay"), QStringLiteral("1"));
    server.route("/p", Response::ok("page"));
    server.route("/soap", Response::ok("<r/>", "text/xml"));
    frmRanking form;
    RankingOwner owner(form);
    form.setConnections(2);
    form.Load();

    QElapsedTimer clock;
    clock.start();
    // The last argument asks for pacing, so this page request waits out the TimeDelay second
    // before it is sent.
    form.Connect(1, TransportRequest{url("/p"), QStringLiteral("GET"), QString(), false}, true);
    const QString envelope = QStringLiteral("<q>caf\u00e9</q>");
    // The fourth field marks a search-service request: it skips the pacing and goes out as a POST
    // whatever the method says.
    form.Connect(2, TransportRequest{url("/soap"), QStringLiteral("GET"), envelope, true}, true);
    ASSERT_TRUE(owner.waitCompleted(1));
    EXPECT_EQ(owner.completed[0].index, 2) << "the service request is sent at once";
    EXPECT_LT(clock.elapsed(), 900);
    const auto soap = server.requestsTo("/soap").value(0);
    EXPECT_EQ(soap.method, "POST");
    EXPECT_EQ(soap.header("Content-Type"), "text/xml");
    EXPECT_EQ(soap.headerCount("Content-Length"), 1);
    // The envelope has 11 characters, but é takes two bytes in UTF-8, so Content-Length must be
    // 12, given once.
    EXPECT_EQ(soap.header("Content-Length").toInt(), envelope.toUtf8().size());
    EXPECT_EQ(soap.body, envelope.toUtf8());

    ASSERT_TRUE(owner.waitCompleted(2, 3000));
    // Measured from the call: the service request's own arrival may lag under load.
    EXPECT_GE(clock.elapsed(), 1000) << "the paced request waited its whole second";
    EXPECT_EQ(owner.completed[1].index, 1);
}

TEST_F(RankingTest, AStalledReplyEndsOnceWithTimeOut) {
    setPreference(QStringLiteral("TimeOut"), QStringLiteral("1"));
    Response partial = Response::ok("partial page that never ends");
    partial.stallAfterBytes = 7;
    // One connection sends nothing back, and the other sends seven bytes and then stalls; both
    // must end by the one-second TimeOut.
    server.route("/stall", Response::stalled());
    server.route("/partial", partial);
    frmRanking form;
    RankingOwner owner(form);
    form.setConnections(2);
    form.Load();
    QElapsedTimer clock;
    clock.start();
    form.Connect1(1, url("/stall"), QStringLiteral("GET"));
    form.Connect1(2, url("/partial"), QStringLiteral("GET"));
    ASSERT_TRUE(owner.waitCompleted(2, 3000));
    EXPECT_LT(clock.elapsed(), 2000);
    // Gives either slot time to raise a second completion.
    TestHttpServer::spin(400);
    ASSERT_EQ(owner.completed.size(), 2) << "no second completion for a timed-out request";
    for (const CompletedEvent& event : owner.completed) {
        EXPECT_EQ(event.code, frmRanking::CodeTimeOut);
        EXPECT_EQ(event.data, QStringLiteral("Time out"));
    }
}

TEST_F(RankingTest, TheHttpStatusIsReadableInTheCompletionHandler) {
    const int statuses[] = {200, 403, 404, 503};
    frmRanking form;
    RankingOwner owner(form);
    form.setConnections(1);
    form.Load();
    // Any HTTP status, 403 and 503 included, completes with code 0; the status shows only through
    // StatusCode.
    for (int status : statuses) {
        server.route("/s", Response::withStatus(status, "body " + QByteArray::number(status)));
        owner.completed.clear();
        form.Connect1(1, url("/s"), QStringLiteral("GET"));
        ASSERT_TRUE(owner.waitCompleted(1));
        EXPECT_EQ(owner.completed[0].code, 0);
        EXPECT_EQ(owner.completed[0].status, status);
        EXPECT_EQ(owner.completed[0].data, QStringLiteral("body %1").arg(status));
    }
}

TEST_F(RankingTest, ABusySlotIgnoresAnotherRequest) {
    server.route("/slow", Response::delayed(150, "slow"));
    server.route("/other", Response::ok("other"));
    frmRanking form;
    RankingOwner owner(form);
    form.setConnections(1);
    form.Load();
    form.Connect1(1, url("/slow"), QStringLiteral("GET"));
    // Both calls reach slot 1 while /slow is running, one without pacing and one with it, and both
    // are dropped.
    form.Connect1(1, url("/other"), QStringLiteral("GET"));
    form.Connect(1, TransportRequest{url("/other"), QStringLiteral("GET"), QString(), false}, false);
    ASSERT_TRUE(owner.waitCompleted(1));
    TestHttpServer::spin(100);
    ASSERT_EQ(owner.completed.size(), 1);
    EXPECT_EQ(owner.completed[0].data, QStringLiteral("slow"));
    EXPECT_TRUE(server.requestsTo("/other").isEmpty());
}

TEST_F(RankingTest, DisconnectEndsBusyAndPacedSlotsWithOneCancelled) {
    setPreference(QStringLiteral("TimeDelay"), QStringLiteral("1"));
    server.route("/stall", Response::stalled());
    server.route("/paced", Response::ok("late"));
    frmRanking form;
    RankingOwner owner(form);
    form.setConnections(4);
    form.Load();
    // Slots 1 to 3 hold stalled requests while slot 4 waits out its pacing second.
    for (int slot = 1; slot <= 3; ++slot)
        form.Connect1(slot, url("/stall"), QStringLiteral("GET"));
    form.Connect(4, TransportRequest{url("/paced"), QStringLiteral("GET"), QString(), false}, true);
    ASSERT_TRUE(server.waitForRequests(3));

    // One Disconnect ends the whole form: a single Cancelled, no Completed for any slot, and the
    // paced request is never sent, even after its second has passed.
    form.Disconnect();
    ASSERT_TRUE(TestHttpServer::waitUntil([&] { return owner.cancelled > 0; }, 3000));
    TestHttpServer::spin(1300); // past the pacing time
    EXPECT_EQ(owner.cancelled, 1);
    EXPECT_TRUE(owner.completed.isEmpty());
    EXPECT_TRUE(server.requestsTo("/paced").isEmpty()) << "no request leaves after Cancelled";
    EXPECT_EQ(server.inFlight(), 0);

    // The slots work again afterwards.
    server.route("/again", Response::ok("again"));
    // The slots accept requests again after Cancelled.
    form.Connect1(1, url("/again"), QStringLiteral("GET"));
    ASSERT_TRUE(owner.waitCompleted(1));
    EXPECT_EQ(owner.completed[0].data, QStringLiteral("again"));
}

TEST_F(RankingTest, DisconnectWithNothingRunningCancelsOnTheFirstTick) {
    frmRanking form;
    RankingOwner owner(form);
    form.setConnections(2);
    form.Load();
    QElapsedTimer clock;
    clock.start();
    // With nothing to stop, Cancelled still comes on the form's timer tick rather than at once;
    // the test expects it between 0.7 and 1.6 seconds.
    form.Disconnect();
    ASSERT_TRUE(TestHttpServer::waitUntil([&] { return owner.cancelled > 0; }, 3000));
    EXPECT_GE(clock.elapsed(), 700);
    EXPECT_LT(clock.elapsed(), 1600);
}

TEST_F(RankingTest, FailuresOfTheCallsAreLoggedAndReported) {
    frmRanking form;
    RankingOwner owner(form);
    form.setConnections(1);
    form.Load();
    // Slot 5 does not exist with one connection, and slot 0 never does. Both calls report
    // synchronously, Connect as CodeConnectError and Connect1 as CodeConnect1Error, and neither
    // sends anything.
    form.Connect(5, TransportRequest{url("/x"), QStringLiteral("GET"), QString(), false}, false);
    form.Connect1(0, url("/x"), QStringLiteral("GET"));
    ASSERT_EQ(owner.completed.size(), 2);
    EXPECT_EQ(owner.completed[0].code, frmRanking::CodeConnectError);
    EXPECT_EQ(owner.completed[1].code, frmRanking::CodeConnect1Error);
    const QByteArray log = tree.errorLog();
    // Connect's log line shows an empty URL, while Connect1's names the URL it was given.
    EXPECT_TRUE(log.contains("frmRanking_Connect_Error: 9 - Subscript out of range\r\nURL: \r\n"));
    EXPECT_TRUE(
        log.contains("frmRanking_connect1_Error: 9 - Subscript out of range\r\nURL: " + url("/x").toUtf8()));
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(RankingTest, TheProxyGetsTheStoredCredentialsAndThePasswordIsNeverLogged) {
    TestHttpServer proxy;
    ASSERT_TRUE(proxy.listen());
    proxy.requireProxyAuth(QStringLiteral("agent"), QStringLiteral("s3cret-pw"));
    proxy.route("/via", Response::ok("proxied"));
    // AccessType 2 sends requests through the proxy named in the settings; the blanks around its
    // address are ignored, and the password is stored through protectedvalue::protect.
    setPreference(QStringLiteral("AccessType"), QStringLiteral("2"));
    setPreference(QStringLiteral("Proxy"), QStringLiteral(" 127.0.0.1 "));
    setPreference(QStringLiteral("Port"), QString::number(proxy.port()));
    setPreference(QStringLiteral("Auth_Username"), QStringLiteral("agent"));
    setPreference(QStringLiteral("Auth_Password"), protectedvalue::protect(QStringLiteral("s3cret-pw")));

    frmRanking form;
    RankingOwner owner(form);
    form.setConnections(1);
    form.Load();
    form.Connect1(1, url("/via"), QStringLiteral("GET"));
    ASSERT_TRUE(owner.waitCompleted(1));
    EXPECT_EQ(owner.completed[0].data, QStringLiteral("proxied"));
    EXPECT_EQ(owner.completed[0].status, 200);
    // The target server is never contacted; the proxy answers and receives the user name and
    // password as Basic credentials.
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(proxy.requests().last().header("Proxy-Authorization"),
              "Basic " + QByteArray("agent:s3cret-pw").toBase64());
    form.Connect1(5, url("/via"), QStringLiteral("GET")); // a failure that logs
    EXPECT_FALSE(tree.errorLog().isEmpty());
    // The logged error text must not contain the password, even though the earlier request carried
    // it.
    EXPECT_FALSE(tree.errorLog().contains("s3cret-pw"));
}

TEST_F(RankingTest, UnloadWaitsForABusySlotAndRaisesNoCompletion) {
    server.route("/stall", Response::stalled());
    frmRanking form;
    RankingOwner owner(form);
    form.setConnections(2);
    form.Load();
    form.Connect1(2, url("/stall"), QStringLiteral("GET"));
    ASSERT_TRUE(server.waitForRequests(1));
    // With slot 2 busy, Unload returns false and Unloaded comes later; the stopped request raises
    // no Completed.
    EXPECT_FALSE(form.Unload());
    ASSERT_TRUE(TestHttpServer::waitUntil([&] { return owner.unloaded == 1; }));
    EXPECT_FALSE(form.IsLoaded());
    EXPECT_TRUE(owner.completed.isEmpty());

    frmRanking idle;
    RankingOwner idleOwner(idle);
    idle.setConnections(1);
    idle.Load();
    // With nothing running, Unload returns true and emits Unloaded before it returns.
    EXPECT_TRUE(idle.Unload());
    EXPECT_EQ(idleOwner.unloaded, 1);
}

} // namespace

namespace {

TEST_F(RankingTest, ProgressIsRaisedWhileTheReplyArrives) {
    server.route("/big", Response::ok(QByteArray(200000, 'r')));
    frmRanking form;
    RankingOwner owner(form);
    QList<QPair<qint64, qint64>> progress;
    // Progress reports the slot, the bytes received and the expected total; the last report equals
    // the full 200000-byte body.
    QObject::connect(&form, &frmRanking::Progress, [&](int index, qint64 value, qint64 max) {
        EXPECT_EQ(index, 1);
        progress.append({value, max});
    });
    form.setConnections(1);
    form.Load();
    form.Connect1(1, url("/big"), QStringLiteral("GET"));
    ASSERT_TRUE(owner.waitCompleted(1));
    EXPECT_EQ(owner.completed[0].data.size(), 200000);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), qMakePair(qint64(200000), qint64(200000)));
}

} // namespace

namespace {

using processthreads::engineThreads;
using processthreads::openSockets;
using processthreads::threads;

TEST_F(RankingTest, AThousandRequestsOnOneSlotLeaveNoSocketOrThreadAfterDisconnectAndUnload) {
    server.route("/n", Response::ok("n"));
    server.route("/stall", Response::stalled());
    const int socketsBefore = openSockets();
    const int threadsBefore = threads();
    // Allocated on the heap so the test can delete it with deleteLater and then compare sockets
    // and threads with the counts taken before it existed.
    auto* form = new frmRanking();
    RankingOwner owner(*form);
    form->setConnections(1);
    form->Load();
    int sent = 1;
    // sent starts at 1 because request 0 goes out below. Completions 1 to 999 each send the next
    // numbered request, and the 1000th sends one request to /stall, which stays open until
    // Disconnect.
    owner.onCompleted = [&](int index) {
        if (sent < 1000)
            form->Connect1(index, url("/n?i=") + QString::number(sent++), QStringLiteral("GET"));
        else if (sent++ == 1000)
            form->Connect1(index, url("/stall"), QStringLiteral("GET"));
    };
    form->Connect1(1, url("/n?i=0"), QStringLiteral("GET"));
    ASSERT_TRUE(owner.waitCompleted(1000, 60000)) << owner.completed.size();
    // 1001 requests: the thousand numbered ones plus the stalled one, which must be open before
    // Disconnect.
    ASSERT_TRUE(server.waitForRequests(1001));
    EXPECT_EQ(server.requestsTo("/n").size(), 1000);
    // Confirms the HTTP engine has threads to release, so the thread count below can show that
    // they go away.
    EXPECT_GT(engineThreads(), 0) << "the HTTP engine runs on threads of its own";

    form->Disconnect();
    ASSERT_TRUE(TestHttpServer::waitUntil([&] { return owner.cancelled == 1; }, 3000));
    // After Cancelled no slot is busy, so Unload finishes at once.
    EXPECT_TRUE(form->Unload());
    form->deleteLater();
    const auto released = [&] {
        // Runs the pending deleteLater so that the form's destructor has run before sockets and
        // threads are counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return openSockets() <= socketsBefore && threads() <= threadsBefore;
    };
    EXPECT_TRUE(TestHttpServer::waitUntil(released, 5000))
        << openSockets() << " sockets (" << socketsBefore << " before), " << threads() << " threads ("
        << threadsBefore << " before)";
    EXPECT_EQ(owner.completed.size(), 1000);
    EXPECT_EQ(server.inFlight(), 0);
}

} // namespace
