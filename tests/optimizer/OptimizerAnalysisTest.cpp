/*
 * Tests the page analysis behind the optimizer report and the helpers that write that report. Most
 * tests build a small HTML page with page(), run Measure on it and pass the resulting PageMeasures
 * to the fragment builders (InternalFactors, GeneralFactors, KeywordDensity, WhyNoIndexReasons),
 * then check exact substrings of the HTML they return. Other tests call the band, density and
 * match-count functions directly at their edges, and check frame-source extraction by
 * FrameSources. The report tests use the temporary program and working folders of TempTreeTest for
 * the template, style sheet and history files.
 */
#include "optimizer/OptimizerAnalysis.h"
#include "optimizer/FrameSources.h"
#include "optimizer/OptimizerHistory.h"
#include "optimizer/OptimizerReport.h"

#include "core/QStringPrinter.h"
#include "core/clsPreference.h"
#include "core/clsRegister.h"
#include "support/TempTree.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace OptimizerAnalysis;

namespace {

// Builds a run of count 'k' characters with no comma or space, so a tag's content reaches an exact
// length as one unbroken item.
QString repeat(int count) {
    return QString(count, QLatin1Char('k'));
}

// Wraps head and body in a minimal HTML document; empty arguments still give empty head and body
// elements.
QString page(const QString& head, const QString& body) {
    return QStringLiteral("<html><head>") + head + QStringLiteral("</head><body>") + body +
           QStringLiteral("</body></html>");
}

// Joins count copies of word with single spaces, so the body holds exactly count words; a count of
// zero gives an empty string.
QString words(int count, const QString& word = QStringLiteral("w")) {
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(word);
    return list.join(QLatin1Char(' '));
}

} // namespace

// Each row pairs a length with the band each of the three length checks must return, with rows on
// both sides of every threshold. The title turns Long at 101 and the description at 201, while
// keywords are Short below 300, Fine up to 1000 and Long from 1001. Zero is Missing for all three.
TEST(OptimizerBands, LengthsAtEveryBandEdge) {
    struct Case {
        int length;
        Band keywords, description, title;
    };
    const Case cases[] = {
        {0, Band::Missing, Band::Missing, Band::Missing}, {1, Band::Short, Band::Fine, Band::Fine},
        {100, Band::Short, Band::Fine, Band::Fine},       {101, Band::Short, Band::Fine, Band::Long},
        {200, Band::Short, Band::Fine, Band::Long},       {201, Band::Short, Band::Long, Band::Long},
        {299, Band::Short, Band::Long, Band::Long},       {300, Band::Fine, Band::Long, Band::Long},
        {1000, Band::Fine, Band::Long, Band::Long},       {1001, Band::Long, Band::Long, Band::Long},
        {40000, Band::Long, Band::Long, Band::Long},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeywordsBand(c.length), c.keywords) << c.length;
        EXPECT_EQ(DescriptionBand(c.length), c.description) << c.length;
        EXPECT_EQ(TitleBand(c.length), c.title) << c.length;
    }
    // The word count uses the same 300 and 1000 edges as the keywords but has no Missing band:
    // zero words is Short.
    EXPECT_EQ(WordCountBand(0), Band::Short);
    EXPECT_EQ(WordCountBand(299), Band::Short);
    EXPECT_EQ(WordCountBand(300), Band::Fine);
    EXPECT_EQ(WordCountBand(1000), Band::Fine);
    EXPECT_EQ(WordCountBand(1001), Band::Long);
}

// Each case measures a page with the given head and expects the note in InternalFactors. The empty
// head is listed twice because it must produce both the missing-tag note and the comma note. The
// keyword cases differ in length and in whether a comma is present, and each expects its own
// wording.
TEST(OptimizerBands, NotesNameTheBandAndTheLength) {
    struct Case {
        QString head;
        QString expected;
    };
    const Case cases[] = {
        {QString(), QStringLiteral("No <META> keywords tag was found")},
        {QString(),
         QStringLiteral(" Note that the keywords should be separated with commas rather than spaces.")},
        {QStringLiteral("<meta name=\"keywords\" content=\"") + repeat(299) + QStringLiteral("\">"),
         QStringLiteral("The keywords are 299 characters, which is fine. However, they are less than 35%")},
        {QStringLiteral("<meta name=\"keywords\" content=\"a,") + repeat(298) + QStringLiteral("\">"),
         QStringLiteral("The keywords are 300 characters, which is fine. For optimal results")},
        {QStringLiteral("<meta name=\"keywords\" content=\"") + repeat(1001) + QStringLiteral("\">"),
         QStringLiteral("The keywords are 1001 characters, which is more than the permitted length.")},
        {QStringLiteral("<meta name=\"description\" content=\"") + repeat(200) + QStringLiteral("\">"),
         QStringLiteral("The description tag is 200 characters, which is fine. ")},
        {QStringLiteral("<meta name=\"description\" content=\"") + repeat(201) + QStringLiteral("\">"),
         QStringLiteral("The description is 201 characters, which is more than the permitted length.")},
        {QStringLiteral("<title>") + repeat(100) + QStringLiteral("</title>"),
         QStringLiteral("The title tag is 100 characters, which is fine. ")},
        {QStringLiteral("<title>") + repeat(101) + QStringLiteral("</title>"),
         QStringLiteral("The title is 101 characters, which is more than the permitted length.")},
        {QStringLiteral("<title> Lead</title>"),
         QStringLiteral(" Note that the title should not start or end with a space or carriage return.")},
    };
    for (const Case& c : cases) {
        // A body of "x" keeps the page non-empty; the empty second argument to InternalFactors is
        // the list of frame sources.
        const PageMeasures measures = Measure(page(c.head, QStringLiteral("x")));
        EXPECT_TRUE(InternalFactors(measures, {}).contains(c.expected)) << c.expected.toStdString();
    }
    // A space inside the title but at neither end must not draw the space note, so only the
    // title's edges are checked.
    const QString inner = InternalFactors(Measure(page(QStringLiteral("<title>a b</title>"), {})), {});
    EXPECT_FALSE(inner.contains(QStringLiteral("should not start or end with a space")));
}

// Words are runs between whitespace of any kind, so leading, repeated and CR/LF separators add
// nothing: "  spaced   out\r\n text " counts 3.
TEST(OptimizerMeasures, WordCountIsTheNumberOfWords) {
    EXPECT_EQ(Measure(page({}, {})).wordCount, 0);
    EXPECT_EQ(Measure(page({}, QStringLiteral("two words"))).wordCount, 2);
    EXPECT_EQ(Measure(page({}, QStringLiteral("  spaced   out\r\n text "))).wordCount, 3);
    // No 16-bit limits: a long body counts whole.
    EXPECT_EQ(Measure(page({}, words(40000))).wordCount, 40000);

    // Each pair is a word count and the wording InternalFactors must print for it, placed on both
    // sides of the 300 and 1000 edges.
    const struct {
        int words;
        const char* note;
    } notes[] = {{299, "299 words, which is too short."},
                 {300, "300 words, which it is fine."},
                 {1000, "1000 words, which it is fine."},
                 {1001, "1001 words, which may be too long."}};
    for (const auto& c : notes)
        EXPECT_TRUE(InternalFactors(Measure(page({}, words(c.words))), {}).contains(QLatin1String(c.note)))
            << c.note;
}

// longText holds one link and 300 words, so a page built from it raises neither the text-content
// nor the cross-link reason and only the case's own sign shows.
TEST(OptimizerReasons, NoIndexSigns) {
    const QString links = QStringLiteral("<a href=\"http://example.com/\">home</a> ");
    const QString longText = links + words(300);
    struct Case {
        const char* name;
        QString pageText;
        QString typedURL;
        QStringList expected;
        QStringList absent;
    };
    // The NOINDEX value is written in capitals and the META HTTP-EQUIV tag in upper case, so both
    // checks ignore case. A frameset page with no text and no links gives three reasons at once.
    // Only a real script tag counts, not the word "javascript" or a tag such as <scripture>. The
    // refresh tag is quoted back in the reason in escaped form.
    const Case cases[] = {
        {"plain page", page({}, longText), QStringLiteral("example.com/index.html"), {}, {}},
        {"robots noindex",
         page(QStringLiteral("<meta name=\"robots\" content=\"NOINDEX, follow\">"), longText),
         QStringLiteral("example.com"),
         {QStringLiteral("asks search engines not to index it")},
         {}},
        {"robots index",
         page(QStringLiteral("<meta name=\"robots\" content=\"index,follow\">"), longText),
         QStringLiteral("example.com"),
         {},
         {}},
        {"frameset",
         QStringLiteral("<html><FRAMESET cols=\"50%,50%\"><frame src=\"a.html\"></FRAMESET></html>"),
         QStringLiteral("example.com"),
         {QStringLiteral("Your web site is a Frame style."), QStringLiteral("not enough TEXT content"),
          QStringLiteral("not Cross-Linked")},
         {}},
        {"script only",
         QStringLiteral("<html><body><script>document.write('hi')</script></body></html>"),
         QStringLiteral("example.com"),
         {QStringLiteral("JavaScript has been used"), QStringLiteral("not enough TEXT content")},
         {}},
        {"the word script is no tag",
         page({}, longText + QStringLiteral(" <scripture> javascript")),
         QStringLiteral("example.com"),
         {},
         {QStringLiteral("JavaScript has been used")}},
        {"dynamic address",
         page({}, longText),
         QStringLiteral("example.com/news.asp?id=7"),
         {QStringLiteral("NOT in normal .html or .htm format")},
         {}},
        {"refresh in any case",
         page(QStringLiteral("<META HTTP-EQUIV=\"refresh\" content=\"0\">"), longText),
         QStringLiteral("example.com"),
         {QStringLiteral("RE-DIRECTS"), QStringLiteral("&lt;meta http-equiv=")},
         {}},
    };
    // An empty expected list means the page must give no reasons at all, so the whole result is
    // compared with an empty string.
    for (const Case& c : cases) {
        const QString reasons = WhyNoIndexReasons(c.pageText, Measure(c.pageText), c.typedURL);
        if (c.expected.isEmpty()) {
            EXPECT_EQ(reasons, QString()) << c.name;
            continue;
        }
        // Any non-empty result opens a table row and a list, ready for FillTemplate to insert it
        // into the report.
        EXPECT_TRUE(reasons.startsWith(QStringLiteral(" <tr><td valign=\"top\"><ul>\r\n"))) << c.name;
        for (const QString& text : c.expected)
            EXPECT_TRUE(reasons.contains(text)) << c.name << ": " << text.toStdString();
        for (const QString& text : c.absent)
            EXPECT_FALSE(reasons.contains(text)) << c.name << ": " << text.toStdString();
    }
}

// Page texts that reach the report must come out HTML-escaped. These are the title with its
// encoded script, the keyword content with a quote and a tag, the body markup, and the typed
// address. The quote in the address must become &quot; inside the href so that it cannot close the
// attribute. The date is written in two formats.
TEST(OptimizerFragments, PageTextsAreEscaped) {
    const QString text = page(QStringLiteral("<title>&lt;script&gt;alert(1)&lt;/script&gt; [NameBy]</title>"
                                             "<meta name=\"keywords\" content=\"a&quot;b, <i>\">"),
                              QStringLiteral("<b>body</b> text"));
    const PageMeasures measures = Measure(text);
    const QString general =
        GeneralFactors(measures, QStringLiteral("http://h/\"onmouseover=x"), vb::DateSerial(2026, 12, 14));
    EXPECT_FALSE(general.contains(QStringLiteral("<script")));
    EXPECT_TRUE(general.contains(QStringLiteral("<a href=\"http://h/&quot;onmouseover=x\"><b>")));
    EXPECT_TRUE(general.contains(QStringLiteral("98% Date: 14 Dec 2026, Size ")));
    EXPECT_TRUE(general.contains(QStringLiteral("Last Modified 14-Dec-2026 -page size ")));
    const QString inner = InternalFactors(measures, {});
    // A title holding a template marker must not carry that marker into the fragment, where
    // FillTemplate replaces such markers.
    EXPECT_FALSE(inner.contains(QStringLiteral("[NameBy]")));
    EXPECT_FALSE(inner.contains(QStringLiteral("<i>")));
}

// The body has 95 filler words plus "shoe" in five forms, "shoes" and "SHOE" among them, so a
// case-insensitive substring count finds 5 in 100 words. The keyword content splits at commas into
// three items; the empty item between the two commas is dropped.
TEST(OptimizerDensity, HandComputedFigures) {
    // Body: 100 words, "shoe" 5 times; description of 4 words with "shoe" once.
    const QString body = words(95) + QStringLiteral(" shoe shoe shoe shoes SHOE");
    const QString text = page(QStringLiteral("<meta name=\"description\" content=\"red shoe for kids\">"
                                             "<meta name=\"keywords\" content=\"shoe, red  shoe,,boot\">"),
                              body);
    const PageMeasures measures = Measure(text);
    ASSERT_EQ(measures.wordCount, 100);
    ASSERT_EQ(measures.descriptionWordCount, 4);
    // KeywordDensity writes the description table before the body table, so splitting at the body
    // heading lets each table be checked on its own.
    const QString fragment = KeywordDensity(measures);
    // The three sign cells: OK inside the suggested range, a red minus below it and a black plus
    // above it.
    const QString ok = QStringLiteral("<font FACE=Arial SIZE=2 COLOR=#0000FF><b>OK</b></font>");
    const QString below = QStringLiteral("<font FACE=Arial SIZE=4 COLOR=#FF0000><b>-</b></font>");
    const QString above = QStringLiteral("<font FACE=Arial SIZE=3 COLOR=#000000><b>+</b></font>");
    // Rebuilds one density row exactly as emitted, so a single contains() checks the item, its
    // match count, its percentage and its sign together.
    const auto row = [](const QString& item, int matches, const QString& percentText, const QString& sign) {
        return QStringLiteral("<tr class=\"RowAlt1\"><td><font class=\"fontsmall\">") + item +
               QStringLiteral("</font></td><td align=\"center\"><font class=\"fontsmall\">") +
               QString::number(matches) +
               QStringLiteral("</font></td><td align=\"center\"><font class=\"fontsmall\">") + percentText +
               QStringLiteral("</font></td>\r\n<td align=center><font class=\"fontsmall\"><strong>") + sign +
               QStringLiteral("</strong></font></td></tr>\r\n");
    };
    // Description (17 characters: range 20% - 30%): shoe 1/4 = 25% OK; "red shoe" 1/4 OK; boot 0.
    const qsizetype bodyTable = fragment.indexOf(QStringLiteral("Web Page Body:"));
    ASSERT_GT(bodyTable, 0);
    const QString descriptionPart = fragment.left(bodyTable);
    const QString bodyPart = fragment.mid(bodyTable);
    // The description has 4 words and "shoe" once: 1/4 = 25%, inside the 20%-30% range for a
    // 17-character description.
    EXPECT_TRUE(descriptionPart.contains(row(QStringLiteral("shoe"), 1, QStringLiteral("25%"), ok)));
    // The item keeps its leading space and double space in the table, yet is counted once in "red
    // shoe for kids".
    EXPECT_TRUE(descriptionPart.contains(row(QStringLiteral(" red  shoe"), 1, QStringLiteral("25%"), ok)));
    EXPECT_TRUE(descriptionPart.contains(row(QStringLiteral("boot"), 0, QStringLiteral("0%"), below)));
    // Body (100 words: range 5% - 10%): "shoe" 5 (substring, any case) = 5% OK, "red shoe" 0.
    EXPECT_TRUE(bodyPart.contains(row(QStringLiteral("shoe"), 5, QStringLiteral("5%"), ok)));
    EXPECT_TRUE(bodyPart.contains(row(QStringLiteral(" red  shoe"), 0, QStringLiteral("0%"), below)));
    // Three items in each of two tables give 6 rows; the empty keyword item would have added two
    // more.
    EXPECT_EQ(fragment.count(QStringLiteral("<tr class=\"RowAlt1\"><td><font")), 6); // the empty item skipped
    EXPECT_TRUE(
        bodyPart.contains(QStringLiteral("100 words, for best results, suggest keyword density should be "
                                         "between 5% - 10%.</td></tr></table></td></tr>")));
    EXPECT_TRUE(fragment.endsWith(QStringLiteral("</table></td></tr>")));

    // Ratings at and beyond the range ends, and the rounding of halves to even.
    EXPECT_FLOAT_EQ(Density(4, 100), 0.04f);
    EXPECT_FLOAT_EQ(Density(11, 100), 0.11f);
    EXPECT_FLOAT_EQ(Density(1, 8), 0.12f); // 0.125 -> 0.12
    EXPECT_FLOAT_EQ(Density(3, 8), 0.38f); // 0.375 -> 0.38
    EXPECT_FLOAT_EQ(Density(3, 0), 0.0f);
    // The body has 89 "y" and 11 "x", so x is 11/100 = 11%, above the 5%-10% range for fewer than
    // 300 words, and gets the plus sign.
    const QString eleven = KeywordDensity(
        Measure(page(QStringLiteral("<meta name=\"keywords\" content=\"x\">"),
                     words(89, QStringLiteral("y")) + QLatin1Char(' ') + words(11, QStringLiteral("x")))));
    EXPECT_TRUE(eleven.contains(row(QStringLiteral("x"), 11, QStringLiteral("11%"), above)));
    // Occurrences do not overlap, so "aa" is found twice in "aaaa", not three times; an empty term
    // counts zero.
    EXPECT_EQ(CountMatches(QStringLiteral("aaaa"), QStringLiteral("aa")), 2);
    EXPECT_EQ(CountMatches(QStringLiteral("abc"), QString()), 0);
}

TEST(OptimizerDensity, OnePassCountsAsEachTermAlone) {
    // Random texts over a few letters (with case, blanks and a non-Latin pair) and random terms:
    // counting all terms at once gives what counting each term on its own gives.
    const QString alphabet = QStringLiteral("aAbB \u00e4\u00c4\u03a3\u03c3");
    // The fixed seed and linear congruential step give the same 300 rounds on every run, so any
    // failure can be reproduced.
    uint32_t seed = 12345;
    const auto nextRandom = [&seed](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        // Takes the upper bits of the state, which vary more from step to step than the low bits
        // of such a generator.
        return (seed >> 16) % below;
    };
    const auto randomText = [&](int maxLength) {
        QString text;
        // The length runs from 0 to maxLength inclusive, so empty texts and empty terms also
        // occur.
        const int length = static_cast<int>(nextRandom(static_cast<uint32_t>(maxLength) + 1));
        for (int i = 0; i < length; ++i)
            text.append(alphabet[static_cast<int>(nextRandom(static_cast<uint32_t>(alphabet.size())))]);
        return text;
    };
    for (int round = 0; round < 300; ++round) {
        const QString text = randomText(60);
        QStringList terms;
        for (int t = 0; t < 8; ++t)
            terms.append(randomText(4));
        // "aa" and "AA" are added in every round, so overlapping terms and terms that differ only
        // in case are always among those counted at once.
        terms.append(QStringLiteral("aa"));
        terms.append(QStringLiteral("AA"));
        const std::vector<int64_t> all = CountAllMatches(text, terms);
        ASSERT_EQ(all.size(), static_cast<size_t>(terms.size()));
        for (qsizetype t = 0; t < terms.size(); ++t)
            ASSERT_EQ(all[static_cast<size_t>(t)], CountMatches(text, terms[t]))
                << "text \"" << text.toStdString() << "\" term \"" << terms[t].toStdString() << "\"";
    }
}

// Thousands of keywords on a large page must all be counted and listed; the keywords overlap as
// substrings of each other.
TEST(OptimizerDensity, ThousandsOfKeywordsOnALargePageAreAllCounted) {
    // 700 KB of body text and 5,000 META keywords: the shared matcher must agree with the one-term
    // count where keywords are substrings of each other.
    QStringList keywords;
    for (int i = 0; i < 5000; ++i)
        keywords.append(QStringLiteral("keyword%1 term").arg(i));
    QString body;
    // Reserving space up front avoids repeated reallocation while the loop appends lines until the
    // body passes 700000 characters.
    body.reserve(720000);
    for (int i = 0; body.size() < 700000; ++i)
        body += QStringLiteral("keyword%1 term filler words here ").arg(i % 7000);
    const QString text = page(QStringLiteral("<meta name=\"keywords\" content=\"") +
                                  keywords.join(QLatin1Char(',')) + QStringLiteral("\">"),
                              body);
    const PageMeasures measures = Measure(text);
    // Splitting the keyword content at commas must yield exactly one item per keyword.
    ASSERT_EQ(measures.keywordItems.size(), 5000);
    const QString fragment = KeywordDensity(measures);
    // keyword1 occurs in keyword1, keyword10..19, keyword100..199, keyword1000..1999 (as a
    // substring), the whole term "keyword1 term" only where keyword1 stands alone.
    EXPECT_EQ(CountAllMatches(measures.body, {QStringLiteral("keyword1 term")})[0],
              CountMatches(measures.body, QStringLiteral("keyword1 term")));
    // The row of the last keyword is present, so the table dropped no item however long the list.
    EXPECT_TRUE(fragment.contains(QStringLiteral("keyword4999 term</font></td>")));
}

// Only wordCount is set on a default PageMeasures, and the body table's suggested range must
// change at the 300 and 800 word edges.
TEST(OptimizerDensity, RangesFollowTheAmountOfText) {
    const struct {
        int64_t words;
        const char* suggestion;
    } cases[] = {{299, "5% - 10%"}, {300, "3% - 5%"}, {800, "3% - 5%"}, {801, "1% - 3%"}};
    for (const auto& c : cases) {
        PageMeasures measures;
        measures.wordCount = c.words;
        EXPECT_TRUE(KeywordDensity(measures).contains(QLatin1String(c.suggestion) + QLatin1String(".</td>")))
            << c.words;
    }
    // DescriptionRange depends on the description's length in characters. Below 20 the low end is
    // 20%, and from 20 it is 10%. At 100 the high end is 20%, and above 100 the low end drops to
    // 5%.
    EXPECT_FLOAT_EQ(DescriptionRange(19).low, 0.20f);
    EXPECT_FLOAT_EQ(DescriptionRange(20).low, 0.10f);
    EXPECT_FLOAT_EQ(DescriptionRange(100).high, 0.20f);
    EXPECT_FLOAT_EQ(DescriptionRange(101).low, 0.05f);
    // Without keywords the tables hold only their headings and legends.
    PageMeasures none;
    EXPECT_FALSE(KeywordDensity(none).contains(QStringLiteral("<tr class=\"RowAlt1\"><td><font")));
}

TEST(OptimizerFrames, SourcesOfFrameTags) {
    struct Case {
        const char* name;
        QString pageText;
        QString typedURL;
        QStringList expected;
    };
    const Case cases[] = {
        {"relative and absolute",
         QStringLiteral("<FRAMESET cols=\"1,2\"><FRAME SRC=\"top.html\"><frame src='/nav/menu.html'>"
                        "<Frame Src=http://other.example/x.html name=x></frameset>"),
         QStringLiteral("http://example.com/dir/page.html"),
         {QStringLiteral("http://example.com/dir/top.html"),
          QStringLiteral("http://example.com/nav/menu.html"), QStringLiteral("http://other.example/x.html")}},
        {"adjacent, duplicate and without src",
         QStringLiteral("<frame src=a.html><frame src=a.html><frame name=empty>"),
         QStringLiteral("https://example.com/"),
         {QStringLiteral("https://example.com/a.html"), QStringLiteral("https://example.com/a.html")}},
        {"typed without a scheme",
         QStringLiteral("<frame src=\"b.html\">"),
         QStringLiteral("example.com/d/"),
         {QStringLiteral("http://example.com/d/b.html")}},
        {"unquoted at the end of the tag",
         QStringLiteral("<frame src=c.html>"),
         QStringLiteral("example.com"),
         {QStringLiteral("http://example.com/c.html")}},
        {"no frames", QStringLiteral("<html><body>> text</body></html>"), QStringLiteral("example.com"), {}},
        {"tag cut at the end of the page",
         QStringLiteral("x > <frame src=d.html"),
         QStringLiteral("example.com"),
         {QStringLiteral("http://example.com/d.html")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrameSources::GetFramesetURL(c.pageText, c.typedURL), c.expected) << c.name;

    // The start marker is found without regard to case. The section runs from it through the end
    // marker, and both it and the text before it are removed from the input.
    QString text = QStringLiteral("ab<X> tail");
    EXPECT_EQ(FrameSources::FindSection(text, QStringLiteral("<x"), QStringLiteral(">")),
              QStringLiteral("<X"));
    EXPECT_EQ(text, QStringLiteral(" tail"));
    // Without a start marker the section runs from the beginning of the text through the end
    // marker.
    text = QStringLiteral("no start > rest");
    EXPECT_EQ(FrameSources::FindSection(text, QStringLiteral("<x"), QStringLiteral(">")),
              QStringLiteral("no start >"));
    EXPECT_EQ(text, QStringLiteral(" rest"));
    // Without an end marker the section runs to the end of the text, and the text is left to begin
    // at the start marker.
    text = QStringLiteral("  <x open");
    EXPECT_EQ(FrameSources::FindSection(text, QStringLiteral("<x"), QStringLiteral(">")),
              QStringLiteral("<x open"));
    EXPECT_EQ(text, QStringLiteral("<x open"));
}

TEST(OptimizerFrames, FramesetPageListsItsSourcesInTheFrameBlock) {
    // The source holds a "<", which must appear escaped in the warning list.
    const QString text = QStringLiteral("<html><frameset><frame src=\"a.html?x=<b\"></frameset></html>");
    const QStringList sources = FrameSources::GetFramesetURL(text, QStringLiteral("example.com"));
    const QString inner = InternalFactors(Measure(text), sources);
    EXPECT_TRUE(inner.contains(QStringLiteral("<blink>Warning:</blink>")));
    EXPECT_TRUE(inner.contains(QStringLiteral("<td class=\"highlight\">Frame style web site</td>")));
    EXPECT_TRUE(
        inner.contains(QStringLiteral("<li class=\"fontsmall\">http://example.com/a.html?x=&lt;b</li>")));
}

// Gives each report test its own temporary folder tree.
class OptimizerReportTest : public TempTreeTest {};

// For addresses, the scheme is dropped, each "/", "?", "=", ":" and space becomes "_", and ".html"
// is appended; dots are kept. For local paths (true) only the file name is used. "/" has no file
// name and yields "opimtizer.html".
TEST_F(OptimizerReportTest, FileNamesAreSafe) {
    using OptimizerReport::ReportFileName;
    EXPECT_EQ(ReportFileName(QStringLiteral("http://www.example.com/news.asp?id=7"), false),
              QStringLiteral("www.example.com_news.asp_id_7.html"));
    EXPECT_EQ(ReportFileName(QStringLiteral("http://example.com"), false),
              QStringLiteral("example.com_.html"));
    EXPECT_EQ(ReportFileName(QStringLiteral("http://127.0.0.1:8080/a b/../x"), false),
              QStringLiteral("127.0.0.1_8080_a_b_.._x.html"));
    EXPECT_EQ(ReportFileName(QStringLiteral("/home/u/site/index.html"), true),
              QStringLiteral("index.html.html"));
    EXPECT_EQ(ReportFileName(QStringLiteral("/"), true), QStringLiteral("opimtizer.html"));
}

// With a web site set and no register given, ChooseIdentity takes the identity from the settings
// and HTML-escapes the company name.
TEST_F(OptimizerReportTest, TemplateMarkersAndIdentity) {
    clsPreference settings;
    settings.setWebSite(QStringLiteral("https://reports.example.com"));
    settings.setCompanyName(QStringLiteral("Acme & Co"));
    settings.setEmail(QStringLiteral("seo@example.com"));
    settings.setReporterName(QStringLiteral("Ann"));
    const QString logo = QStringLiteral("http://img.example.com/logo.gif");
    OptimizerReport::Identity identity = OptimizerReport::ChooseIdentity(settings, nullptr);
    EXPECT_TRUE(identity.fromSettings);
    EXPECT_EQ(identity.url, QStringLiteral("https://reports.example.com"));
    EXPECT_EQ(identity.company, QStringLiteral("Acme &amp; Co"));

    // The template holds each marker that FillTemplate fills, in the spelling it expects.
    const QString templ = QStringLiteral(
        "<head><!--SYTLE--></head><!--head Logo-->[date] [Website]<!--General Factors--><!--Internal "
        "Factors-->"
        "<!--Keyword Density Analyzer--><!--WhyNoIndex start [WhyNoIndex Reason] WhyNoIndex end-->"
        "<!--Footer Logo-->[generated URL]|[generated Name]|[EmailBy]|[NameBy]|[URLBy]");
    // The four fragments in order: general factors, internal factors, keyword density and no-index
    // reasons.
    OptimizerReport::Fragments fragments{QStringLiteral("G"), QStringLiteral("I"), QStringLiteral("K"),
                                         QStringLiteral("R")};
    const vb::Date day = vb::DateSerial(2026, 12, 14);
    QString filled = OptimizerReport::FillTemplate(templ, QStringLiteral("<style/>"), day,
                                                   QStringLiteral("http://e.com/?a=\"x\""), fragments,
                                                   identity, logo, QStringLiteral("Top&Bottom"));
    // The style marker takes the style sheet and the head logo becomes a centred image. The date
    // is written in long form. The address is escaped both in the href and in the link text. The
    // fragments fill their markers, the no-index comment gives way to the reason text and the
    // footer logo becomes an image. The identity fills the last five markers.
    EXPECT_EQ(
        filled,
        QStringLiteral("<head><style/></head><center><img src =\"") + logo +
            QStringLiteral("\"></center>Monday, December 14, 2026 <a href=\"http://e.com/?a=&quot;x&quot;\">"
                           "http://e.com/?a=&quot;x&quot;</a>GIK R <br><img src=\"") +
            logo +
            QStringLiteral("\"><br>https://reports.example.com|Acme &amp; Co|seo@example.com|Ann|"
                           "https://reports.example.com"));

    // Without reasons the section stays a comment; from the dealer profile only the head logo shows.
    clsPreference plain;
    plain.setWebSite(QStringLiteral("none"));
    clsRegister dealer;
    dealer.setDealerURL(QStringLiteral("dealer.example.com"));
    identity = OptimizerReport::ChooseIdentity(plain, &dealer);
    EXPECT_FALSE(identity.fromSettings);
    EXPECT_EQ(identity.url, QStringLiteral("http://dealer.example.com"));
    // With no reasons the no-index section is left as it was; with the register identity the head
    // logo shows and the footer marker stays.
    fragments.reasons.clear();
    filled = OptimizerReport::FillTemplate(templ, {}, day, QStringLiteral("x"), fragments, identity, logo,
                                           QStringLiteral("Top&Bottom"));
    EXPECT_TRUE(
        filled.contains(QStringLiteral("<!--WhyNoIndex start [WhyNoIndex Reason] WhyNoIndex end-->")));
    EXPECT_TRUE(filled.contains(QStringLiteral("<center><img")));
    EXPECT_TRUE(filled.contains(QStringLiteral("<!--Footer Logo-->")));
    // A logo whose first "." comes before position 9 shows nowhere.
    filled = OptimizerReport::FillTemplate(templ, {}, day, QStringLiteral("x"), fragments, identity,
                                           QStringLiteral("logo.gif"), QStringLiteral("Top&Bottom"));
    EXPECT_TRUE(filled.contains(QStringLiteral("<!--head Logo-->")));
}

// Without templates/style_opt.css in the program folder the built-in sheet is returned. Once that
// file exists its content is returned as it stands.
TEST_F(OptimizerReportTest, StyleTextFromTheProgramFolderOrBuiltIn) {
    const QString builtIn = OptimizerReport::PopulateStyleSheet(tree.programFolder());
    EXPECT_TRUE(builtIn.startsWith(
        QStringLiteral("<style>a:link { COLOR: #000000; TEXT-DECORATION: underline }\r\n")));
    EXPECT_TRUE(builtIn.endsWith(QStringLiteral("FONT-SIZE: 12px }</style>")));
    EXPECT_EQ(builtIn.count(QStringLiteral("\r\n")), 21);
    tree.writeFile(tree.programFolder() + QStringLiteral("/templates/style_opt.css"), "<style>x</style>");
    EXPECT_EQ(OptimizerReport::PopulateStyleSheet(tree.programFolder()), QStringLiteral("<style>x</style>"));
}

// Collects every class name the fragments use and requires a rule for it in CreateStyleSheet.
TEST_F(OptimizerReportTest, EveryClassTheFragmentsUseHasARuleOfThatSpelling) {
    // Class names are case-sensitive in standards mode.
    const PageMeasures measures =
        Measure(page(QStringLiteral("<title>Shoes</title><meta name=\"keywords\" content=\"shoe, boot\">"),
                     QStringLiteral("shoe boot shoe")));
    const QString fragments =
        GeneralFactors(measures, QStringLiteral("http://h/"), vb::DateSerial(2026, 12, 14)) +
        InternalFactors(measures, {}) + KeywordDensity(measures);
    QSet<QString> classes;
    static const QRegularExpression attribute(QStringLiteral("class=\"([^\"]+)\""));
    for (auto it = attribute.globalMatch(fragments); it.hasNext();)
        classes << it.next().captured(1);
    ASSERT_TRUE(classes.contains(QStringLiteral("fontsmall")));
    const QString sheet = OptimizerReport::CreateStyleSheet();
    for (const QString& name : std::as_const(classes)) {
        // The lookahead stops the name from matching as the start of a longer class, so
        // ".fontsmall" is not satisfied by ".fontsmaller".
        const QRegularExpression rule(QStringLiteral("\\.") + QRegularExpression::escape(name) +
                                      QStringLiteral("(?![A-Za-z0-9_-])[^{}]*\\{"));
        EXPECT_TRUE(rule.match(sheet).hasMatch()) << name.toStdString();
    }
}

TEST_F(OptimizerReportTest, HistoryKeepsThirtyNewestFirst) {
    const QString path = OptimizerHistory::FilePath(tree.workingFolder());
    // Load reads only the named section and stops at the first missing key, so 1 to 3 load and 5,
    // after the gap at 4, does not.
    tree.writeFile(path, "[Other]\r\nx=1\r\n[Optimizer]\r\n1=a.com\r\n2=b.com\r\n3=c.com\r\n5=e.com\r\n");
    QStringList list = OptimizerHistory::Load(path, QStringLiteral("Optimizer"));
    EXPECT_EQ(list, (QStringList{QStringLiteral("a.com"), QStringLiteral("b.com"), QStringLiteral("c.com")}));
    // A duplicate is refused whatever its case and Add returns false. New entries go to the front.
    EXPECT_FALSE(OptimizerHistory::Add(list, QStringLiteral("B.COM")));
    EXPECT_TRUE(OptimizerHistory::Add(list, QStringLiteral("x.com")));
    EXPECT_TRUE(OptimizerHistory::Add(list, QStringLiteral("y.com")));
    // Save keeps the other sections, rewrites existing keys in place and appends new ones, which
    // is why 5 comes before 4 in the file.
    ASSERT_TRUE(OptimizerHistory::Save(path, QStringLiteral("Optimizer"), list));
    EXPECT_EQ(tree.readFile(path),
              QByteArray("[Other]\r\nx=1\r\n[Optimizer]\r\n1=y.com\r\n2=x.com\r\n3=a.com\r\n"
                         "5=c.com\r\n4=b.com\r\n"));
    // Forty more entries push the list past its cap of 30, and the oldest entries are dropped from
    // the end.
    for (int i = 0; i < 40; ++i)
        OptimizerHistory::Add(list, QStringLiteral("site%1.com").arg(i));
    EXPECT_EQ(list.size(), 30);
    EXPECT_EQ(list.first(), QStringLiteral("site39.com"));
    EXPECT_EQ(list.last(), QStringLiteral("site10.com"));
}
