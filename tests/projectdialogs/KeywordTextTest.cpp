/*
 * Checks the keywordtext helpers on fixed inputs: splitting an imported file at the separator the
 * user picked, splitting typed text into trimmed lines kept once regardless of case, splitting
 * meta keywords at commas or else at blanks, and refusing keywords that would break the list
 * files.
 */
#include "projectdialogs/KeywordText.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {
// Copies a collection into a QStringList so whole results compare with EXPECT_EQ and print on
// failure.
QStringList texts(const vb::Collection<QString>& collection) {
    QStringList result;
    for (const QString& text : collection)
        result.append(text);
    return result;
}
} // namespace

TEST(KeywordText, ImportedFileIsSplitAtTheChosenSeparator) {
    // Every separator appears once, with CRLF and bare LF line ends, so each case shows which
    // single character did the split.
    const QString file = QStringLiteral("red shoes,blue shoes\r\nRed Shoes;green\nhat.cap|cup:mug#jug\r\n");
    const struct {
        QString separator;
        QStringList expected;
    } cases[] = {
        {QStringLiteral("One keyword per line"),
         {"red shoes,blue shoes", "Red Shoes;green", "hat.cap|cup:mug#jug"}},
        {QStringLiteral("one KEYWORD per line"),
         {"red shoes,blue shoes", "Red Shoes;green", "hat.cap|cup:mug#jug"}},
        {QStringLiteral(","), {"red shoes", "blue shoes Red Shoes;green hat.cap|cup:mug#jug"}},
        {QStringLiteral(";"), {"red shoes,blue shoes Red Shoes", "green hat.cap|cup:mug#jug"}},
        {QStringLiteral("."), {"red shoes,blue shoes Red Shoes;green hat", "cap|cup:mug#jug"}},
        {QStringLiteral("|"), {"red shoes,blue shoes Red Shoes;green hat.cap", "cup:mug#jug"}},
        {QStringLiteral(":"), {"red shoes,blue shoes Red Shoes;green hat.cap|cup", "mug#jug"}},
        {QStringLiteral("#"), {"red shoes,blue shoes Red Shoes;green hat.cap|cup:mug", "jug"}},
        {QStringLiteral(" "), {"red", "shoes,blue", "shoes", "Shoes;green", "hat.cap|cup:mug#jug"}},
        {QString(), {"red shoes,blue shoes", "Red Shoes;green", "hat.cap|cup:mug#jug"}},
    };
    // With a single-character separator the line breaks become blanks before splitting: ',' gives
    // 'red shoes' and the rest of the file as one piece, and the final line break adds no empty
    // entry; with ' ' the lone 'Red' is dropped as a repeat of 'red'. The per-line choice matches
    // without regard to case, and the empty separator also splits per line.
    for (const auto& c : cases)
        EXPECT_EQ(texts(keywordtext::SplitImported(file, c.separator)), c.expected)
            << c.separator.toStdString();
}

TEST(KeywordText, TypedLinesAreTrimmedAndKeptOnceWithoutRegardToCase) {
    // Shows ' alpha ' trimmed, the empty line skipped, a bare CR taken as a line end, and 'ALPHA'
    // dropped as a repeat of 'alpha'.
    EXPECT_EQ(texts(keywordtext::SplitLines(QStringLiteral(" alpha \r\n\r\nbeta\rALPHA\ngamma"))),
              (QStringList{"alpha", "beta", "gamma"}));
}

TEST(KeywordText, MetaKeywordsSplitAtCommasElseAtBlanks) {
    // With a comma present, blanks inside pieces stay and repeats are kept; line breaks after a
    // comma are trimmed off the next piece.
    EXPECT_EQ(keywordtext::MetaKeywordEntries(QStringLiteral("shoes, red shoes,shoes")),
              (QStringList{"shoes", "red shoes", "shoes"}));
    EXPECT_EQ(keywordtext::MetaKeywordEntries(QStringLiteral("red shoes")), (QStringList{"red", "shoes"}));
    EXPECT_EQ(keywordtext::MetaKeywordEntries(QStringLiteral("a,\r\nb c")), (QStringList{"a", "b c"}));
}

TEST(KeywordText, KeywordsThatBreakTheListFilesCannotBeStored) {
    // Lone pipes and hashes pass; the '#|#' sequence, an LF or a CR each make a keyword
    // unstorable.
    EXPECT_TRUE(keywordtext::IsStorableKeyword(QStringLiteral("red | shoes #1")));
    EXPECT_FALSE(keywordtext::IsStorableKeyword(QStringLiteral("red#|#shoes")));
    EXPECT_FALSE(keywordtext::IsStorableKeyword(QStringLiteral("red\nshoes")));
    EXPECT_FALSE(keywordtext::IsStorableKeyword(QStringLiteral("red\rshoes")));
}
