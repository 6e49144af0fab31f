/*
 * Tests the news store's load and save paths and the parsers for the message service's replies.
 * Each store case either writes News/News.dat under the fixture's working folder or lets
 * SaveObject write it. The case then reads the file back through a fresh or reused clsNewsProcess
 * and checks the collection, the last download date and the error log. The newsmsg checks need no
 * store: they call IsValidNewsID, IsAcceptedStatus, ParseIDList and ParseItemReply on literal
 * text.
 */
#include "NewsFixture.h"

#include "news/NewsMessages.h"

namespace {

// Creates the News folder first, so the write also works in a tree that has none yet. The text is
// written byte for byte, so each INI line must carry its own CRLF ending.
void writeStore(TempTree& tree, const QByteArray& text) {
    QDir().mkpath(tree.workingFolder() + QStringLiteral("/News"));
    tree.writeFile(tree.workingFolder() + QStringLiteral("/News/News.dat"), text);
}

// Collects item IDs in collection order; the collection is indexed from 1 to Count(), not from 0.
QStringList ids(const clsNewsProcess& news) {
    QStringList result;
    for (int i = 1; i <= news.NewsCol().Count(); ++i)
        result.append(news.NewsCol().Item(i)->ID());
    return result;
}

} // namespace

TEST_F(NewsTest, LastDownloadDateDefaultsToOneDayAgo) {
    const vb::Date yesterday = vb::Now() - 1;
    clsNewsProcess news;
    EXPECT_DOUBLE_EQ(news.GetLastDownLoadDate(), yesterday);

    // Each stored value is checked twice: GetLastDownLoadDate reads it from the file directly, and
    // LoadObject then puts it into DownLoadDate. "never" and an empty value both fall back to one
    // day ago. 11:59:00 PM must read as 23:59, and a date alone gives midnight.
    const struct {
        const char* stored;
        vb::Date expected;
    } cases[] = {{"never", yesterday},
                 {"", yesterday},
                 {"3/9/2026 11:59:00 PM", vb::DateSerial(2026, 3, 9) + vb::TimeSerial(23, 59, 0)},
                 {"3/10/2026", vb::DateSerial(2026, 3, 10)}};
    // The same object is reused across cases, so each LoadObject must overwrite DownLoadDate and
    // not keep the previous case's value.
    for (const auto& c : cases) {
        writeStore(tree, QByteArray("[LastDownLoad]\r\nLastDownLoadDate=") + c.stored + "\r\n");
        EXPECT_DOUBLE_EQ(news.GetLastDownLoadDate(), c.expected) << c.stored;
        news.LoadObject();
        EXPECT_DOUBLE_EQ(news.DownLoadDate(), c.expected) << c.stored;
    }
}

TEST_F(NewsTest, ItemCountsThatAreNoNumbersLoadNothing) {
    // Zero, empty, non-numeric and negative counts each give an empty collection, even though an
    // entry 1=N1 and its section are present.
    for (const char* count : {"0", "", "abc", "-3"}) {
        writeStore(tree, QByteArray("[IDs]\r\nNumNews=") + count + "\r\n1=N1\r\n[N1]\r\nStatus=0\r\n");
        clsNewsProcess news;
        news.LoadObject();
        EXPECT_EQ(news.NewsCol().Count(), 0) << count;
    }
}

// Of seven entries only N1 and S7 survive. The empty ID, the missing and non-numeric Status, the
// ID with a path in it and the lowercase n1 are each dropped without stopping the rest.
TEST_F(NewsTest, ABadItemIsSkippedAndTheRestLoads) {
    writeStore(tree, "[LastDownLoad]\r\nLastDownLoadDate=3/9/2026 8:00:00 AM\r\n"
                     "[IDs]\r\nNumNews=7\r\n1=N1\r\n2=\r\n3=N3\r\n4=../evil\r\n5=N5\r\n6=n1\r\n7=S7\r\n"
                     "[N1]\r\nDate=not a date\r\nSubject=First\r\nStatus=2\r\n"
                     "[N3]\r\nDate=3/1/2026\r\nSubject=No status\r\n"
                     "[../evil]\r\nStatus=0\r\n"
                     "[N5]\r\nDate=3/5/2026\r\nSubject=Fifth\r\nStatus=x\r\n"
                     "[S7]\r\nDate=3/7/2026\r\nSubject=Message\r\nStatus=1\r\n");
    clsNewsProcess news;
    news.LoadObject();
    EXPECT_EQ(ids(news), (QStringList{QStringLiteral("N1"), QStringLiteral("S7")}));
    // A date that is no date stays the service's text.
    EXPECT_EQ(news.NewsCol().Item(1)->NewsDate(), QStringLiteral("not a date"));
    EXPECT_EQ(news.NewsCol().Item(1)->Subject(), QStringLiteral("First"));
    // N1's stored Status=2 is kept as it is.
    EXPECT_EQ(news.NewsCol().Item(1)->Status(), 2);
    EXPECT_EQ(news.NewsCol().Item(2)->Status(), 1);
    const QString log = QString::fromUtf8(tree.errorLog());
    // The count is exact: four logged errors for the five dropped entries, so logging one more or
    // one fewer fails here.
    EXPECT_EQ(log.count(QStringLiteral("clsNewsProcess_LoadObject_Error: ")), 4) << log.toStdString();
}

// Round trip through SaveObject and a second object's LoadObject. It covers non-ASCII text, a line
// break inside a subject, a free-form date and empty fields.
TEST_F(NewsTest, SavedStoreLoadsBackWithItsStatesAndTexts) {
    clsNewsProcess news;
    news.setDownLoadDate(vb::DateSerial(2026, 3, 9) + vb::TimeSerial(14, 5, 0));
    const struct {
        const char* id;
        const char* date;
        const char* subject;
        int status;
    } items[] = {{"N1", "3/9/2026", "Größer & besser = 100%", 0},
                 {"S2", "9 March", "Two\r\nlines", 1},
                 {"N3", "", "", 2}};
    for (const auto& i : items) {
        auto item = std::make_shared<clsNews>();
        item->setID(QString::fromLatin1(i.id));
        item->setNewsDate(QString::fromUtf8(i.date));
        item->setSubject(QString::fromUtf8(i.subject));
        item->setStatus(i.status);
        // Add takes the ID as the key, and the loaded order follows the order of Add, as the ID
        // check below shows.
        news.NewsCol().Add(item, item->ID());
    }
    ASSERT_TRUE(news.SaveObject());
    // The 14:05 download time is written in 12-hour form with seconds, as 2:05:00 PM.
    EXPECT_TRUE(storeText().contains(QStringLiteral("LastDownLoadDate=3/9/2026 2:05:00 PM\r\n")));

    clsNewsProcess loaded;
    loaded.LoadObject();
    EXPECT_DOUBLE_EQ(loaded.DownLoadDate(), news.DownLoadDate());
    ASSERT_EQ(ids(loaded), (QStringList{QStringLiteral("N1"), QStringLiteral("S2"), QStringLiteral("N3")}));
    EXPECT_EQ(loaded.NewsCol().Item(1)->Subject(), QString::fromUtf8("Größer & besser = 100%"));
    // A CR LF pair in a subject comes back as two spaces, one per character, so a saved subject
    // never breaks its INI line.
    EXPECT_EQ(loaded.NewsCol().Item(2)->Subject(), QStringLiteral("Two  lines"));
    EXPECT_EQ(loaded.NewsCol().Item(2)->NewsDate(), QStringLiteral("9 March"));
    EXPECT_EQ(loaded.NewsCol().Item(2)->Status(), 1);
    EXPECT_EQ(loaded.NewsCol().Item(3)->Status(), 2);
}

// Quote-bearing subjects and dates must come back exactly, including a lone quote, an empty pair
// and leading and trailing spaces.
TEST_F(NewsTest, SubjectsInQuotesKeepThemAndOlderFilesStillRead) {
    const char* subjects[] = {"\"Breaking\"", "'Quoted'", "\"a\" and \"b\"", "\"",
                              "\"\"",         " padded ", "say \"hi\"",      "\"half"};
    clsNewsProcess news;
    int n = 0;
    for (const char* subject : subjects) {
        auto item = std::make_shared<clsNews>();
        item->setID(QStringLiteral("N%1").arg(++n));
        item->setSubject(QString::fromUtf8(subject));
        item->setNewsDate(QString::fromUtf8(subject));
        item->setStatus(0);
        news.NewsCol().Add(item, item->ID());
    }
    ASSERT_TRUE(news.SaveObject());
    clsNewsProcess loaded;
    loaded.LoadObject();
    // Exactly n items must load, none lost to the quotes.
    ASSERT_EQ(loaded.NewsCol().Count(), n);
    for (int i = 1; i <= n; ++i) {
        EXPECT_EQ(loaded.NewsCol().Item(i)->Subject(), QString::fromUtf8(subjects[i - 1]));
        EXPECT_EQ(loaded.NewsCol().Item(i)->NewsDate(), QString::fromUtf8(subjects[i - 1]));
    }

    // A file of an earlier version, whose quotes were taken off on reading, reads as before.
    writeStore(tree, "[IDs]\r\nNumNews=2\r\n1=N1\r\n2=N2\r\n[N1]\r\nSubject=\"Breaking\"\r\nStatus=0\r\n"
                     "[N2]\r\nSubject=Plain \"words\"\r\nStatus=2\r\n");
    // Reloading the same object replaces its items: the count is 2 afterwards, not n plus 2.
    loaded.LoadObject();
    ASSERT_EQ(loaded.NewsCol().Count(), 2);
    // Only quotes that wrap the whole value are removed; the inner ones in Plain "words" stay.
    EXPECT_EQ(loaded.NewsCol().Item(1)->Subject(), QStringLiteral("Breaking"));
    EXPECT_EQ(loaded.NewsCol().Item(2)->Subject(), QStringLiteral("Plain \"words\""));
}

TEST_F(NewsTest, MessageServiceRepliesAreReadByTheirRules) {
    // Accepted IDs start with N or S in either case, followed by letters, digits, underscores or
    // hyphens. The last case shows that 65 characters in all are accepted.
    for (const char* id : {"N1", "s_2", "n-ABC",
                           "S"
                           "0123456789012345678901234567890123456789012345678901234567890123"})
        EXPECT_TRUE(newsmsg::IsValidNewsID(QString::fromLatin1(id))) << id;
    // Rejected are an empty ID, a lone prefix, another first letter, path and markup characters, a
    // space, a dot and a non-ASCII letter. So is a 66-character ID, one past the longest accepted.
    for (const char* id : {"", "N", "X1", "../x", "N<script>", "N 1", "N1.html", "Ñ1",
                           "N01234567890123456789012345678901234567890123456789012345678901234"})
        EXPECT_FALSE(newsmsg::IsValidNewsID(QString::fromUtf8(id))) << id;

    // The status line is trimmed before it is judged. These cases put the cut between 199,
    // accepted, and 200, refused, and a number written with an exponent is refused.
    const struct {
        const char* line;
        bool accepted;
    } statuses[] = {{"100", true},  {" 199 ", true}, {"0", true}, {"200", false},
                    {"250", false}, {"OK", false},   {"", false}, {"1e2", false}};
    for (const auto& s : statuses)
        EXPECT_EQ(newsmsg::IsAcceptedStatus(QString::fromLatin1(s.line)), s.accepted) << s.line;

    // The first line is the status. The blank line is skipped, " S2 " is trimmed to S2, and "bad
    // id" is set apart in rejected instead of failing the whole list.
    const auto list = newsmsg::ParseIDList(QStringLiteral("100\r\nN1\r\n\r\n S2 \r\nbad id\r\n"));
    EXPECT_TRUE(list.ok);
    EXPECT_EQ(list.ids, (QStringList{QStringLiteral("N1"), QStringLiteral("S2")}));
    EXPECT_EQ(list.rejected, QStringList{QStringLiteral("bad id")});

    // An item reply is the status line, then three HTML comments holding ID, date and subject,
    // each trimmed, then the page content.
    const auto reply = newsmsg::ParseItemReply(
        QStringLiteral("100\r\n<!-- N1 -->\r\n<!--  3/9/2026 -->\r\n<!--Hello-->\r\n<p>a --> b</p>\r\n"));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->id, QStringLiteral("N1"));
    EXPECT_EQ(reply->date, QStringLiteral("3/9/2026"));
    EXPECT_EQ(reply->subject, QStringLiteral("Hello"));
    // The content is everything after the third comment's closing marker, its CRLFs included; a
    // later --> inside the page is not taken as a marker.
    EXPECT_EQ(reply->content, QStringLiteral("\r\n<p>a --> b</p>\r\n"));
    // Two comments are too few for an item.
    EXPECT_FALSE(newsmsg::ParseItemReply(QStringLiteral("100\r\n<!--N1--><!--d-->")).has_value());
    // A status of 300 refuses the reply even though all three comments are present.
    EXPECT_FALSE(newsmsg::ParseItemReply(QStringLiteral("300\r\n<!--N1--><!--d--><!--s-->x")).has_value());
}
