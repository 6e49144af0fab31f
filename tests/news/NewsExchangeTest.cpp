/*
 * Drives clsNewsProcess through whole exchanges against the fixture's test server, then checks
 * what reaches the server, the News folder and its News.dat store, the error log and the Completed
 * signal. Each exchange first asks for the ID list. Only a well-formed list leads to item
 * requests, sent one at a time, and a message is deleted once it is stored. Items that cannot be
 * fetched or read are counted and asked for again next time. A broken list fails the exchange and
 * leaves the store as it was, and an unwritable store also fails it.
 */
#include "NewsFixture.h"

#include "lookup/frmRanking.h"
#include "platform/storage/IniFile.h"

namespace {

// Item replies built by newsItem. Their content has no trailing line break, and the stored file
// gains one.
const QByteArray kNewsOne = newsItem("N1", "3/9/2026", "Version 5.1", "<p>Out now</p>");
// This content already ends in CRLF, so its stored file ends in two; the date stays the plain text
// "March 8".
const QByteArray kNewsTwo = newsItem("N2", "March 8", "Tips & tricks", "<p>Tips</p>\r\n");
// Asked for with getMessage in the first test, so it is handled as a message and deleted after it
// is stored.
const QByteArray kMessage = newsItem("S7", "3/10/2026", "Your licence", "<b>Renew</b>");

} // namespace

TEST_F(NewsTest, TwoNewsItemsAndAMessageAreStoredAndTheMessageDeleted) {
    // The first line is the status. "  S7 " is trimmed and the empty line is skipped, leaving N1,
    // S7 and N2 in that order.
    serve("100\r\nN1\r\n  S7 \r\n\r\nN2\r\n", {{"N1", kNewsOne}, {"N2", kNewsTwo}, {"S7", kMessage}});
    clsNewsProcess news;
    const Outcome outcome = exchange(news);
    EXPECT_EQ(outcome.events, 1);
    EXPECT_TRUE(outcome.newItems);
    EXPECT_FALSE(outcome.failed);

    // One request at a time, in list order; the message is deleted right after it is stored.
    EXPECT_EQ(
        queries(),
        (QStringList{QStringLiteral("Action=getIDs&SN=C-42%207&PdCode=VLT"),
                     QStringLiteral("Action=getNews&ID=N1"), QStringLiteral("Action=getMessage&ID=S7"),
                     QStringLiteral("Action=deleteMessage&ID=S7"), QStringLiteral("Action=getNews&ID=N2")}));
    // A peak of one request in flight proves the item requests never overlap.
    EXPECT_EQ(server.maxInFlight(), 1);
    EXPECT_EQ(news.FailedItems(), 0);
    // Item replies are read on the transport's engine thread: the last one's reading is there.
    const auto parsed = std::dynamic_pointer_cast<ParsedNewsItem>(news.Transport()->ReplyResult(1));
    ASSERT_TRUE(parsed);
    ASSERT_TRUE(parsed->reply);
    EXPECT_EQ(parsed->reply->id, QStringLiteral("N2"));

    // A CRLF is appended to each stored item, so the 14 bytes of "<p>Out now</p>" are written as
    // 16.
    EXPECT_EQ(tree.readFile(newsFile(QStringLiteral("N1.html"))), QByteArray("<p>Out now</p>\r\n"));
    EXPECT_EQ(tree.readFile(newsFile(QStringLiteral("N2.html"))), QByteArray("<p>Tips</p>\r\n\r\n"));
    EXPECT_EQ(tree.readFile(newsFile(QStringLiteral("S7.html"))), QByteArray("<b>Renew</b>\r\n"));

    const IniFile store(newsFile(QStringLiteral("News.dat")));
    // The download date comes from the fixed clock, 10 March 2026 09:30, not from any item's own
    // date.
    EXPECT_EQ(store.value(QStringLiteral("LastDownLoad"), QStringLiteral("LastDownLoadDate")),
              QStringLiteral("3/10/2026 9:30:00 AM"));
    EXPECT_EQ(store.value(QStringLiteral("IDs"), QStringLiteral("NumNews")), QStringLiteral("3"));
    // ID keys count from 1 in list order: 1 is N1, 2 is S7 and 3 is N2.
    EXPECT_EQ(store.value(QStringLiteral("IDs"), QStringLiteral("2")), QStringLiteral("S7"));
    EXPECT_EQ(store.value(QStringLiteral("N2"), QStringLiteral("Subject")), QStringLiteral("Tips & tricks"));
    EXPECT_EQ(store.value(QStringLiteral("N2"), QStringLiteral("Date")), QStringLiteral("March 8"));
    EXPECT_EQ(store.value(QStringLiteral("S7"), QStringLiteral("Status")), QStringLiteral("0"));

    // A second exchange asks for the list only: everything listed is stored already.
    server.clearLog();
    // A fresh object loads the three items from News.dat, so the list request alone shows nothing
    // is new.
    clsNewsProcess again;
    const Outcome second = exchange(again);
    EXPECT_EQ(second.events, 1);
    EXPECT_FALSE(second.newItems);
    EXPECT_FALSE(second.failed);
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(again.NewsCol().Count(), 3);
}

TEST_F(NewsTest, IdsThatAreNoSafeNamesAreSkippedAndNothingIsWrittenOutsideTheNewsFolder) {
    // The list mixes a path, markup, an X9, and an N followed by 65 letters with N1. Only N1 is
    // requested, so every other ID is dropped before any request goes out.
    serve("100\r\n../x\r\nN<script>\r\nN1\r\nX9\r\nN" + QByteArray(65, 'a') + "\r\n",
          {{"N1", kNewsOne}, {"../x", newsItem("../x", "d", "s", "evil")}});
    clsNewsProcess news;
    const Outcome outcome = exchange(news);
    EXPECT_TRUE(outcome.newItems);
    EXPECT_FALSE(outcome.failed);
    EXPECT_EQ(queries(), (QStringList{QStringLiteral("Action=getIDs&SN=C-42%207&PdCode=VLT"),
                                      QStringLiteral("Action=getNews&ID=N1")}));
    // The folder holds only N1.html and the store; the reply offered for "../x" is never fetched.
    EXPECT_EQ(QDir(tree.workingFolder() + QStringLiteral("/News")).entryList(QDir::Files),
              (QStringList{QStringLiteral("N1.html"), QStringLiteral("News.dat")}));
    EXPECT_FALSE(QFile::exists(tree.workingFolder() + QStringLiteral("/x.html")));
    const QString log = QString::fromUtf8(tree.errorLog());
    EXPECT_TRUE(log.contains(QStringLiteral("clsNewsProcess_GetID_Error: invalid news ID skipped: ../x")));
    EXPECT_TRUE(log.contains(QStringLiteral("invalid news ID skipped: N<script>")));

    // An item reply naming an unsafe ID in its comment is refused too.
    server.clearLog();
    now = now.addDays(1);
    // The list names a harmless N2, but its reply's first comment names "../../evil". The item is
    // refused, so the store keeps only N1 and no file appears at the tree's root.
    serve("100\r\nN2\r\n", {{"N2", newsItem("../../evil", "d", "s", "x")}});
    clsNewsProcess second;
    const Outcome refused = exchange(second);
    EXPECT_FALSE(refused.newItems);
    // A refused item does not fail the exchange; newItems simply stays false.
    EXPECT_FALSE(refused.failed);
    EXPECT_EQ(second.NewsCol().Count(), 1);
    EXPECT_FALSE(QFile::exists(tree.root() + QStringLiteral("/evil.html")));
}

TEST_F(NewsTest, RefusedOrBrokenIdListsFailAndLeaveTheStoreAsItWas) {
    // A store from an earlier day.
    serve("100\r\nN1\r\n", {{"N1", kNewsOne}});
    // The first store is dated 1 March, so a failed exchange on 10 March that rewrote the download
    // date would show.
    now = QDateTime(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC);
    clsNewsProcess first;
    ASSERT_TRUE(exchange(first).newItems);
    const QString before = storeText();
    now = QDateTime(QDate(2026, 3, 10), QTime(9, 30), Qt::UTC);

    // Each reply replaces the list route. "line feeds only" shows lines must end in CRLF. "ID
    // listed twice" shows duplicates are matched without regard to case, N2 against n2.
    const struct {
        const char* what;
        Response reply;
    } cases[] = {
        {"HTTP 500", Response::withStatus(500, "100\r\nN2\r\n")},
        {"non-numeric status", Response::ok("OK\r\nN2\r\n")},
        {"refusing status", Response::ok("250\r\nN2\r\n")},
        {"no line break", Response::ok("100")},
        {"line feeds only", Response::ok("100\nN2\nN3\n")},
        {"ID listed twice", Response::ok("100\r\nN2\r\nn2\r\n")},
        {"empty reply", Response::ok("")},
    };
    for (const auto& c : cases) {
        server.route("/admin/msgapi.asp", c.reply);
        server.clearLog();
        clsNewsProcess news;
        const Outcome outcome = exchange(news);
        EXPECT_EQ(outcome.events, 1) << c.what;
        EXPECT_FALSE(outcome.newItems) << c.what;
        EXPECT_TRUE(outcome.failed) << c.what;
        // The single request is the list itself; no item is fetched after a bad list.
        EXPECT_EQ(server.requestCount(), 1) << c.what;
        // News.dat must be byte for byte the text saved before the loop.
        EXPECT_EQ(storeText(), before) << c.what;
        // Still 1 March: a failed list does not move the last download date.
        EXPECT_EQ(vb::DaySerial(news.GetLastDownLoadDate()), vb::DaySerial(vb::DateSerial(2026, 3, 1)))
            << c.what;
    }
    // The duplicate case logs the collection's key error under the GetID prefix.
    EXPECT_TRUE(QString::fromUtf8(tree.errorLog())
                    .contains(QStringLiteral("clsNewsProcess_GetID_Error: This key is already associated")));
}

TEST_F(NewsTest, FailedItemsAreSkippedAndAskedForAgainNextTime) {
    // Replies are keyed by the queried ID. N1's reply has the refusing status 300, n2's reply
    // names N9, and N4's reply lacks the date and subject comments.
    QMap<QString, QByteArray> items{{"N1", "300\r\n<!--N1--><!--d--><!--s-->refused"},
                                    {"n2", newsItem("N9", "d", "Renamed", "<p>9</p>")},
                                    {"S3", newsItem("S3", "d", "Message", "m")},
                                    {"N4", "100\r\n<!-- N4 --> no further comments"}};
    serve("100\r\nN1\r\nn2\r\nS3\r\nN4\r\nN5\r\n", items);
    // Replaces the route set by serve, so that deleteMessage answers "error" instead of "100
    // deleted".
    server.route("GET", "/admin/msgapi.asp", [items](const TestHttpServer::Request& r) {
        const QString query = QString::fromUtf8(r.query);
        if (query.startsWith(QStringLiteral("Action=getIDs")))
            return Response::ok("100\r\nN1\r\nn2\r\nS3\r\nN4\r\nN5\r\n");
        if (query.startsWith(QStringLiteral("Action=deleteMessage")))
            return Response::ok("error");
        const QString id = query.section(QStringLiteral("&ID="), 1);
        return items.contains(id) ? Response::ok(items.value(id)) : Response::withStatus(404);
    });
    clsNewsProcess news;
    const Outcome outcome = exchange(news);
    EXPECT_TRUE(outcome.newItems);
    EXPECT_FALSE(outcome.failed);
    EXPECT_EQ(news.FailedItems(), 3); // N1 refused, N4 without its comments, N5 not found
    // Stored under the ID its reply names; the message stays stored though its delete failed.
    ASSERT_EQ(news.NewsCol().Count(), 2);
    // Items count from 1. The request for n2 is stored as N9, the ID its reply names.
    EXPECT_EQ(news.NewsCol().Item(1)->ID(), QStringLiteral("N9"));
    EXPECT_EQ(news.NewsCol().Item(1)->Subject(), QStringLiteral("Renamed"));
    EXPECT_EQ(news.NewsCol().Item(2)->ID(), QStringLiteral("S3"));
    EXPECT_TRUE(queries().contains(QStringLiteral("Action=getNews&ID=n2")));
    EXPECT_TRUE(queries().contains(QStringLiteral("Action=getNews&ID=N5")));
    EXPECT_TRUE(
        QString::fromUtf8(tree.errorLog())
            .contains(QStringLiteral("clsNews_m_frmRanking_Completed_Error:Delete message failed MsgID=S3")));

    // The next exchange asks again for what was not stored, and for nothing else.
    server.clearLog();
    clsNewsProcess again;
    const Outcome second = exchange(again);
    EXPECT_FALSE(second.newItems);
    // mid(1) drops the list request. n2 is asked for again because nothing is stored under that
    // ID, while N9 and S3 are not requested.
    EXPECT_EQ(queries().mid(1),
              (QStringList{QStringLiteral("Action=getNews&ID=N1"), QStringLiteral("Action=getNews&ID=n2"),
                           QStringLiteral("Action=getNews&ID=N4"), QStringLiteral("Action=getNews&ID=N5")}));
}

TEST_F(NewsTest, ConnectDuringAnExchangeIsRefusedAndNoServerMeansNoRequest) {
    // The list reply is held back 150 ms, so the exchange is still running when Connect is called
    // again.
    server.route("/admin/msgapi.asp", Response::delayed(150, "100\r\n"));
    clsNewsProcess news;
    int events = 0;
    QObject::connect(&news, &clsNewsProcess::Completed, [&](bool, bool) { ++events; });
    EXPECT_TRUE(news.Connect());
    EXPECT_TRUE(news.IsRunning());
    // A second Connect during a running exchange returns false and sends nothing.
    EXPECT_FALSE(news.Connect());
    ASSERT_TRUE(TestHttpServer::waitUntil([&] { return events > 0; }, 5000));
    // Waiting 200 ms more shows that no second Completed event follows.
    TestHttpServer::spin(200);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(server.requestCount(), 1);

    // Empty, blank, ftp and scheme-less settings each end in a failed Completed event without any
    // request.
    for (const char* setting : {"", "   ", "ftp://vendor.example", "vendor.example"}) {
        g_oPreference->setVendorServerURL(QString::fromLatin1(setting));
        server.clearLog();
        clsNewsProcess none;
        const Outcome outcome = exchange(none);
        EXPECT_EQ(outcome.events, 1) << setting;
        EXPECT_TRUE(outcome.failed) << setting;
        EXPECT_EQ(server.requestCount(), 0) << setting;
    }
}

TEST_F(NewsTest, AStoreThatCannotBeWrittenEndsTheExchangeAsFailed) {
    serve("100\r\nN1\r\n", {{"N1", kNewsOne}});
    // A plain file named News stands where the folder belongs, so the store cannot be written.
    tree.writeFile(tree.workingFolder() + QStringLiteral("/News"), "a file where the folder belongs");
    clsNewsProcess news;
    const Outcome outcome = exchange(news);
    EXPECT_EQ(outcome.events, 1);
    EXPECT_FALSE(outcome.newItems);
    EXPECT_TRUE(outcome.failed);
    // Only the list was requested, so the failure comes before any item is fetched.
    EXPECT_EQ(server.requestCount(), 1);
    // The process is no longer running once Completed reports the failure.
    EXPECT_FALSE(news.IsRunning());
    EXPECT_TRUE(QString::fromUtf8(tree.errorLog())
                    .contains(QStringLiteral("clsNews_m_frmRanking_Completed_Error:  ")));
}
