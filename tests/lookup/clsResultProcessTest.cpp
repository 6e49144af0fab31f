#include "LookupFixture.h"
#include "platform/vb/VbError.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

class ResultProcess : public LookupFixture {
protected:
    void SetUp() override {
        setUpLookup(
            {"EngA", "Baidu(cn)", "Sohu(cn)", "Espotting", "anzwers"},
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
                markers());
    }

    QString parse(const std::shared_ptr<clsResultProcess>& item, const QByteArray& page) {
        item->GetResult(QString::fromUtf8(page));
        return item->Position();
    }
};

TEST_F(ResultProcess, QueryUrlEncodesTheKeywordAsTheEngineAsks) {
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
    const auto post = makeItem("Espotting", "red shoes");
    EXPECT_EQ(post->SubmitMethod(), "Post");
    EXPECT_EQ(post->PostData(), "k=red+shoes");
}

TEST_F(ResultProcess, UnknownEngineIsLoggedAndHasNoRequest) {
    const auto item = makeItem("Nowhere", "x");
    ASSERT_TRUE(item); // still queued: the run marks it failed when nothing can be sent
    EXPECT_EQ(item->URL(), "");
    EXPECT_TRUE(tree.errorLog().contains("clsResultProcess_SetVariable error:  "));
}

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
    for (const auto& [current, link, expected] : cases) {
        item->setURL(QString::fromUtf8(current));
        EXPECT_EQ(item->getNextURL(QStringLiteral("<ol class=r></ol>") + QString::fromUtf8(link)),
                  QString::fromUtf8(expected))
            << link;
    }
}

TEST_F(ResultProcess, PagingStopsWhenAPageAddsNothingOrLinksToItself) {
    const auto item = makeItem("EngA", "x");
    const QString firstUrl = item->URL();
    const QString page = QString::fromUtf8(resultPage("10", others(1, 5), "/a?q=x&amp;page=2"));
    item->GetResult(page);
    EXPECT_EQ(item->LinksCount(), 5);
    ASSERT_TRUE(item->PrepareNextPage(page));
    EXPECT_EQ(item->URL(), "http://search.test/a?q=x&page=2");
    EXPECT_EQ(item->LastLinksCount(), 5);
    // The next page added nothing: no further page, even below Links.
    item->GetResult(QString::fromUtf8(resultPage("10", {}, "/a?q=x&amp;page=3")));
    EXPECT_FALSE(item->PrepareNextPage(page));
    // A page linking to itself ends the item.
    const auto self = makeItem("EngA", "y");
    const QString selfPage = QString::fromUtf8(resultPage("10", others(1, 5), "/a?q=y&amp;n=10"));
    self->GetResult(selfPage);
    EXPECT_FALSE(self->PrepareNextPage(selfPage));
    EXPECT_NE(firstUrl, "");
}

TEST_F(ResultProcess, PageNumberEnginesBuildEveryPageFromTheFirstUrl) {
    const auto item = makeItem("Espotting", "red shoes");
    const QString first = item->URL();
    for (int page = 2; page <= 3; ++page) {
        item->GetResult(QString::fromUtf8(resultPage("10", others(page * 10, 5), "")));
        ASSERT_TRUE(item->PrepareNextPage(QString()));
        EXPECT_EQ(item->URL(), first + QStringLiteral("?affiliateid=1&keyword=red+shoes&page=%1").arg(page));
        EXPECT_EQ(item->SubmitMethod(), "GET");
    }
}

TEST_F(ResultProcess, AnzwersAsksForTheNextResultIndex) {
    const auto item = makeItem("anzwers", "x");
    const QString page = QString::fromUtf8(resultPage("10", others(1, 5), "/s?q=x&amp;b=200"));
    item->GetResult(page);
    ASSERT_TRUE(item->PrepareNextPage(page));
    EXPECT_EQ(item->URL(), "http://anzwers.test/s?q=x&b=6");
}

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
    ASSERT_TRUE(rankings->Contains("EngAxwww.own.com/a"));
    EXPECT_EQ(rankings->Item("EngAxwww.own.com/a")->URL(), "http://www.own.com/a"); // scheme added
    EXPECT_EQ(item->Count(), "1000");
}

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
        EXPECT_EQ(rankings->Count(), topOnly ? 2 : 4); // every match is still a ranking
    }
}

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

TEST_F(ResultProcess, ScoreUsesPositionAndEngineWeights) {
    project->setLinksNum(100);
    g_oPreference->PosWeight().Item(50)->setValue(QStringLiteral("49"));
    const auto item = makeItem("EngA", "x");
    parse(item,
          resultPage("1,000,000,000", others(1, 59) + QList<Entry>{{"Own", "http://www.own.com/"}}, ""));
    ASSERT_TRUE(rankings->Contains("EngAxwww.own.com"));
    const auto result = rankings->Item("EngAxwww.own.com")->RankingResults()->Item(1);
    EXPECT_EQ(result->CurPos(), 60);
    EXPECT_EQ(result->Page(), 1);
    EXPECT_EQ(result->Count(), 1e9);
    EXPECT_EQ(result->LookUpDate(), vb::DateSerial(2025, 1, 1));
    EXPECT_EQ(rankings->Item("EngAxwww.own.com")->RankingResults()->KeyAt(1), "1/1/2025");
    // Beyond the table: the weight of position 50 plus 1 (1000 * 50 * 10 / 10000).
    EXPECT_EQ(result->Score(), 50);
}

TEST_F(ResultProcess, EngineWithoutStoredWeightScoresWithItsDefault) {
    g_oPreference->EngineWeight().Remove(QStringLiteral("EngA"));
    const auto item = makeItem("EngA", "x");
    parse(item, resultPage("1,230,000", {{"Own", "http://www.own.com/"}}, ""));
    ASSERT_TRUE(rankings->Contains("EngAxwww.own.com"));
    EXPECT_EQ(rankings->Item("EngAxwww.own.com")->RankingResults()->Item(1)->Score(), 11);
}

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

    const auto missing = makeItem("EngA", "never");
    parse(missing, resultPage("1,500", others(1, 5), ""));
    missing->Finish(true);
    ASSERT_TRUE(rankings->Contains("EngAneverwww.own.com"));
    const auto& row = rankings->Item("EngAneverwww.own.com");
    EXPECT_EQ(row->URL(), "www.own.com");
    EXPECT_EQ(row->RankingResults()->Item(1)->CurPos(), 0);
    EXPECT_EQ(row->RankingResults()->Item(1)->Count(), 1500);
    EXPECT_EQ(missing->Status(), "Completed");

    const auto failed = makeItem("EngA", "failed");
    failed->Finish(false);
    EXPECT_EQ(failed->Status(), "Failed");
    EXPECT_FALSE(rankings->Contains("EngAfailedwww.own.com"));
}

TEST_F(ResultProcess, ResultFilesAreRewrittenByANewLookupAndRawPagesCanBeSwitchedOff) {
    project->setDontSaveResultData(1);
    const int day = vb::DaySerial(vb::Today());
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

    project->setDontSaveResultData(0);
    const auto item = makeItem("EngA", "k");
    parse(item, resultPage("10", {{"One", "http://one.org/"}}, ""));
    EXPECT_TRUE(tree.readFile(reports + QStringLiteral("k%1_p1.html").arg(day)).startsWith("<html>"));
}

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

struct KeywordRow {
    long search = 0;
    double kei = -1;
    long Search() const { return search; }
    void setKEI(double value) { kei = value; }
};

TEST_F(ResultProcess, ResultKEIIsSearchSquaredOverCount) {
    vb::Collection<std::shared_ptr<KeywordRow>> rows;
    rows.Add(std::make_shared<KeywordRow>(KeywordRow{300}), "k");
    const auto item = makeItem("EngA", "k");
    item->GetResultKEI(QString::fromUtf8(resultPage("7,000", {}, "")), rows);
    EXPECT_EQ(item->Count(), "7,000");
    EXPECT_DOUBLE_EQ(rows.Item("k")->kei, 12.8571);

    const auto missing = makeItem("EngA", "absent");
    missing->GetResultKEI(QString::fromUtf8(resultPage("7,000", {}, "")), rows);
    EXPECT_TRUE(tree.errorLog().contains("clsResultProcess_GetResultKEI_Error: "));
}

TEST_F(ResultProcess, ServiceReplyKeepsMatchesBeforeABrokenItemAndToleratesANonXmlLaterPage) {
    project->setUsingGoogleAPI(1);
    project->setGoogleToken(QStringLiteral("key"));
    const auto item = makeItem("Google", "shoes");
    ASSERT_TRUE(item);
    item->GetResult(QStringLiteral(
        "<r><estimatedTotalResultsCount>100</estimatedTotalResultsCount><resultElements>"
        "<item><title>Own</title><URL>http://www.own.com/a</URL></item>"
        "<item><URL>http://rival.com/b</URL></item>"
        "<item><title>Rival</title><URL>http://rival.com/c</URL></item></resultElements></r>"));
    EXPECT_EQ(item->Count(), "100");
    EXPECT_EQ(item->Position(), "1");
    EXPECT_TRUE(rankings->Contains("Googleshoeswww.own.com/a"));
    EXPECT_FALSE(rankings->Contains("Googleshoesrival.com/c"));
    EXPECT_TRUE(
        tree.errorLog().contains("clsRanking_GetResult: Engine Name/Keyword = Google/shoes, Error= "));
    // A later reply that is no XML adds nothing and is no error: the paging stops there.
    const QByteArray logBefore = tree.errorLog();
    item->GetResult(QStringLiteral("<html>Service Unavailable"));
    EXPECT_EQ(item->CurrentPages(), 2);
    EXPECT_EQ(item->LinksCount(), 1);
    EXPECT_EQ(tree.errorLog(), logBefore);
}

} // namespace
