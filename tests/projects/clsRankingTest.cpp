/*
 * Checks the in-memory ranking records. A fresh clsRanking always yields a results collection,
 * even after it is handed null, and a fresh clsRankingResult starts at position 0, count 0 and day
 * serial 0. Results are filed under the short date text of their day, so a second result for one
 * day raises ErrDuplicateKey. setRankingResults shares the given collection. The ranking key joins
 * engine, keyword and URL after dropping the scheme and one trailing slash.
 */
#include "projects/clsRanking.h"
#include "platform/vb/VbError.h"

#include <gtest/gtest.h>

TEST(RankingRecords, NewObjectsAreEmpty) {
    clsRanking ranking;
    ASSERT_TRUE(ranking.RankingResults());
    EXPECT_EQ(ranking.RankingResults()->Count(), 0);
    ranking.setRankingResults(nullptr);
    ASSERT_TRUE(ranking.RankingResults()); // never null

    clsRankingResult result;
    EXPECT_EQ(result.CurPos(), 0);
    EXPECT_EQ(result.Count(), 0.0);
    // Day serial 0 converts to 30 December 1899, the start of the vb date scale.
    EXPECT_EQ(vb::toQDate(result.LookUpDate()), QDate(1899, 12, 30));
}

TEST(RankingRecords, ResultsAreKeyedByDateTextOnce) {
    clsRanking ranking;
    const QString day = vb::ShortDate(vb::DateSerial(2025, 1, 1));
    ranking.RankingResults()->Add(std::make_shared<clsRankingResult>(), day);
    try {
        ranking.RankingResults()->Add(std::make_shared<clsRankingResult>(), day);
        FAIL() << "a second result for one day";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.number(), vb::ErrDuplicateKey);
    }
    auto shared = std::make_shared<RankingResultCollection>();
    ranking.setRankingResults(shared);
    EXPECT_EQ(ranking.RankingResults(), shared); // by reference, not copied
}

TEST(RankingRecords, KeyDropsSchemeAndOneTrailingSlashButKeepsSuffix) {
    struct Case {
        const char* url;
        const char* key;
    };
    const Case cases[] = {{"http://www.example.com/shop/", "Googlered shoeswww.example.com/shop"},
                          {"https://www.example.com/shop", "Googlered shoeswww.example.com/shop"},
                          {"http://www.example.com/shop/(1)", "Googlered shoeswww.example.com/shop/(1)"},
                          {"http://www.example.com//", "Googlered shoeswww.example.com/"}};
    for (const Case& c : cases) {
        clsRanking ranking;
        ranking.setEngine(QStringLiteral("Google"));
        ranking.setKeyword(QStringLiteral("red shoes"));
        ranking.setURL(QString::fromUtf8(c.url));
        EXPECT_EQ(ranking.Key(), QString::fromUtf8(c.key)) << c.url;
        // URL() returns the text exactly as set; only Key() is normalized.
        EXPECT_EQ(ranking.URL(), QString::fromUtf8(c.url));
    }
}
