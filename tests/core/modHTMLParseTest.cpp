/*
 * Checks two modHTMLParse text cleaners. ReduceMultiSpcsToSingle turns text into its words, each
 * followed by one blank. CleanKeywordText joins lines without a blank, drops &NBSP; and quotes,
 * turns tabs into blanks and ends in that same word form.
 */
#include "core/modHTMLParse.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

using namespace modHTMLParse;

TEST(ReduceMultiSpcsToSingle, WordsEachFollowedByOneBlank) {
    EXPECT_EQ(ReduceMultiSpcsToSingle(QStringLiteral("  a   b ")), QStringLiteral("a b "));
    EXPECT_EQ(ReduceMultiSpcsToSingle(QStringLiteral("word")), QStringLiteral("word "));
    EXPECT_EQ(ReduceMultiSpcsToSingle(QString()), QString());
    EXPECT_EQ(ReduceMultiSpcsToSingle(QStringLiteral("   ")), QString());
}

TEST(CleanKeywordText, JoinsLinesAndDropsQuotes) {
    EXPECT_EQ(CleanKeywordText(QStringLiteral("one\r\ntwo")), QStringLiteral("onetwo "));
    EXPECT_EQ(CleanKeywordText(QStringLiteral("a&NBSP;b\tc \"d\" 'e'")), QStringLiteral("ab c d e "));
    EXPECT_EQ(CleanKeywordText(QStringLiteral("x\ry\nz")), QStringLiteral("xyz "));
}
