// End to end: engines, a project and a lookup run against the in-process HTTP server; the
// rankings are stored and read back from the ranking database.
#include "lookup/clsLookUp.h"
#include "LookupFixture.h"
#include "platform/storage/Paths.h"
#include "platform/storage/RegistryStore.h"
#include "platform/vb/VbNumber.h"
#include "projects/clsVista.h"
#include "support/TestHttpServer.h"

#include <QFile>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <map>
#include <sqlite3.h>

namespace {

using Response = TestHttpServer::Response;

// One row read back from the day's ranking table. count is a double because NUMCount is read with
// sqlite3_column_double.
struct StoredRow {
    QString url;
    double count;
    int pos, page, score;
};

// Sets up three engines that all point at the in-process server: EngA (GET, weight 10), EngB (POST
// with a body, weight 7) and "Google" (GET, weight 20). The server must be listening before
// baseUrl is read, because every EngineURL contains it.
class LookupRun : public LookupFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.listen());
        const QString base = server.baseUrl();
        setUpLookup(
            {"EngA", "EngB", "Google"},
            QStringLiteral("[EngA]\r\nEngineKey=enginea.invalid\r\nEngineURL=%1\r\n"
                           "QueryKeyword1=/a/search?q=<keyword>&n=10\r\nSubmitMethod=Get\r\nWeight=10\r\n")
                    .arg(base) +
                markers() +
                QStringLiteral("\r\n[EngB]\r\nEngineKey=engineb.invalid\r\nEngineURL=%1\r\n"
                               "QueryKeyword1=/b/find?s=\r\nPostString=query=<KEYWORD>&lang=en\r\n"
                               "SubmitMethod=Post\r\nWeight=7\r\n")
                    .arg(base) +
                markers() +
                QStringLiteral("\r\n[Google]\r\nEngineKey=google.invalid\r\nEngineURL=%1\r\n"
                               "QueryKeyword1=/g/search?q=<keyword>\r\nSubmitMethod=Get\r\nWeight=20\r\n")
                    .arg(base) +
                markers());
        // Keywords whose own site is never found still get a placeholder row with position 0. The
        // ranking expectations in the main test depend on this.
        project->setShowNoPosKW(true);
        routeEngines();
    }

    // EngA (GET) and EngB (POST) answer two pages per keyword, the first linking to the second.
    void routeEngines() {
        // The EngA route branches on the query. Page 1 for red shoes has a link with no scheme, an
        // engine-owned "Sponsored" link and the own page, and it links to page 2 with "&amp;" as
        // written in HTML. Page 2 for red shoes has the own page again and a rival. Other keywords
        // get a rival only on page 1. Counts carry thousands separators, which the item drops when
        // it stores them.
        server.route("/a/search", [this](const TestHttpServer::Request& request) {
            const bool second = request.query.contains("page=2");
            const bool shoes = request.query.startsWith("q=red+shoes");
            if (shoes && !second)
                return Response::ok(
                    resultPage("1,230,000",
                               {{"Rival Boots", "rival.com/boots"},
                                {"Sponsored", "http://enginea.invalid/ad"},
                                {"Own &amp; Shoes &lt;new&gt; & more", "http://www.own.com/shoes"},
                                {"Other A", "http://other.org/a"},
                                {"Shop", "http://shop.own.com/x"},
                                {"Other B", "http://other.org/b"}},
                               "/a/search?q=red+shoes&amp;n=10&amp;page=2"));
            if (shoes)
                return Response::ok(resultPage(
                    "9",
                    others(6, 1) + QList<Entry>{{"Own again", "http://www.own.com/shoes"}} + others(8, 1) +
                        QList<Entry>{{"Rival sale", "http://www.rival.com/sale"}} + others(10, 1),
                    ""));
            if (!second)
                return Response::ok(resultPage(
                    "4,000", others(1, 2) + QList<Entry>{{"Rival", "http://rival.com/"}} + others(4, 2),
                    "/a/search?q=salt+%26+pepper&amp;n=10&amp;page=2"));
            return Response::ok(resultPage("4,000", others(6, 5), ""));
        });
        // EngB sends the keyword in the POST body, so "shoes" is read from the body while the page
        // is read from the query. Page 1 always links to its own target plus "&page=2", and only
        // red shoes has the own home page on page 2.
        server.route("POST", "/b/find", [this](const TestHttpServer::Request& request) {
            const bool second = request.query.contains("page=2");
            const bool shoes = request.body.startsWith("query=red+shoes");
            const QString next = QString::fromUtf8("/b/find?" + request.query + "&page=2");
            if (!second)
                return Response::ok(resultPage("5,000,000", others(1, 5), next));
            if (shoes)
                return Response::ok(resultPage(
                    "1", others(6, 2) + QList<Entry>{{"Own home", "http://www.own.com/"}} + others(9, 2),
                    ""));
            return Response::ok(resultPage("1", others(6, 5), ""));
        });
    }

    // Items are queued engine by engine, each engine with all of its keywords in order. Tests then
    // address them as Item(1), Item(2) and so on in that order.
    void queueItems(const QStringList& engines, const QStringList& keywords) {
        for (const QString& engine : engines)
            for (const QString& keyword : keywords)
                makeItem(engine, keyword);
    }

    // receiving and progress record item indexes in the order the signals fired. completed and
    // cancelled count the final signals; a run should see exactly one of them.
    struct RunLog {
        QList<int> receiving, progress;
        int completed = 0, cancelled = 0;
    };

    // Runs the lookup until it completes or is cancelled (bounded in time).
    RunLog run(const std::function<void(clsLookUp&, RunLog&)>& onProgress = {}) {
        // The log and the lookup are local to this call, and the lambdas capture them by
        // reference, so all signals must arrive before the function returns.
        RunLog log;
        clsLookUp lookup;
        lookup.setResultProcessCol(queue);
        QObject::connect(&lookup, &clsLookUp::Receiving, [&](int index) { log.receiving.append(index); });
        // The optional callback runs inside each Progress handler, so a test can act partway
        // through a run, for example by calling Disconnect after the first item.
        QObject::connect(&lookup, &clsLookUp::Progress, [&](int index) {
            log.progress.append(index);
            if (onProgress)
                onProgress(lookup, log);
        });
        QObject::connect(&lookup, &clsLookUp::Completed, [&] { ++log.completed; });
        QObject::connect(&lookup, &clsLookUp::Cancelled, [&] { ++log.cancelled; });
        lookup.Connect();
        // Waits up to 20 s for Completed or Cancelled. If that never comes, the counts stay 0 and
        // the test's checks fail instead of hanging.
        TestHttpServer::waitUntil([&] { return log.completed + log.cancelled > 0; }, 20000);
        TestHttpServer::spin(50); // nothing more may follow
        lookup.CloseHTTPForm();
        return log;
    }

    std::map<QString, StoredRow> storeAndRead() {
        const QString folder = project->GetPath();
        // The project starts with no ranking database, so the template Ranking.vdb from the
        // program folder is copied in before clsVista opens it.
        EXPECT_TRUE(QFile::copy(QStringLiteral(VT_PROGRAM_DIR "/Ranking.vdb"), folder + "/Ranking.vdb"));
        clsVista vista;
        EXPECT_TRUE(vista.InitializeDB(folder));
        bool newTable = false;
        vista.SaveRankingData(rankings, newTable);
        std::map<QString, StoredRow> rows;
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2((folder + "/Ranking.vdb").toUtf8().constData(), &db, SQLITE_OPEN_READONLY,
                                  nullptr),
                  SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        // Saved rankings go into a table named "T" followed by today's day serial, so the query
        // reads the table this run wrote.
        const QByteArray sql = "SELECT MyKey, URL, NUMCount, Pos, Page, Score FROM T" +
                               QByteArray::number(vb::DaySerial(vb::Today()));
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr), SQLITE_OK);
        // If prepare failed, statement stays null and the loop is skipped. rows is then empty and
        // the size check reports the failure. A repeated MyKey would overwrite the earlier row in
        // the map.
        while (statement && sqlite3_step(statement) == SQLITE_ROW)
            rows[QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)))] = {
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1))),
                sqlite3_column_double(statement, 2), sqlite3_column_int(statement, 3),
                sqlite3_column_int(statement, 4), sqlite3_column_int(statement, 5)};
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return rows;
    }

    // Each test gets its own server on a fresh port. A route a test sets for a path replaces the
    // one routeEngines set for it in SetUp.
    TestHttpServer server;
};

TEST_F(LookupRun, TwoEnginesTwoKeywordsTwoPagesEach) {
    queueItems({"EngA", "EngB"}, {"red shoes", "salt & pepper"});
    ASSERT_EQ(queue->Count(), 4);
    const RunLog log = run();
    EXPECT_EQ(log.completed, 1);
    EXPECT_EQ(log.cancelled, 0);
    // Receiving fires once for each item, in queue order, although two connections run at the same
    // time.
    EXPECT_EQ(log.receiving, (QList<int>{1, 2, 3, 4}));
    ASSERT_EQ(log.progress.size(), 4);

    // Requests: query encoding, bodies, paging links, never more in flight than connections.
    QStringList gets, posts;
    // GETs are recorded by target, and POSTs by target plus body. Both lists are sorted because
    // the two connections interleave. "salt & pepper" is form-encoded to "salt+%26+pepper" in both
    // query and body, and the page-2 link's "&amp;" is unescaped before it is requested.
    for (const auto& request : server.requests()) {
        if (request.method == "GET")
            gets << QString::fromUtf8(request.target);
        else
            posts << QString::fromUtf8(request.target + " " + request.body);
        EXPECT_EQ(request.header("user-agent"), "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)");
    }
    gets.sort();
    posts.sort();
    EXPECT_EQ(gets,
              (QStringList{"/a/search?q=red+shoes&n=10", "/a/search?q=red+shoes&n=10&page=2",
                           "/a/search?q=salt+%26+pepper&n=10", "/a/search?q=salt+%26+pepper&n=10&page=2"}));
    EXPECT_EQ(posts, (QStringList{"/b/find?s=red+shoes query=red+shoes&lang=en",
                                  "/b/find?s=red+shoes&page=2 query=red+shoes&lang=en",
                                  "/b/find?s=salt+%26+pepper query=salt+%26+pepper&lang=en",
                                  "/b/find?s=salt+%26+pepper&page=2 query=salt+%26+pepper&lang=en"}));
    EXPECT_LE(server.maxInFlight(), 2);

    struct ItemExpectation {
        const char *count, *position, *pages;
    };
    // Positions join every tracked hit with ";" and keep counting across pages. On EngA's red
    // shoes page 1, the engine's own link is skipped and not counted, so the own page is 2 and
    // page 2 starts at 6, which puts the own page at 7 and the rival at 9. shop.own.com is not a
    // hit. EngB's salt & pepper finds nothing but still completes with its page-1 count.
    const ItemExpectation items[] = {
        {"1230000", "1;2;7;9", "1;2"}, // EngA red shoes: rival 1, own 2 (engine link skipped), own 7, rival 9
        {"4000", "3", "1"},            // EngA salt & pepper: rival only
        {"5000000", "8", "2"},         // EngB red shoes: own on page 2
        {"5000000", "", ""},           // EngB salt & pepper: nothing
    };
    for (int i = 1; i <= 4; ++i) {
        const auto& item = queue->Item(i);
        SCOPED_TRACE((item->Engine() + "/" + item->Keyword()).toStdString());
        EXPECT_EQ(item->Status(), "Completed");
        EXPECT_EQ(item->Count(), QString::fromUtf8(items[i - 1].count));
        EXPECT_EQ(item->Position(), QString::fromUtf8(items[i - 1].position));
        EXPECT_EQ(item->PageNOs(), QString::fromUtf8(items[i - 1].pages));
        EXPECT_EQ(item->CurrentPages(), 2);
    }

    const auto rows = storeAndRead();
    struct RowExpectation {
        const char *key, *url;
        double count;
        int pos, page;
        long score;
    };
    // A key is engine, keyword and the matched URL without its scheme. A second hit on the same
    // URL for one keyword gets "(1)" added to both key and URL. Not-found keywords get a row whose
    // URL is the bare site, with position, page and score all 0. A score comes from the count, a
    // position weight (100, 95 and 90 for the first three positions, the default table after that)
    // and the engine weight.
    const RowExpectation expected[] = {
        {"EngAred shoesrival.com/boots", "http://rival.com/boots", 1230000, 1, 1,
         expectedScore(1230000, 100, 10)},
        {"EngAred shoeswww.own.com/shoes", "http://www.own.com/shoes", 1230000, 2, 1,
         expectedScore(1230000, 95, 10)},
        {"EngAred shoeswww.own.com/shoes(1)", "http://www.own.com/shoes(1)", 1230000, 7, 2,
         expectedScore(1230000, defaultPositionWeight(7), 10)},
        {"EngAred shoeswww.rival.com/sale", "http://www.rival.com/sale", 1230000, 9, 2,
         expectedScore(1230000, defaultPositionWeight(9), 10)},
        {"EngAsalt & pepperrival.com", "http://rival.com/", 4000, 3, 1, expectedScore(4000, 90, 10)},
        {"EngAsalt & pepperwww.own.com", "www.own.com", 4000, 0, 0, 0},
        {"EngBred shoeswww.own.com", "http://www.own.com/", 5000000, 8, 2,
         expectedScore(5000000, defaultPositionWeight(8), 7)},
        {"EngBsalt & pepperwww.own.com", "www.own.com", 5000000, 0, 0, 0},
    };
    EXPECT_EQ(rows.size(), std::size(expected));
    for (const auto& row : expected) {
        SCOPED_TRACE(row.key);
        const auto found = rows.find(QString::fromUtf8(row.key));
        ASSERT_NE(found, rows.end());
        EXPECT_EQ(found->second.url, QString::fromUtf8(row.url));
        EXPECT_EQ(found->second.count, row.count);
        EXPECT_EQ(found->second.pos, row.pos);
        EXPECT_EQ(found->second.page, row.page);
        EXPECT_EQ(found->second.score, row.score);
    }
    // Pins one worked value so the helper cannot drift: a count of 1,230,000, position weight 100
    // and engine weight 10 give a score of 11.
    EXPECT_EQ(expectedScore(1230000, 100, 10), 11);

    // Result list and summary of one item.
    const int day = vb::DaySerial(vb::Today());
    // The results file lists every non-skipped link from both pages as URL, title and page,
    // separated by "#|#" and ended by CRLF. Titles are kept as cut from the page, entities and
    // all. The file name form-encodes the keyword.
    EXPECT_EQ(tree.readFile(g_sWorkingFolder + "/Results/EngA/red+shoes.dat"),
              "http://rival.com/boots#|#Rival Boots#|#1\r\n"
              "http://www.own.com/shoes#|#Own &amp; Shoes &lt;new&gt; & more#|#1\r\n" // as cut from the page
              "http://other.org/a#|#Other A#|#1\r\n"
              "http://shop.own.com/x#|#Shop#|#1\r\n"
              "http://other.org/b#|#Other B#|#1\r\n"
              "http://other.org/6#|#Other 6#|#2\r\n"
              "http://www.own.com/shoes#|#Own again#|#2\r\n"
              "http://other.org/8#|#Other 8#|#2\r\n"
              "http://www.rival.com/sale#|#Rival sale#|#2\r\n"
              "http://other.org/10#|#Other 10#|#2\r\n");
    // Report names replace spaces with "_" and add the day serial. The summary has one "Page"
    // block per page read, and the matched entry's bare "&" is escaped while entities already in
    // the title are kept. Each page also gets its own _p1 or _p2 file. A keyword with no hit (EngB
    // salt & pepper) still gets a summary and a results file.
    const QString reports = project->GetPath() + "/reports/EngA/";
    const QString summary =
        QString::fromUtf8(tree.readFile(reports + QStringLiteral("red_shoes%1.html").arg(day)));
    EXPECT_TRUE(summary.startsWith(
        "<!-- Begin Repeater Section -->\r\n<tr>\r\n<td colspan=\"2\" class=\"SubHeading\">"
        "red shoes</td>\r\n</tr>\r\n<tr class=\"RowAlt1\">\r\n<td>\r\n<b>Page 1: </b>"));
    EXPECT_TRUE(summary.contains(
        "<br><font class=\"foundpos\"><b>Position: 2 Page: 1<br>Matched URL: "
        "http://www.own.com/shoes</b></font>"
        "<br><br>\r\n<li><a href=\"http://www.own.com/shoes\">Own &amp; Shoes &lt;new&gt; &amp; more</b></a> "
        "<font color=#999999>(http://www.own.com/shoes)</font><br>\r\n\r\n"));
    EXPECT_EQ(summary.count("<b>Page "), 2);
    EXPECT_EQ(summary.count("</ol><br>\r\n"), 2);
    EXPECT_TRUE(QFile::exists(reports + QStringLiteral("red_shoes%1_p1.html").arg(day)));
    EXPECT_TRUE(QFile::exists(reports + QStringLiteral("red_shoes%1_p2.html").arg(day)));
    EXPECT_TRUE(
        QFile::exists(project->GetPath() + QStringLiteral("/reports/EngB/salt_%26_pepper%1.html").arg(day)));
    EXPECT_TRUE(QFile::exists(g_sWorkingFolder + "/Results/EngB/salt+%26+pepper.dat"));
}

TEST_F(LookupRun, StalledAnd503PagesFailTheirItemOnly) {
    // A TimeOut of "1" lets the stalled red shoes page fail quickly. The 503 reply has a body that
    // holds the own site, yet the status alone fails salt & pepper. EngB keeps its usual route, so
    // both of its items complete.
    RegistryAPI::SetRegistryString(RegistryRoot::CurrentUser, g_sRegPreference, QStringLiteral("TimeOut"),
                                   QStringLiteral("1"));
    server.route("/a/search", [](const TestHttpServer::Request& request) {
        if (request.query.startsWith("q=red+shoes"))
            return Response::stalled();
        return Response::withStatus(503, resultPage("4,000", {{"Own", "http://www.own.com/"}}, ""));
    });
    queueItems({"EngA", "EngB"}, {"red shoes", "salt & pepper"});
    const RunLog log = run();
    EXPECT_EQ(log.completed, 1);
    EXPECT_EQ(queue->Item(1)->Status(), "Failed"); // stalled
    EXPECT_EQ(queue->Item(2)->Status(), "Failed"); // 503
    EXPECT_EQ(queue->Item(3)->Status(), "Completed");
    EXPECT_EQ(queue->Item(4)->Status(), "Completed");
    // Every ranking that was stored belongs to EngB, because neither failed EngA item adds a row.
    for (const auto& ranking : *rankings)
        EXPECT_EQ(ranking->Engine(), "EngB") << ranking->URL().toStdString();
    EXPECT_FALSE(rankings->Contains("EngAsalt & pepperwww.own.com")); // no "not found" for a failed page
    const QByteArray errorLog = tree.errorLog();
    EXPECT_TRUE(errorLog.contains("Look up 'red shoes' Fail. errorcode=10500Error description=Time out"));
    EXPECT_TRUE(errorLog.contains("Look up 'salt & pepper' Fail. ResponseCode=503"));
    // Each failed item says why, for the window.
    EXPECT_EQ(queue->Item(1)->FailReason(), "Time-out: the engine did not answer in time");
    EXPECT_EQ(queue->Item(2)->FailReason(), "HTTP status 503");
    EXPECT_EQ(queue->Item(3)->FailReason(), "");
}

// Three failures run in one lookup. Item 1 goes to a TLS server whose certificate is no longer
// trusted once the trusted CAs are cleared. Item 2 gets a body one byte over DefaultReplyLimit.
// Item 3 goes to a port where nothing listens. Each item fails with its own cause, and the log
// records response code 0 with empty data.
TEST_F(LookupRun, RefusedCertificatesOversizedPagesAndNoServerFailWithTheirCause) {
    TestHttpServer secure;
    ASSERT_TRUE(secure.listenTls()) << "needs the openssl command and Qt's TLS backend";
    secure.route("/a/search", Response::ok(resultPage("10", others(1, 5), "")));
    HttpControl::ClearTrustedCaCertificates();
    server.route("/a/search", Response::ok(QByteArray(HttpControl::DefaultReplyLimit + 1, ' ')));
    // Binding port 0 picks a free local port, and closing the server at once leaves an address
    // that refuses connections.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString closedUrl = QStringLiteral("http://127.0.0.1:%1/a/search").arg(closed.serverPort());
    closed.close();
    queueItems({"EngA"}, {"red shoes", "blue shoes", "green shoes"});
    queue->Item(1)->setURL(secure.url(QStringLiteral("/a/search?q=red+shoes")));
    queue->Item(3)->setURL(closedUrl);
    const RunLog log = run();
    EXPECT_EQ(log.completed, 1);
    for (int item = 1; item <= 3; ++item)
        EXPECT_EQ(queue->Item(item)->Status(), "Failed") << item;
    EXPECT_TRUE(queue->Item(1)->FailReason().startsWith("Secure connection failed: SSL certificate problem"))
        << queue->Item(1)->FailReason().toStdString();
    EXPECT_EQ(queue->Item(2)->FailReason(), HttpControl::replyTooLargeText(HttpControl::DefaultReplyLimit));
    EXPECT_TRUE(queue->Item(3)->FailReason().startsWith("No connection: "))
        << queue->Item(3)->FailReason().toStdString();
    const QByteArray errorLog = tree.errorLog();
    EXPECT_TRUE(errorLog.contains("Look up 'red shoes' Fail. ResponseCode=0, Return Data empty. Secure "
                                  "connection failed: SSL certificate problem"))
        << errorLog.toStdString();
    EXPECT_TRUE(errorLog.contains("Look up 'blue shoes' Fail. ResponseCode=0, Return Data empty. The reply "
                                  "is larger than"));
}

TEST_F(LookupRun, APageCutShortFailsItsItemInsteadOfStoringNotFound) {
    // The own site is on the part of the page that never arrives.
    Response cut = Response::ok(
        resultPage("4,000", {{"Other", "http://www.other.com/"}, {"Own", "http://www.own.com/"}}, ""));
    // The server stops 20 bytes before the own URL, so a status-200 page arrives incomplete. The
    // item must fail rather than record the own site as not found.
    cut.cutAfterBytes = cut.body.indexOf("www.own.com") - 20;
    server.route("/a/search", cut);
    queueItems({"EngA"}, {"red shoes"});
    const RunLog log = run();
    EXPECT_EQ(log.completed, 1);
    EXPECT_EQ(queue->Item(1)->Status(), "Failed");
    EXPECT_FALSE(rankings->Contains("EngAred shoeswww.own.com"));
    EXPECT_TRUE(
        tree.errorLog().contains("Look up 'red shoes' Fail. ResponseCode=200, Return Data incomplete."));
}

TEST_F(LookupRun, DisconnectKeepsFinishedItems) {
    server.route("/a/search", Response::delayed(300, resultPage("10", others(1, 5), "")));
    queueItems({"EngB"}, {"red shoes"});
    queueItems({"EngA"}, {"k1", "k2", "k3", "k4"});
    // A single slot makes the items run one after another: the EngB item answers at once, and each
    // EngA page is held for 300 ms.
    g_oPreference->setConnectionsRanking(1);
    // Disconnect is called from the first Progress. Every item not yet finished is cancelled
    // before any EngA request goes out, the finished EngB item and its ranking are kept, and
    // Completed never fires.
    const RunLog log = run([](clsLookUp& lookup, RunLog& log) {
        if (log.progress.size() == 1)
            lookup.Disconnect();
    });
    EXPECT_EQ(log.cancelled, 1);
    EXPECT_EQ(log.completed, 0);
    EXPECT_EQ(log.receiving, (QList<int>{1}));
    EXPECT_EQ(queue->Item(1)->Status(), "Completed");
    for (int item = 2; item <= 5; ++item)
        EXPECT_EQ(queue->Item(item)->Status(), "Cancelled") << item;
    EXPECT_TRUE(rankings->Contains("EngBred shoeswww.own.com"));
    EXPECT_EQ(server.requestsTo("/a/search").size(), 0);
}

TEST_F(LookupRun, StopEndsRunningItemsAtOnceAndAsksForNoFurtherPage) {
    // Every first page waits 400 ms and links to page 2, so stopping while those pages are open
    // checks that no page 2 is requested afterwards.
    server.route("/a/search", [](const TestHttpServer::Request& request) {
        if (request.query.contains("page=2"))
            return Response::ok(resultPage("10", others(6, 5), ""));
        return Response::delayed(400, resultPage("10", others(1, 5), "/a/search?q=x&amp;page=2"));
    });
    queueItems({"EngA"}, {"k1", "k2", "k3"});
    g_oPreference->setConnectionsRanking(2);
    RunLog log;
    clsLookUp lookup;
    lookup.setResultProcessCol(queue);
    QObject::connect(&lookup, &clsLookUp::Cancelled, [&] { ++log.cancelled; });
    QObject::connect(&lookup, &clsLookUp::Progress, [&](int index) { log.progress.append(index); });
    lookup.Connect();
    // Both slots have a request at the server, so two items are running when Disconnect is called.
    ASSERT_TRUE(server.waitForRequests(2, 5000));
    lookup.Disconnect();
    // At once: every item not finished says so, the running ones included.
    for (int item = 1; item <= 3; ++item)
        EXPECT_EQ(queue->Item(item)->Status(), "Cancelled") << item;
    EXPECT_TRUE(lookup.Cancelling());
    TestHttpServer::waitUntil([&] { return log.cancelled > 0; }, 5000);
    // Progress stays empty and the request count stays at the two first pages: the cancelled items
    // neither report nor follow their page-2 links.
    TestHttpServer::spin(600); // the delayed first pages would have asked for their second pages by now
    lookup.CloseHTTPForm();
    EXPECT_EQ(log.cancelled, 1);
    EXPECT_TRUE(log.progress.isEmpty());
    EXPECT_EQ(server.requestsTo("/a/search").size(), 2);
}

TEST_F(LookupRun, TheNextItemOfTheSameEngineWaitsThePacingDelayAndFurtherPagesDoNot) {
    // With TimeDelay "1" (seconds) and one slot, the six requests are EngA item 1 pages 1 and 2,
    // EngA item 2 pages 1 and 2, then EngB pages 1 and 2.
    RegistryAPI::SetRegistryString(RegistryRoot::CurrentUser, g_sRegPreference, QStringLiteral("TimeDelay"),
                                   QStringLiteral("1"));
    g_oPreference->setConnectionsRanking(1);
    queueItems({"EngA"}, {"red shoes", "salt & pepper"});
    queueItems({"EngB"}, {"red shoes"});
    const RunLog log = run();
    EXPECT_EQ(log.completed, 1);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 6);
    const QByteArray paths[] = {"/a/search", "/a/search", "/a/search", "/a/search", "/b/find", "/b/find"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(requests[i].path, paths[i]) << i;
    auto gap = [&](int i) { return requests[i].receivedAtMs - requests[i - 1].receivedAtMs; };
    // The second EngA item waits; its second page, and the first item of another engine, do not.
    EXPECT_GE(gap(2), 950);
    for (int i : {1, 3, 4, 5})
        EXPECT_LT(gap(i), 900) << i;
}

// With no pause stored the lookup applies the one the Configuration window shows: the settings'
// default.
TEST_F(LookupRun, WithNothingStoredTheNextItemOfAnEngineWaitsTheSettingsDefaultPause) {
    // With the stored value gone, the lookup's pause and the one a fresh clsPreference shows both
    // come from the settings default. The default is in seconds, so vb::Val's result is multiplied
    // by 1000 to get milliseconds.
    RegistryStore::deleteValue(RegistryRoot::CurrentUser, g_sRegPreference, QStringLiteral("TimeDelay"));
    clsPreference shown;
    shown.GetSettings();
    const double pauseMs = vb::Val(shown.TimeDelay()) * 1000;
    ASSERT_GT(pauseMs, 0);
    g_oPreference->setConnectionsRanking(1);
    queueItems({"EngA"}, {"red shoes", "salt & pepper"});
    const RunLog log = run();
    EXPECT_EQ(log.completed, 1);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4);
    // The pause starts once the item before has been read, after its last request arrived.
    EXPECT_GE(requests[2].receivedAtMs - requests[1].receivedAtMs, pauseMs);
}

// An engine with an empty Engine Key skips every result: its rows complete without a position,
// and the log says why once per run.
TEST_F(LookupRun, AnEngineWithAnEmptyKeyIsLoggedOncePerRun) {
    // Engines.dat is replaced with one engine, "Mine", that has no EngineKey line. The engine data
    // and weights are then reloaded so the lookup sees it.
    tree.writeFile(paths::join(g_sWorkingFolder, QStringLiteral("Engines.dat")),
                   (QStringLiteral("[Markets]\r\n1=US/Global\r\n[US/Global]\r\n1=Mine\r\n\r\n[Mine]\r\n"
                                   "EngineURL=%1\r\nQueryKeyword1=/a/search?q=<keyword>&n=10\r\n"
                                   "SubmitMethod=Get\r\n")
                        .arg(server.baseUrl()) +
                    markers())
                       .toUtf8());
    ASSERT_TRUE(g_oEngine->loadEngineData());
    g_oPreference->RefreshEngineWeights();
    const QByteArray line = "clsLookUp_Connect: the engine 'Mine' has an empty Engine Key, so it finds no "
                            "site: every result is skipped as the engine's own link. Set its Engine Key in "
                            "File › Engine Builder.\r\n";
    for (int runs = 1; runs <= 2; ++runs) {
        // Each round queues into a fresh collection, so items are numbered from 1 again. The error
        // log builds up across rounds, so the expected count of the line equals the round number.
        queue = std::make_shared<ResultProcessCollection>();
        queueItems({"Mine"}, {"red shoes", "salt & pepper"});
        queueItems({"EngA"}, {"red shoes"});
        const RunLog log = run();
        EXPECT_EQ(log.completed, 1);
        for (int item = 1; item <= 2; ++item) {
            EXPECT_EQ(queue->Item(item)->Status(), QStringLiteral("Completed")) << item;
            EXPECT_EQ(queue->Item(item)->Position(), QString()) << item;
        }
        // The EngA item in the same run still finds a position, so the empty key affects only its
        // own engine.
        EXPECT_NE(queue->Item(3)->Position(), QString());
        const QByteArray errorLog = tree.errorLog();
        EXPECT_EQ(errorLog.count(line), runs) << errorLog.toStdString();
        EXPECT_EQ(errorLog.count("empty Engine Key"), runs);
    }
}

// Later pages go out as soon as a page is read, but only the ones the item then asks for: each
// page is asked for once, the page beyond the links wanted never, and a POST engine's pages are
// still asked for by the item itself.
TEST_F(LookupRun, EveryPageIsAskedForOnceAndNoneBeyondTheLinksWanted) {
    server.route("/a/search", [](const TestHttpServer::Request& request) {
        // The page number is the value after the last "=" when "page=" is present. Every page
        // links to the next without end, so only the links wanted stop the paging. With 30 links
        // at 10 per page, each EngA keyword asks for pages 1 to 3. Page 1 keeps "&n=10" while
        // later pages use the link's form.
        const int page = request.query.contains("page=") ? request.query.split('=').last().toInt() : 1;
        const QString keyword = QString::fromUtf8(request.query.split('&').first());
        return Response::ok(
            resultPage("500", others(page * 10 - 9, 10),
                       QStringLiteral("/a/search?%1&amp;page=%2").arg(keyword).arg(page + 1)));
    });
    project->setLinksNum(30);
    queueItems({"EngA"}, {"k1", "k2", "k3"});
    queueItems({"EngB"}, {"k4"});
    g_oPreference->setConnectionsRanking(2);
    const RunLog log = run();
    EXPECT_EQ(log.completed, 1);
    QStringList asked;
    for (const auto& request : server.requestsTo("/a/search"))
        asked << QString::fromUtf8(request.target);
    asked.sort();
    QStringList expected;
    for (const char* keyword : {"k1", "k2", "k3"})
        expected << QStringLiteral("/a/search?q=%1&n=10").arg(keyword)
                 << QStringLiteral("/a/search?q=%1&page=2").arg(keyword)
                 << QStringLiteral("/a/search?q=%1&page=3").arg(keyword);
    expected.sort();
    EXPECT_EQ(asked, expected);
    // EngB keeps its route from SetUp, which offers two pages, so it asks for exactly two.
    EXPECT_EQ(server.requestsTo("/b/find").size(), 2);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(queue->Item(i)->Status(), "Completed") << i;
        EXPECT_EQ(queue->Item(i)->CurrentPages(), 3) << i;
    }
}

// A slot's next item goes out as its current item ends, without waiting for the event loop, and
// still only once. An item promised to a slot that is held up is taken by a free slot instead.
TEST_F(LookupRun, ItemsSentAheadAreAskedForOnceAndAFreeSlotTakesOneNotSentYet) {
    server.route("/a/search", [](const TestHttpServer::Request& request) {
        const QByteArray page = resultPage("50", others(1, 5), "");
        // Only the "slow" item is held, for 1.5 s. The other three answer at once, so the fast
        // slot handles them while the slow one waits.
        return request.query.contains("q=slow") ? Response::delayed(1500, page) : Response::ok(page);
    });
    queueItems({"EngA"}, {"slow", "k2", "k3", "k4"});
    g_oPreference->setConnectionsRanking(2);
    const RunLog log = run();
    EXPECT_EQ(log.completed, 1);
    // Four requests for four items shows that an item sent ahead to the held slot was not asked
    // for a second time when the free slot took it.
    EXPECT_EQ(server.requestCount(), 4) << "every item asked for once";
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(queue->Item(i)->Status(), "Completed") << i;
    // k3 was promised to the slow item's slot; the other slot took it long before.
    EXPECT_EQ(log.progress, (QList<int>{2, 4, 3, 1}));
    EXPECT_EQ(log.receiving.size(), 4);
}

// A connection setting of 0 gives five slots. Seven items held for 300 ms each fill all five at
// once, so maxInFlight reaches exactly 5.
TEST_F(LookupRun, NoConnectionsSettingUsesFiveSlots) {
    server.route("/a/search", Response::delayed(300, resultPage("10", others(1, 5), "")));
    queueItems({"EngA"}, {"k1", "k2", "k3", "k4", "k5", "k6", "k7"});
    g_oPreference->setConnectionsRanking(0);
    const RunLog log = run();
    EXPECT_EQ(log.completed, 1);
    EXPECT_EQ(server.requestCount(), 7);
    EXPECT_EQ(server.maxInFlight(), 5);
    for (int i = 1; i <= 7; ++i)
        EXPECT_EQ(queue->Item(i)->Status(), "Completed") << i;
}

TEST_F(LookupRun, EmptyQueueCompletesAtOnce) {
    // With nothing queued, Completed still fires and no request is made, so run returns at once
    // rather than waiting out its 20 s limit.
    const RunLog log = run();
    EXPECT_EQ(log.completed, 1);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(LookupRun, WebSearchServicePagesByStartIndex) {
    // With the service host pointed at the test server and the project set to use the API, the
    // lookup posts SOAP envelopes to "/search/beta2" instead of the engine's URL.
    RegistryAPI::SetRegistryString(RegistryRoot::CurrentUser, g_sRegPreference,
                                   QStringLiteral("SearchServiceHost"), server.hostAndPort());
    project->setUsingGoogleAPI(1);
    project->setGoogleToken(QStringLiteral("secret<key>"));
    project->setLinksNum(30);
    QList<int> starts;
    server.route("POST", "/search/beta2", [&starts](const TestHttpServer::Request& request) {
        const QString body = QString::fromUtf8(request.body);
        // The route reads the start index from each envelope and returns ten items from that
        // position. The own site is placed at positions 4 and 15.
        const int start = body.section("<start xsi:type='xsd:int'>", 1).section("<", 0, 0).toInt();
        starts.append(start);
        QString items;
        for (int i = 0; i < 10; ++i) {
            const int position = start + i;
            const QString url = position == 4 || position == 15
                                    ? QStringLiteral("http://www.own.com/p%1").arg(position)
                                    : QStringLiteral("http://other.org/%1").arg(position);
            items += QStringLiteral("<item><title>&lt;b&gt;T%1&lt;/b&gt;</title><URL>%2</URL></item>")
                         .arg(position)
                         .arg(url);
        }
        return Response::ok(
            ("<?xml version='1.0'?><r><estimatedTotalResultsCount>12345</estimatedTotalResultsCount>"
             "<resultElements>" +
             items + "</resultElements></r>")
                .toUtf8(),
            "text/xml");
    });
    queueItems({"Google"}, {"red & shoes"});
    const RunLog log = run();
    EXPECT_EQ(log.completed, 1);
    // With 30 links and 10 results per reply, the start index steps 1, 11, 21. The own hits land
    // on pages 1 and 2, and the third reply is saved as _p3.xml.
    EXPECT_EQ(starts, (QList<int>{1, 11, 21}));
    const auto requests = server.requestsTo("/search/beta2");
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].header("content-type"), "text/xml");
    // The keyword's "&" and the token's "<" and ">" arrive entity-escaped inside the XML body.
    EXPECT_TRUE(requests[0].body.contains("<q xsi:type='xsd:string'>red &amp; shoes</q>"));
    EXPECT_TRUE(requests[0].body.contains("<key xsi:type='xsd:string'>secret&lt;key&gt;</key>"));
    const auto& item = queue->Item(1);
    EXPECT_EQ(item->Status(), "Completed");
    EXPECT_EQ(item->Count(), "12345");
    EXPECT_EQ(item->Position(), "4;15");
    EXPECT_EQ(item->PageNOs(), "1;2");
    EXPECT_TRUE(rankings->Contains("Googlered & shoeswww.own.com/p4"));
    EXPECT_TRUE(rankings->Contains("Googlered & shoeswww.own.com/p15"));
    const int day = vb::DaySerial(vb::Today());
    EXPECT_TRUE(QFile::exists(project->GetPath() +
                              QStringLiteral("/reports/Google/red_%26_shoes%1_p3.xml").arg(day)));
    // The stored title is "T1": the <b> tags from the decoded title are not kept in the results
    // file.
    EXPECT_TRUE(tree.readFile(g_sWorkingFolder + "/Results/Google/red+%26+shoes.dat")
                    .startsWith("http://other.org/1#|#T1#|#1\r\n"));
}

} // namespace
