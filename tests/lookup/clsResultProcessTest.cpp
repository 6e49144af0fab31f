/*
 * Exercises the per-keyword lookup item through LookupFixture. SetUp writes a set of engine
 * definitions, and makeItem builds an item for one engine and keyword. Each test feeds result
 * pages to GetResult and PrepareNextPage, then checks the item's query URL, positions, page
 * numbers and counts, along with the shared rankings collection, the error log and the list and
 * report files in the fixture's tree. Pages are built with the fixture's resultPage and others
 * helpers. The second fixture, EntryMarkers, builds one engine per pair of entry markers and
 * checks that every parse finishes.
 */
#include "LookupFixture.h"
#include "platform/vb/VbError.h"

#include <QFile>
#include <chrono>
#include <cstdlib>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Fixture with nine engine sections. Several append the shared markers() lines after their own
// keys, so a key written in the section itself comes before the shared one.
class ResultProcess : public LookupFixture {
protected:
    void SetUp() override {
        // Each section is CRLF-separated key=value text. The second and third sections carry no
        // markers and serve here only for query URLs. The two sections built from ownEntryEnd()
        // carry their own result and entry markers. The last section adds three fallback next-page
        // markers and a link marker for the pager test.
        setUpLookup(
            {"EngA", "Baidu(cn)", "Sohu(cn)", "Espotting", "anzwers", "Sprinks", "Plain", "LookSmart",
             "Pager"},
            QStringLiteral("[EngA]\r\nEngineKey=search.test\r\nEngineURL=http://search.test\r\n"
                           "QueryKeyword1=/a?q=<keyword>&n=10\r\nSubmitMethod=Get\r\nWeight=10\r\n") +
                markers() +
                QStringLiteral(
                    "\r\n[Baidu(cn)]\r\nEngineKey=cn.test\r\nEngineURL=http://cn.test/s?ie=UTF-8&wd=\r\n"
                    "SubmitMethod=Get\r\n"
                    "\r\n[Sohu(cn)]\r\nEngineKey=sohu.test\r\nEngineURL=http://sohu.test/s?w=\r\n"
                    "SubmitMethod=Get\r\n"
                    "\r\n[Espotting]\r\nEngineKey=esp.test\r\nEngineURL=http://esp.test/search\r\n"
                    "SubmitMethod=Post\r\nPostString=k=<KEYWORD>\r\nNextPage1=&page=[PageNo]\r\n") +
                markers() + // its own NextPage1 comes first and wins
                QStringLiteral(
                    "\r\n[anzwers]\r\nEngineKey=anzwers.test\r\nEngineURL=http://anzwers.test/s?q=\r\n"
                    "SubmitMethod=Get\r\n") +
                markers() +
                // The entry's end marker is the end of its URL: only "Sprinks" puts it back.
                QStringLiteral("\r\n[Sprinks]\r\n") + ownEntryEnd() + QStringLiteral("\r\n[Plain]\r\n") +
                ownEntryEnd() +
                QStringLiteral(
                    "\r\n[LookSmart]\r\nEngineKey=looksmart.test\r\nEngineURL=http://looksmart.test/"
                    "\r\nSubmitMethod=Get\r\n") +
                markers() +
                QStringLiteral("\r\n[Pager]\r\nEngineKey=pager.test\r\nEngineURL=http://pager.test/s?q=\r\n"
                               "SubmitMethod=Get\r\nNextPage2=>More<\r\nNextPage3=>Forward<\r\n"
                               "NextPage4=data-url=\r\n") +
                markers());
    }

    // Shared definition for the two sections that bring their own markers. Results sit between <ol
    // class=r> and </ol>, and entries start at <li> and end at .html</cite>, so the end marker
    // overlaps the tail of an entry's URL; the engine-specific test checks which section keeps
    // that tail.
    static QString ownEntryEnd() {
        return QStringLiteral(
            "EngineKey=sprinks.test\r\nEngineURL=http://sprinks.test/s?q=\r\nSubmitMethod=Get\r\n"
            "ResultStartString=<ol class=r>\r\nResultEndString=</ol>\r\nSectionstart=<li>\r\n"
            "SectionEnd=.html</cite>\r\nbeginTitle=<b>\r\nendTitle=</b>\r\nbeginURL=<cite>\r\n"
            "endURL=</cite>\r\n");
    }

    // Reads the list file that a lookup of this engine and keyword writes under the working
    // folder's Results tree, decoded as UTF-8; each line is url#|#title#|#page.
    QString listFile(const QString& engine, const QString& keyword) const {
        return QString::fromUtf8(
            tree.readFile(g_sWorkingFolder + "/Results/" + engine + "/" + keyword + ".dat"));
    }

    // Parses one page as the item's current page and returns the positions gathered so far, so
    // repeated calls show positions accumulating across pages.
    QString parse(const std::shared_ptr<clsResultProcess>& item, const QByteArray& page) {
        item->GetResult(QString::fromUtf8(page));
        return item->Position();
    }
};

// Checks how the keyword is escaped in the GET query: spaces become +, and reserved characters and
// each UTF-8 byte of a non-ASCII character become uppercase %XX.
TEST_F(ResultProcess, QueryUrlEncodesTheKeywordAsTheEngineAsks) {
    // The second engine also escapes - as %2D, and the third escapes every character, so ab gives
    // %61%62. In the first case the bracketed word is dropped, while in the second it is escaped.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"EngA", "seo tools (seo)", "http://search.test/a?q=seo+tools+&n=10"},
        {"EngA", "shoes (red)", "http://search.test/a?q=shoes+%28red%29&n=10"},
        {"EngA", "caf\xc3\xa9 & co", "http://search.test/a?q=caf%C3%A9+%26+co&n=10"},
        {"Baidu(cn)", "a-b \xc3\xa9", "http://cn.test/s?ie=UTF-8&wd=a%2Db+%C3%A9"},
        {"Sohu(cn)", "ab", "http://sohu.test/s?w=%61%62"},
    };
    for (const auto& [engine, keyword, url] : cases) {
        const auto item = makeItem(QString::fromUtf8(engine), QString::fromUtf8(keyword));
        ASSERT_TRUE(item);
        EXPECT_EQ(item->URL(), QString::fromUtf8(url)) << keyword;
        EXPECT_EQ(item->SubmitMethod(), "Get");
        EXPECT_EQ(item->Links(), 20);
    }
    // A POST engine fills <KEYWORD> in its PostString with the +-encoded keyword instead of
    // placing it in the URL.
    const auto post = makeItem("Espotting", "red shoes");
    EXPECT_EQ(post->SubmitMethod(), "Post");
    EXPECT_EQ(post->PostData(), "k=red+shoes");
}

TEST_F(ResultProcess, UnknownEngineIsLoggedAndHasNoRequest) {
    // No section is named Nowhere, so the item cannot build a URL and logs a SetVariable error
    // instead.
    const auto item = makeItem("Nowhere", "x");
    ASSERT_TRUE(item); // still queued: the run marks it failed when nothing can be sent
    EXPECT_EQ(item->URL(), "");
    EXPECT_TRUE(tree.errorLog().contains("clsResultProcess_SetVariable error:  "));
}

// getNextURL finds the next-page marker after the result block and resolves its href against the
// URL set with setURL. The &amp; entity is decoded, a default port 80 is dropped and any other
// port stays; a javascript: link, or a page without the marker, gives an empty string.
TEST_F(ResultProcess, NextPageLinkIsResolvedAgainstTheCurrentUrl) {
    const auto item = makeItem("EngA", "x");
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"http://search.test/a?q=x", "<a href='/search?p=2&amp;n=10' class=x>Next</a>",
         "http://search.test/search?p=2&n=10"},
        {"http://search.test/dir/a?q=x", "<a href=page2.html>Next</a>", "http://search.test/dir/page2.html"},
        {"https://search.test/a?q=x", "<a href=\"/a?p=2\">Next</a>", "https://search.test/a?p=2"},
        {"http://search.test/a?q=x", "<a href=\"https://secure.test/s?p=2\">Next</a>",
         "https://secure.test/s?p=2"},
        {"http://search.test/a", "<a href=\"http://search.test:80/s?p=2\">Next</a>",
         "http://search.test/s?p=2"},
        {"http://search.test/a", "<a href=\"http://search.test:8080/s?p=2\">Next</a>",
         "http://search.test:8080/s?p=2"},
        {"http://search.test/a", "<a href=\"javascript:next()\">Next</a>", ""},
        {"http://search.test/a", "<a href=\"/s?p=2\">More</a>", ""}, // no next-page marker
    };
    // The URL is reset for each case so every link resolves against a known page.
    for (const auto& [current, link, expected] : cases) {
        item->setURL(QString::fromUtf8(current));
        // The empty <ol class=r></ol> in front gives the parser a result block, so the link is
        // searched for after it.
        EXPECT_EQ(item->getNextURL(QStringLiteral("<ol class=r></ol>") + QString::fromUtf8(link)),
                  QString::fromUtf8(expected))
            << link;
    }
}

// Trace: the first page holds 5 entries, so LinksCount is 5 and the page=2 link is followed.
TEST_F(ResultProcess, PagingStopsWhenAPageAddsNothingOrLinksToItself) {
    const auto item = makeItem("EngA", "x");
    const QString firstUrl = item->URL();
    const QString page = QString::fromUtf8(resultPage("10", others(1, 5), "/a?q=x&amp;page=2"));
    item->GetResult(page);
    EXPECT_EQ(item->LinksCount(), 5);
    ASSERT_TRUE(item->PrepareNextPage(page));
    EXPECT_EQ(item->URL(), "http://search.test/a?q=x&page=2");
    // LastLinksCount records the 5 links held when paging moved on.
    EXPECT_EQ(item->LastLinksCount(), 5);
    // The next page added nothing: no further page, even below Links.
    item->GetResult(QString::fromUtf8(resultPage("10", {}, "/a?q=x&amp;page=3")));
    // The second page left LinksCount at 5, so paging stops even though 5 is below the item's 20
    // links. The first page is passed again to show that the refusal holds even when the page
    // carries a next link.
    EXPECT_FALSE(item->PrepareNextPage(page));
    // A page linking to itself ends the item.
    const auto self = makeItem("EngA", "y");
    const QString selfPage = QString::fromUtf8(resultPage("10", others(1, 5), "/a?q=y&amp;n=10"));
    self->GetResult(selfPage);
    EXPECT_FALSE(self->PrepareNextPage(selfPage));
    // Confirms that the first item started from a built query URL, so the URL checked above came
    // from paging.
    EXPECT_NE(firstUrl, "");
}

// An engine with a [PageNo] next-page template rebuilds each later URL from the first URL, a fixed
// query naming the keyword, and the page number, so the page text passed in can be empty; the
// submit method also turns into GET.
TEST_F(ResultProcess, PageNumberEnginesBuildEveryPageFromTheFirstUrl) {
    const auto item = makeItem("Espotting", "red shoes");
    const QString first = item->URL();
    for (int page = 2; page <= 3; ++page) {
        // others(page * 10, 5) gives different entries on each page, so every page adds links and
        // paging continues.
        item->GetResult(QString::fromUtf8(resultPage("10", others(page * 10, 5), "")));
        ASSERT_TRUE(item->PrepareNextPage(QString()));
        EXPECT_EQ(item->URL(), first + QStringLiteral("?affiliateid=1&keyword=red+shoes&page=%1").arg(page));
        EXPECT_EQ(item->SubmitMethod(), "GET");
    }
}

// Trace: 5 entries are read, so the next URL asks for result index b=6, whatever index the page's
// own link carries (200 here).
TEST_F(ResultProcess, AnzwersAsksForTheNextResultIndex) {
    const auto item = makeItem("anzwers", "x");
    const QString page = QString::fromUtf8(resultPage("10", others(1, 5), "/s?q=x&amp;b=200"));
    item->GetResult(page);
    ASSERT_TRUE(item->PrepareNextPage(page));
    EXPECT_EQ(item->URL(), "http://anzwers.test/s?q=x&b=6");
}

// Three entries are dropped before positions are counted: one with an empty title, one whose URL
// contains the engine key search.test, and one whose host has no dot. The kept entry is therefore
// position 1.
TEST_F(ResultProcess, EntriesAreSkippedByTitleEngineKeyAndDot) {
    const auto item = makeItem("EngA", "x");
    parse(item, resultPage("1,000",
                           {{"", "http://www.own.com/no-title"},
                            {"Engine", "http://search.test/www.own.com"},
                            {"No dot", "localhost/own"},
                            {"Own", "www.own.com/a"}},
                           ""));
    EXPECT_EQ(item->LinksCount(), 1);
    EXPECT_EQ(item->Position(), "1");
    // A ranking key is the engine name, the keyword and the URL without its scheme, joined with
    // nothing between them.
    ASSERT_TRUE(rankings->Contains("EngAxwww.own.com/a"));
    EXPECT_EQ(rankings->Item("EngAxwww.own.com/a")->URL(), "http://www.own.com/a"); // scheme added
    // The thousands separators in 1,000 are dropped from the stored count.
    EXPECT_EQ(item->Count(), "1000");
}

// Trace: page 1 puts the own site at 3 after two others, and page 2 has six others and then the
// site, at 5 + 6 + 1 = 12. With TopPosOnly only the first position and its page are kept.
TEST_F(ResultProcess, TopPosOnlyKeepsTheFirstMatch) {
    for (const bool topOnly : {true, false}) {
        project->setTopPosOnly(topOnly);
        const auto item = makeItem("EngA", topOnly ? "top" : "all");
        parse(item,
              resultPage("10", others(1, 2) + QList<Entry>{{"Own", "http://www.own.com/1"}} + others(4, 2),
                         ""));
        parse(item, resultPage("10", others(6, 6) + QList<Entry>{{"Own", "http://www.own.com/2"}}, ""));
        EXPECT_EQ(item->Position(), topOnly ? "3" : "3;12");
        EXPECT_EQ(item->PageNOs(), topOnly ? "1" : "1;2");
        // The rankings collection is shared by both loop passes, so the second pass sees its own 2
        // rankings on top of the first pass's 2.
        EXPECT_EQ(rankings->Count(), topOnly ? 2 : 4); // every match is still a ranking
    }
}

// addSite adds a second project site that also matches own.com, so one entry yields two rankings.
// The second gets (1) appended to both its key and its URL, while the item records position 1 only
// once.
TEST_F(ResultProcess, TwoProjectSitesMatchingOneEntryGiveASuffixedSecondRanking) {
    addSite(QStringLiteral("own.com"), 1);
    const auto item = makeItem("EngA", "x");
    parse(item, resultPage("10", {{"Own", "http://www.own.com/p"}}, ""));
    ASSERT_EQ(rankings->Count(), 2);
    EXPECT_EQ(rankings->KeyAt(1), "EngAxwww.own.com/p");
    EXPECT_EQ(rankings->KeyAt(2), "EngAxwww.own.com/p(1)");
    EXPECT_EQ(rankings->Item(2)->URL(), "http://www.own.com/p(1)");
    EXPECT_EQ(item->Position(), "1");
}

// Trace: 59 others followed by the own site put it at position 60 on page 1, and the count
// 1,000,000,000 becomes 1e9 once the commas are dropped.
TEST_F(ResultProcess, ScoreUsesPositionAndEngineWeights) {
    project->setLinksNum(100);
    // Sets the table weight of position 50 to 49; the expected score below depends on it.
    g_oPreference->PosWeight().Item(50)->setValue(QStringLiteral("49"));
    const auto item = makeItem("EngA", "x");
    parse(item,
          resultPage("1,000,000,000", others(1, 59) + QList<Entry>{{"Own", "http://www.own.com/"}}, ""));
    ASSERT_TRUE(rankings->Contains("EngAxwww.own.com"));
    const auto result = rankings->Item("EngAxwww.own.com")->RankingResults()->Item(1);
    EXPECT_EQ(result->CurPos(), 60);
    EXPECT_EQ(result->Page(), 1);
    EXPECT_EQ(result->Count(), 1e9);
    // The lookup date is a fixed day, and the result's key in RankingResults is that day written
    // month/day/year.
    EXPECT_EQ(result->LookUpDate(), vb::DateSerial(2025, 1, 1));
    EXPECT_EQ(rankings->Item("EngAxwww.own.com")->RankingResults()->KeyAt(1), "1/1/2025");
    // Beyond the table: the weight of position 50 plus 1 (1000 * 50 * 10 / 10000).
    EXPECT_EQ(result->Score(), 50);
}

// With the engine's stored weight removed, scoring falls back to a default weight; 11 is the score
// expected from that default with a count of 1,230,000.
TEST_F(ResultProcess, EngineWithoutStoredWeightScoresWithItsDefault) {
    g_oPreference->EngineWeight().Remove(QStringLiteral("EngA"));
    const auto item = makeItem("EngA", "x");
    parse(item, resultPage("1,230,000", {{"Own", "http://www.own.com/"}}, ""));
    ASSERT_TRUE(rankings->Contains("EngAxwww.own.com"));
    EXPECT_EQ(rankings->Item("EngAxwww.own.com")->RankingResults()->Item(1)->Score(), 11);
}

// ShowNoPosKW asks for a row when a keyword never finds the site. Trace for the first item: page 1
// has 5 others, and page 2 has 2 more and then the site at 8, so Finish leaves only the real
// ranking.
TEST_F(ResultProcess, NoPositionRowOnlyWhenTheItemEndsWithoutOne) {
    project->setShowNoPosKW(true);
    project->setLinksNum(10);
    // Found on the second page only: the first page must not leave a "not found" row behind.
    const auto found = makeItem("EngA", "later");
    parse(found, resultPage("500", others(1, 5), ""));
    parse(found, resultPage("500", others(6, 2) + QList<Entry>{{"Own", "http://www.own.com/x"}}, ""));
    found->Finish(true);
    EXPECT_EQ(rankings->Count(), 1);
    EXPECT_FALSE(rankings->Contains("EngAlaterwww.own.com"));

    // A keyword that never matched gets a row with the bare site as URL, position 0 and the count
    // from its last page.
    const auto missing = makeItem("EngA", "never");
    parse(missing, resultPage("1,500", others(1, 5), ""));
    missing->Finish(true);
    ASSERT_TRUE(rankings->Contains("EngAneverwww.own.com"));
    const auto& row = rankings->Item("EngAneverwww.own.com");
    EXPECT_EQ(row->URL(), "www.own.com");
    EXPECT_EQ(row->RankingResults()->Item(1)->CurPos(), 0);
    EXPECT_EQ(row->RankingResults()->Item(1)->Count(), 1500);
    EXPECT_EQ(missing->Status(), "Completed");

    // Finish(false) marks the item Failed and adds no row, even with ShowNoPosKW on.
    const auto failed = makeItem("EngA", "failed");
    failed->Finish(false);
    EXPECT_EQ(failed->Status(), "Failed");
    EXPECT_FALSE(rankings->Contains("EngAfailedwww.own.com"));
}

// A DontSaveResultData value of 1 keeps the raw result page from being written, yet the summary
// still links to where that page would be. Looking up the same keyword twice leaves one list line
// and one repeater section, so each lookup rewrites its files rather than appending to them.
TEST_F(ResultProcess, ResultFilesAreRewrittenByANewLookupAndRawPagesCanBeSwitchedOff) {
    project->setDontSaveResultData(1);
    const int day = vb::DaySerial(vb::Today());
    // Report files are named keyword plus day serial, with _pN added for raw page N.
    const QString reports = project->GetPath() + "/reports/EngA/";
    const QString list = g_sWorkingFolder + "/Results/EngA/k.dat";
    for (int run = 0; run < 2; ++run) {
        const auto item = makeItem("EngA", "k");
        parse(item, resultPage("10", {{"One", "http://one.org/"}}, ""));
    }
    EXPECT_EQ(tree.readFile(list), "http://one.org/#|#One#|#1\r\n");
    const QByteArray summary = tree.readFile(reports + QStringLiteral("k%1.html").arg(day));
    EXPECT_EQ(summary.count("<!-- Begin Repeater Section -->"), 1);
    EXPECT_TRUE(
        summary.contains(QStringLiteral("<a href=\"%1k%2_p1.html\">").arg(reports).arg(day).toUtf8()));
    EXPECT_FALSE(QFile::exists(reports + QStringLiteral("k%1_p1.html").arg(day)));

    // With the switch cleared, the raw page file is written and starts with <html>.
    project->setDontSaveResultData(0);
    const auto item = makeItem("EngA", "k");
    parse(item, resultPage("10", {{"One", "http://one.org/"}}, ""));
    EXPECT_TRUE(tree.readFile(reports + QStringLiteral("k%1_p1.html").arg(day)).startsWith("<html>"));
}

// The lookup reads its pages beside the transport; the item must end exactly as when it reads
// them itself: rankings and scores, positions, count, next page and result files.
TEST_F(ResultProcess, APageReadBesideTheTransportEndsTheItemAsReadingItHere) {
    // Page 1 mixes matches with entries that are skipped (empty title, engine-key URL, dotless
    // URL) and a rival entry. Page 2 adds an own URL with &amp; in both title and query, so entity
    // handling is compared across the two paths.
    const QList<QByteArray> pages = {
        resultPage("1,500",
                   others(1, 2) + QList<Entry>{{"Own", "http://www.own.com/a"},
                                               {"", "http://x.org/"},
                                               {"Rival", "http://rival.com/"},
                                               {"Key", "http://search.test/"},
                                               {"Dotless", "nodot"},
                                               {"Own again", "http://www.own.com/b"}},
                   "/a?q=k&amp;page=2"),
        resultPage("1,500", others(9, 3) + QList<Entry>{{"Own &amp; co", "www.own.com/c?x=1&amp;y=2"}},
                   "/a?q=k&amp;page=3"),
    };
    // Everything the item leaves behind that the two reading paths must agree on.
    struct Outcome {
        QStringList rankings;
        QString position, pageNOs, count, url, list, summary;
        long linksCount = 0;
    };
    const int day = vb::DaySerial(vb::Today());
    const QString summaryPath = project->GetPath() + QStringLiteral("/reports/EngA/k%1.html").arg(day);
    // Runs both pages through a fresh item and fresh rankings. When beside is true, the pages go
    // through ReplyWork; otherwise the item parses the text itself.
    auto run = [&](bool beside) {
        rankings = std::make_shared<RankingCollection>();
        const auto item = makeItem("EngA", "k");
        for (const QByteArray& bytes : pages) {
            const QString text = QString::fromUtf8(bytes);
            if (beside) {
                // ReplyWork returns a callable that takes the raw bytes, the decoded text and the
                // HTTP status, and parses the page apart from the item.
                const HttpControl::ReplyWork work = item->ReplyWork();
                EXPECT_TRUE(work);
                // A 503 status yields no parsed page, so an error page never reaches GetResult.
                EXPECT_EQ(work(bytes, text, 503), nullptr) << "an error page is not read as results";
                std::shared_ptr<ParsedResultPage> parsed;
                // The callable runs on its own thread and is joined before its result is used,
                // which shows it works away from the test's thread.
                std::thread([&] {
                    parsed = std::dynamic_pointer_cast<ParsedResultPage>(work(bytes, text, 200));
                }).join();
                EXPECT_TRUE(parsed);
                // The parsed page stands in for the text that GetResult and PrepareNextPage take
                // in the other branch.
                item->GetResult(*parsed);
                item->PrepareNextPage(*parsed);
            } else {
                item->GetResult(text);
                item->PrepareNextPage(text);
            }
        }
        Outcome outcome{{},
                        item->Position(),
                        item->PageNOs(),
                        item->Count(),
                        item->URL(),
                        listFile("EngA", "k"),
                        QString::fromUtf8(tree.readFile(summaryPath)),
                        item->LinksCount()};
        // Each ranking result is flattened to URL, position, page and score, so the two runs
        // compare as plain string lists.
        for (const auto& ranking : *rankings)
            for (const auto& result : *ranking->RankingResults())
                outcome.rankings << QStringLiteral("%1 %2 %3 %4")
                                        .arg(ranking->URL())
                                        .arg(result->CurPos())
                                        .arg(result->Page())
                                        .arg(result->Score());
        return outcome;
    };
    const Outcome here = run(false);
    const Outcome beside = run(true);
    EXPECT_EQ(here.rankings.size(), 4) << here.rankings.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(beside.rankings, here.rankings);
    EXPECT_EQ(beside.position, here.position);
    EXPECT_EQ(beside.pageNOs, here.pageNOs);
    EXPECT_EQ(beside.count, here.count);
    EXPECT_EQ(beside.linksCount, here.linksCount);
    // After both pages the item points at page 3, the link read from page 2.
    EXPECT_EQ(beside.url, "http://search.test/a?q=k&page=3");
    EXPECT_EQ(beside.url, here.url);
    EXPECT_EQ(beside.list, here.list);
    EXPECT_EQ(beside.summary, here.summary);
    EXPECT_TRUE(here.summary.contains(QStringLiteral("Matched URL: http://rival.com/")));
}

// A match that cannot be recorded ends the page: its files keep the entries up to that one.
TEST_F(ResultProcess, AMatchErrorEndsThePageFilesAtThatEntry) {
    const auto item = makeItem("EngA", "k");
    const QByteArray bytes =
        resultPage("10", others(1, 2) + QList<Entry>{{"Own", "http://www.own.com/"}} + others(4, 2), "");
    // Clearing the global preferences makes the own match at position 3 fail when it is recorded.
    g_oPreference.reset();
    const auto parsed =
        std::dynamic_pointer_cast<ParsedResultPage>(item->ReplyWork()(bytes, QString::fromUtf8(bytes), 200));
    ASSERT_TRUE(parsed);
    item->GetResult(*parsed);
    // The list file keeps both others and the failing entry itself. The summary stops before that
    // entry: it has no Own row, nothing after it, and no closing </ol>.
    EXPECT_EQ(listFile("EngA", "k"),
              "http://other.org/1#|#Other 1#|#1\r\nhttp://other.org/2#|#Other 2#|#1\r\n"
              "http://www.own.com/#|#Own#|#1\r\n");
    const QString summary = QString::fromUtf8(tree.readFile(
        project->GetPath() + QStringLiteral("/reports/EngA/k%1.html").arg(vb::DaySerial(vb::Today()))));
    EXPECT_TRUE(summary.contains(QStringLiteral("Other 2")));
    EXPECT_FALSE(summary.contains(QStringLiteral(">Own<")));
    EXPECT_FALSE(summary.contains(QStringLiteral("Other 4")));
    EXPECT_FALSE(summary.contains(QStringLiteral("</ol>")));
}

// A page read for another request of the item (an earlier page) is read again with the item's
// values as they are now.
TEST_F(ResultProcess, APageReadForAnotherRequestIsReadAgain) {
    // This page is parsed through ReplyWork before the item has read anything, and then a 5-entry
    // page is read directly. Handing in the earlier parse afterwards reads it again as page 2,
    // where the site is third: 5 + 3 = 8.
    const auto item = makeItem("EngA", "k");
    const QByteArray bytes =
        resultPage("10", others(1, 2) + QList<Entry>{{"Own", "http://www.own.com/"}}, "");
    const auto stale =
        std::dynamic_pointer_cast<ParsedResultPage>(item->ReplyWork()(bytes, QString::fromUtf8(bytes), 200));
    ASSERT_TRUE(stale);
    item->GetResult(QString::fromUtf8(resultPage("10", others(1, 5), "")));
    item->GetResult(*stale);
    EXPECT_EQ(item->Position(), "8");
    EXPECT_EQ(item->PageNOs(), "2");
    EXPECT_EQ(item->CurrentPages(), 2);
}

// A plain file written where the Results folder should be makes the list file path fail. The log
// names that step, while the rankings and positions are still recorded.
TEST_F(ResultProcess, FileErrorsAreLoggedWithTheStepAndKeepTheRankings) {
    tree.writeFile(g_sWorkingFolder + "/Results", "not a folder");
    const auto item = makeItem("EngA", "k");
    parse(item, resultPage("10", {{"Own", "http://www.own.com/"}}, ""));
    EXPECT_TRUE(
        tree.errorLog().contains("clsRanking_GetResult: Engine Name/Keyword = EngA/k, Error= Path not found, "
                                 "Getresults start ...get file path"));
    EXPECT_TRUE(rankings->Contains("EngAkwww.own.com"));
    EXPECT_EQ(item->Position(), "1");
}

// An error while a match is recorded names the match in the log line and ends the page's parse.
TEST_F(ResultProcess, MatchErrorsAreLoggedWithThePositionAndPage) {
    // With preferences cleared, the own match at position 3 on page 1 raises an error whose log
    // line carries CurPos and m_sPageNOs. The position string still gets 3, but no ranking is
    // added.
    const auto item = makeItem("EngA", "k");
    g_oPreference.reset();
    parse(item,
          resultPage("10", others(1, 2) + QList<Entry>{{"Own", "http://www.own.com/"}} + others(4, 2), ""));
    EXPECT_TRUE(tree.errorLog().contains("clsRanking_GetResult: Engine Name/Keyword = EngA/k, Error= Object "
                                         "variable or With block variable not "
                                         "set, Getresults start ...oRankingResult CurPos=3, m_sPageNOs=1"))
        << tree.errorLog().toStdString();
    EXPECT_EQ(item->Position(), "3");
    EXPECT_EQ(rankings->Count(), 0);
}

// Minimal keyword row for GetResultKEI, which uses only Search() and setKEI(). kei starts at -1 so
// that a row left untouched is visible.
struct KeywordRow {
    long search = 0;
    double kei = -1;
    long Search() const { return search; }
    void setKEI(double value) { kei = value; }
};

// Trace: search 300 and count 7,000 give 300 * 300 / 7000 = 12.857142..., and the exact check
// against 12.8571 shows the value is kept to four decimals.
TEST_F(ResultProcess, ResultKEIIsSearchSquaredOverCount) {
    vb::Collection<std::shared_ptr<KeywordRow>> rows;
    rows.Add(std::make_shared<KeywordRow>(KeywordRow{300}), "k");
    const auto item = makeItem("EngA", "k");
    item->GetResultKEI(QString::fromUtf8(resultPage("7,000", {}, "")), rows);
    // Unlike GetResult, this keeps the count as written, separators included.
    EXPECT_EQ(item->Count(), "7,000");
    EXPECT_DOUBLE_EQ(rows.Item("k")->kei, 12.8571);

    // A keyword with no row in the collection is logged as a GetResultKEI error.
    const auto missing = makeItem("EngA", "absent");
    missing->GetResultKEI(QString::fromUtf8(resultPage("7,000", {}, "")), rows);
    EXPECT_TRUE(tree.errorLog().contains("clsResultProcess_GetResultKEI_Error: "));
}

TEST_F(ResultProcess, ServiceReplyKeepsMatchesBeforeABrokenItemAndToleratesANonXmlLaterPage) {
    // With the search service switched on and a token set, the item reads an XML reply. The count
    // comes from estimatedTotalResultsCount, and each item supplies a title and a URL.
    project->setUsingGoogleAPI(1);
    project->setGoogleToken(QStringLiteral("key"));
    const auto item = makeItem("Google", "shoes");
    ASSERT_TRUE(item);
    item->GetResult(QStringLiteral(
        "<r><estimatedTotalResultsCount>100</estimatedTotalResultsCount><resultElements>"
        "<item><title>Own</title><URL>http://www.own.com/a</URL></item>"
        "<item><URL>http://rival.com/b</URL></item>"
        "<item><title>Rival</title><URL>http://rival.com/c</URL></item></resultElements></r>"));
    // The second item has no title; that logs a GetResult error, and the third item is not ranked.
    EXPECT_EQ(item->Count(), "100");
    EXPECT_EQ(item->Position(), "1");
    EXPECT_TRUE(rankings->Contains("Googleshoeswww.own.com/a"));
    EXPECT_FALSE(rankings->Contains("Googleshoesrival.com/c"));
    EXPECT_TRUE(
        tree.errorLog().contains("clsRanking_GetResult: Engine Name/Keyword = Google/shoes, Error= "));
    // A later reply that is no XML adds nothing and is no error: the paging stops there.
    const QByteArray logBefore = tree.errorLog();
    item->GetResult(QStringLiteral("<html>Service Unavailable"));
    // The non-XML reply still counts as a page, so CurrentPages goes to 2 while LinksCount stays
    // at 1.
    EXPECT_EQ(item->CurrentPages(), 2);
    EXPECT_EQ(item->LinksCount(), 1);
    EXPECT_EQ(tree.errorLog(), logBefore);
}

TEST_F(ResultProcess, FragmentAndSelfLinksEndThePaging) {
    // "#" names the page it is on: fetching it again would record every position twice.
    const char* links[] = {"#", "#top", "/a?q=frag&amp;n=10#more", "http://search.test/a?q=frag&n=10"};
    for (const char* link : links) {
        const auto item = makeItem("EngA", "frag");
        const QString page = QString::fromUtf8(resultPage(
            "10", others(1, 2) + QList<Entry>{{"Own", "http://www.own.com/"}} + others(4, 2), link));
        item->GetResult(page);
        // Refusing keeps the URL unchanged and leaves position 3 and page 1 recorded once.
        EXPECT_FALSE(item->PrepareNextPage(page)) << link;
        EXPECT_EQ(item->URL(), "http://search.test/a?q=frag&n=10") << link;
        EXPECT_EQ(item->Position(), "3") << link;
        EXPECT_EQ(item->PageNOs(), "1") << link;
    }
    // A link to another page that only carries a fragment too is followed.
    const auto item = makeItem("EngA", "frag");
    // This link leads to another page and only adds a fragment, so it is followed and the URL
    // keeps its #r.
    const QString page = QString::fromUtf8(resultPage("10", others(1, 5), "/a?q=frag&amp;page=2#r"));
    item->GetResult(page);
    ASSERT_TRUE(item->PrepareNextPage(page));
    EXPECT_EQ(item->URL(), "http://search.test/a?q=frag&page=2#r");
}

// The fixture's shared first next-page marker matches the Next link text here. This section adds
// More and Forward as second and third choices, and data-url= as the attribute that holds the
// link, with double, single or no quotes.
TEST_F(ResultProcess, NextPageMarkersFallBackInTurnAndTheLinkMarkerIsTheEngines) {
    const auto item = makeItem("Pager", "x");
    const std::pair<const char*, const char*> cases[] = {
        {"<a data-url=\"/p1\" href=\"/no\">Next</a>", "http://pager.test/p1"},
        {"<a data-url='/p2' href=\"/no\">More</a>", "http://pager.test/p2"},
        {"<a data-url=/p3 href=\"/no\">Forward</a>", "http://pager.test/p3"},
        // NextPage1 wins wherever the others stand.
        {"<a data-url=\"/p4\">More</a> <a data-url=\"/p5\">Next</a>", "http://pager.test/p5"},
        {"<a data-url=\"/p6\">Forward</a> <a data-url=\"/p7\">More</a>", "http://pager.test/p7"},
        // The engine's link marker, not "href=".
        {"<a href=\"/p8\">Next</a>", ""},
        {"<a data-url=\"/p9\">Back</a>", ""},
    };
    for (const auto& [link, expected] : cases) {
        item->setURL(QStringLiteral("http://pager.test/s?q=x"));
        EXPECT_EQ(item->getNextURL(QStringLiteral("<ol class=r></ol>") + QString::fromUtf8(link)),
                  QString::fromUtf8(expected))
            << link;
    }
}

// Five own URLs with percent escapes get positions 1 to 5 and five distinct keys. The keys keep
// %20, %2520 and %E9 as written but show %C3%A9 and %2D decoded, while the first ranking URL and
// the list lines keep %20.
TEST_F(ResultProcess, PercentEscapedResultUrlsStayWholeAndApart) {
    const auto item = makeItem("EngA", "esc");
    parse(item, resultPage("10",
                           {{"Shoes", "http://www.own.com/my%20shoes.html"},
                            {"Hats", "http://www.own.com/my%20hats.html"},
                            {"Caf\xc3\xa9", "www.own.com/caf%C3%A9%2Dbar"},
                            {"Percent", "http://www.own.com/a%2520b"},
                            {"Latin", "http://www.own.com/a%E9b"}},
                           ""));
    EXPECT_EQ(item->Position(), "1;2;3;4;5");
    const char* keys[] = {"EngAescwww.own.com/my%20shoes.html", "EngAescwww.own.com/my%20hats.html",
                          "EngAescwww.own.com/caf\xc3\xa9-bar", "EngAescwww.own.com/a%2520b",
                          "EngAescwww.own.com/a%E9b"};
    ASSERT_EQ(rankings->Count(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(rankings->KeyAt(i + 1), QString::fromUtf8(keys[i]));
    EXPECT_EQ(rankings->Item(1)->URL(), "http://www.own.com/my%20shoes.html");
    EXPECT_TRUE(listFile("EngA", "esc")
                    .startsWith("http://www.own.com/my%20shoes.html#|#Shoes#|#1\r\n"
                                "http://www.own.com/my%20hats.html#|#Hats#|#1\r\n"));
}

TEST_F(ResultProcess, EngineSpecificEntryRules) {
    // Sprinks: the entry's end marker belongs to the entry.
    for (const char* engine : {"Sprinks", "Plain"}) {
        const auto item = makeItem(QString::fromUtf8(engine), "k");
        parse(item, resultPage("10", {{"Own", "www.own.com/shoes.html"}}, ""));
        // The expected URLs differ only by the .html that begins the shared entry end marker: the
        // first section keeps it and the other cuts it off.
        const QString expected =
            qstrcmp(engine, "Sprinks") == 0 ? "http://www.own.com/shoes.html" : "http://www.own.com/shoes";
        EXPECT_TRUE(listFile(QString::fromUtf8(engine), "k").startsWith(expected + "#|#Own#|#1")) << engine;
    }
    // LookSmart: a click-through URL gives the address after "&url=".
    const auto looksmart = makeItem("LookSmart", "k");
    // The click-through URL's url= parameter is unescaped into the site address, which matches at
    // position 1. The entry with u= instead keeps its whole click-through URL in the list.
    parse(looksmart,
          resultPage("10",
                     {{"Own", "http://clicks.example.net/r?id=1&url=http%3A%2F%2Fwww.own.com%2Fshoes&pos=1"},
                      {"Other", "http://clicks.example.net/r?id=2&u=http://other.org/"}},
                     ""));
    EXPECT_EQ(looksmart->Position(), "1");
    EXPECT_TRUE(rankings->Contains("LookSmartkwww.own.com/shoes"));
    EXPECT_EQ(listFile("LookSmart", "k"),
              "http://www.own.com/shoes#|#Own#|#1\r\n"
              "http://clicks.example.net/r?id=2&u=http://other.org/#|#Other#|#1\r\n");
    // Espotting: the title loses the numbering in front of it.
    const auto espotting = makeItem("Espotting", "k");
    parse(espotting, resultPage("10", {{" 12. Own shoes", "http://www.own.com/"}, {"Hats", "hats.org"}}, ""));
    EXPECT_EQ(listFile("Espotting", "k"),
              "http://www.own.com/#|#Own shoes#|#1\r\nhttp://hats.org#|#Hats#|#1\r\n");
}

// 300 entries with one URL make 300 rankings. The first keeps the bare key, and each later one
// gets (1) to (299) appended to both key and URL.
TEST_F(ResultProcess, ManyEntriesOfOneSiteKeepTheirOrderAndSuffixes) {
    project->setLinksNum(1000);
    const auto item = makeItem("EngA", "many");
    QList<Entry> entries;
    for (int i = 0; i < 300; ++i)
        entries.append({QStringLiteral("Own %1").arg(i), QStringLiteral("http://www.own.com/")});
    parse(item, resultPage("10", entries, ""));
    ASSERT_EQ(rankings->Count(), 300);
    EXPECT_EQ(rankings->KeyAt(1), "EngAmanywww.own.com");
    EXPECT_EQ(rankings->KeyAt(300), "EngAmanywww.own.com(299)");
    EXPECT_EQ(rankings->Item(300)->URL(), "http://www.own.com/(299)");
    EXPECT_TRUE(item->Position().startsWith("1;2;3;"));
    EXPECT_TRUE(item->Position().endsWith(";299;300"));
    // A second page of the same item goes on counting, and its page is listed once.
    parse(item, resultPage("10", {{"Own", "http://www.own.com/"}, {"Own", "http://www.own.com/"}}, ""));
    EXPECT_EQ(rankings->KeyAt(302), "EngAmanywww.own.com(301)");
    EXPECT_TRUE(item->Position().endsWith(";300;301;302"));
    EXPECT_EQ(item->PageNOs(), "1;2");
}

// Engine definitions come from a downloaded file and from the builder: whatever the entry markers,
// every parse ends, and an entry is counted at most once.
class EntryMarkers : public LookupFixture {};

// One engine, M0 to M9, is built per marker pair, including empty, repeated and overlapping
// markers, and each engine is run on six small pages.
TEST_F(EntryMarkers, EveryMarkerPairEndsTheParse) {
    const std::pair<const char*, const char*> pairs[] = {
        {"<li>", "<li>"}, {"<li>", ">"}, {"<li>", "li>"}, {"<li>", "<li"}, {">", ">"},
        {"<", "<"},       {"", "<li>"},  {"<li>", ""},    {"li", "i"},     {"<li><b>", "<li>"},
    };
    QStringList names;
    QString engines;
    for (size_t i = 0; i < std::size(pairs); ++i) {
        names.append(QStringLiteral("M%1").arg(i));
        engines +=
            QStringLiteral("[M%1]\r\nEngineKey=m.test\r\nEngineURL=http://m.test/?q=\r\nSubmitMethod=Get\r\n"
                           "ResultStartString=<ol>\r\nResultEndString=</ol>\r\nSectionstart=%2\r\n"
                           "SectionEnd=%3\r\nbeginTitle=<b>\r\nendTitle=</b>\r\nbeginURL=<cite>\r\n"
                           "endURL=</cite>\r\n\r\n")
                .arg(i)
                .arg(QString::fromUtf8(pairs[i].first), QString::fromUtf8(pairs[i].second));
    }
    setUpLookup(names, engines);
    const char* pages[] = {
        "<ol><li>x</ol>",
        "<ol><li><b>A</b><cite>www.own.com/a</cite></ol>",
        "<ol><li><b>A</b><cite>www.own.com/a</cite></li><li><b>B</b><cite>b.org</cite></ol>",
        "<ol><li><li><li></ol>",
        "<ol>   <li>   </ol>",
        "<ol>>>>>></ol>",
    };
    for (size_t i = 0; i < std::size(pairs); ++i) {
        for (const char* page : pages) {
            const auto item = makeItem(names[static_cast<int>(i)], QStringLiteral("k"));
            ASSERT_TRUE(item);
            const QString text = QString::fromUtf8(page);
            // The parse runs on its own thread, so the 10-second wait can detect a parse that
            // never ends.
            auto parse = std::async(std::launch::async, [&item, &text] { item->GetResult(text); });
            if (parse.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
                ADD_FAILURE() << "parse did not end: markers \"" << pairs[i].first << "\" / \""
                              << pairs[i].second << "\", page " << page;
                // _Exit ends the process without running destructors, since the future's
                // destructor would otherwise wait for the endless parse.
                std::_Exit(1); // the parse runs on and cannot be stopped
            }
            // No page holds more than two entries, so a count above 2 means an entry was read
            // twice.
            EXPECT_LE(item->LinksCount(), 2) << pairs[i].first << " " << pairs[i].second << " " << page;
        }
    }
    // The reported case: one entry without an end marker after it is read once.
    const auto item = makeItem(QStringLiteral("M0"), QStringLiteral("once"));
    item->GetResult(QStringLiteral("<ol><li><b>A</b><cite>www.own.com/a</cite></ol>"));
    // With <li> as both start and end marker, the entry runs to the end of the result block and
    // counts once, as position 1.
    EXPECT_EQ(item->LinksCount(), 1);
    EXPECT_EQ(item->Position(), "1");
}

} // namespace
