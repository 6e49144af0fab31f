/*
 * Checks three text and score helpers of modLookUp as plain functions, with no event loop, files
 * or settings.
 */
#include "lookup/modLookUp.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace modLookUp;

TEST(modLookUp, QueryKeywordDropsAParenthesisThatRepeatsTheKeyword) {
    const std::pair<const char*, const char*> cases[] = {
        {"seo tools (seo)", "seo tools "}, // inner occurs in outer: removed, the blank stays
        {"shoes (red)", "shoes (red)"},    // unrelated: kept
        {"seo (seo tools)", "seo "},       // outer occurs in inner
        {"SEO Tools (seo) x (seo)", "SEO Tools  x "},
        {"a) b (c", "a) b (c"}, // ")" before "(": kept
        {"plain", "plain"},
    };
    for (const auto& [keyword, query] : cases)
        EXPECT_EQ(QueryKeyword(QString::fromUtf8(keyword)), QString::fromUtf8(query)) << keyword;
}

// For counts of 0 and -5 the results match a cube root of 10, so the score is the weight product
// divided by 1000, as 2500 gives 2.5 and 3500 gives 3.5.
TEST(modLookUp, RankingScoreIsCubeRootWeightedAndRoundedHalfToEven) {
    EXPECT_EQ(RankingScore(1230000, 100 * 10), 11); // 107.144... * 1000 / 10000 = 10.71
    EXPECT_EQ(RankingScore(0, 100 * 10), 1);        // 1000 / 1000
    EXPECT_EQ(RankingScore(-5, 2500), 2);           // 2.5 to the even neighbour
    EXPECT_EQ(RankingScore(0, 3500), 4);            // 3.5 to the even neighbour
    EXPECT_EQ(RankingScore(1000, -100), 0);         // never negative
    EXPECT_EQ(RankingScore(8, 5000), 1);            // 2 * 5000 / 10000
    // 27000 has a cube root of 30; 30 × 574 / 10000 = 1.722, which rounds to 2.
    const double count = 27000, product = 82 * 7;
    EXPECT_EQ(RankingScore(count, 82 * 7),
              std::lround(std::nearbyint(std::pow(count, 1.0 / 3) * product / 10000)));
}

TEST(modLookUp, CleanTextRemovesSpacesEntitiesBreaksAndQuotes) {
    // The blanks at both ends, the entity in any letter case, CR, LF, tab and both kinds of quote
    // are removed, while the blank between c and d stays.
    EXPECT_EQ(CleanText(" a&NBSP;b\r\n\t\"c\" 'd' "), "abc d");
    EXPECT_EQ(CleanText(""), "");
}
