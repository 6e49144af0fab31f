/*
 * Checks clsConnect's text-cutting helpers against tables of inputs and expected outputs, and each
 * failing row prints its input text. The tests run through the shared TempTreeTest fixture, whose
 * tree also collects the error log that some cases inspect. MarkerScan's case-insensitive search
 * is checked against Qt's own search on random text. Last, saved result pages from the fixture
 * directory are cut with the same loop a result-page parser uses, and random slices of one page
 * check that this loop always ends.
 */
#include "lookup/clsConnect.h"
#include "core/QStringPrinter.h"
#include "lookup/MarkerScan.h"
#include "support/TempTree.h"

#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// One table row holds the input text, the begin and end markers, and the expected cut. For
// FindSection, rest is the text expected to be left in the caller's string; tables for methods
// that do not change their input set it to nullptr and never read it.
struct SectionCase {
    const char* text;
    const char* begin;
    const char* end;
    const char* section;
    const char* rest;
};

// gtest builds a fresh fixture, and so a fresh clsConnect, for each TEST_F. The fixture's tree
// gives errorLog(), which is checked after calls that can fail.
class ClsConnectTest : public TempTreeTest {
protected:
    clsConnect connect;
};

TEST_F(ClsConnectTest, FindSectionCutsAndShortensTheCallersText) {
    // The cut starts at the begin marker and keeps it, drops the end marker and trims spaces. The
    // text is left holding what follows the end marker, so repeated calls walk through a list. For
    // example, "  <li> one </li><li>two</li>" gives "<li> one" and leaves "<li>two</li>" for the
    // next call. Markers match regardless of case, as the TABLE row shows.
    const SectionCase cases[] = {
        {"a<b>X</b>c", "<b>", "</b>", "<b>X", "c"},
        {"  <li> one </li><li>two</li>", "<li>", "</li>", "<li> one", "<li>two</li>"},
        {"<li>two</li>", "<li>", "</li>", "<li>two", ""},
        // Begin marker missing: the text before the end marker; the text keeps the end marker.
        {"xyz</ol>rest", "<ol>", "</ol>", "xyz", "</ol>rest"},
        {"</ol>rest", "<ol>", "</ol>", "", "</ol>rest"},
        // End marker missing: the trimmed rest, which the text becomes as well.
        {"ab<ol>cd ", "<ol>", "</ol>", "<ol>cd", "<ol>cd"},
        {"abc", "<x>", "</x>", "abc", "abc"},
        {"abc</x>d", "", "</x>", "abc", "d"},
        // An empty end marker is found right after the begin marker, even at the text's end, so a
        // cutting loop always moves on.
        {"a<b>c", "<b>", "", "<b>", "c"},
        {"ab<b>", "<b>", "", "<b>", ""},
        {"x<TABLE>y</Table>z", "<table>", "</TABLE>", "<TABLE>y", "z"},
        // The end marker is looked for only after the begin marker.
        {"</b>a<b>X</b>c", "<b>", "</b>", "<b>X", "c"},
        {"", "<b>", "</b>", "", ""},
        // Line breaks and tabs are not trimmed, only spaces.
        {"<p>\tX\r\n</p>", "<p>", "</p>", "<p>\tX\r\n", ""},
    };
    // The text is copied fresh on each round because FindSection writes the remainder back into
    // it, and the second check tests that write.
    for (const SectionCase& c : cases) {
        QString text = QString::fromUtf8(c.text);
        const QString section =
            connect.FindSection(text, QString::fromUtf8(c.begin), QString::fromUtf8(c.end));
        EXPECT_EQ(section, QString::fromUtf8(c.section)) << c.text;
        EXPECT_EQ(text, QString::fromUtf8(c.rest)) << c.text;
    }
}

TEST_F(ClsConnectTest, FindSectionAAndBKeepOrDropTheMarkers) {
    // FindSectionA keeps both markers in the cut and FindSectionB keeps neither, and both trim
    // spaces. A missing begin marker gives "", while a missing end marker gives everything from
    // the begin marker on, as in "a <B>X c " giving "<B>X c".
    const SectionCase withMarkers[] = {
        {"a <b>X</b> c", "<b>", "</b>", "<b>X</b>", nullptr},
        {"a <B>X c ", "<b>", "</b>", "<B>X c", nullptr},
        {"no marker", "<b>", "</b>", "", nullptr},
        {"", "<b>", "</b>", "", nullptr},
    };
    for (const SectionCase& c : withMarkers)
        EXPECT_EQ(connect.FindSectionA(QString::fromUtf8(c.text), QString::fromUtf8(c.begin),
                                       QString::fromUtf8(c.end)),
                  QString::fromUtf8(c.section))
            << c.text;

    const SectionCase between[] = {
        {"a<b> X </b>c", "<b>", "</b>", "X", nullptr},
        {"<b></b>", "<b>", "</b>", "", nullptr},
        {"a<b> X c ", "<b>", "</b>", "X c", nullptr},
        {"no marker", "<b>", "</b>", "", nullptr},
    };
    for (const SectionCase& c : between)
        EXPECT_EQ(connect.FindSectionB(QString::fromUtf8(c.text), QString::fromUtf8(c.begin),
                                       QString::fromUtf8(c.end)),
                  QString::fromUtf8(c.section))
            << c.text;
}

TEST_F(ClsConnectTest, GetRankingElementCleansTheCut) {
    // GetRankingElement cuts like FindSection, then strips tags, "&nbsp;", quotes, apostrophes and
    // line breaks, and collapses runs of spaces. For example, "<a href=x><b>Foo</b>&nbsp;Bar</a>"
    // cuts to "<a href=x><b>Foo</b>&nbsp;Bar" and cleans to "FooBar". With an empty begin marker
    // the result is "".
    const SectionCase cases[] = {
        {"<a href=x><b>Foo</b>&nbsp;Bar</a>", "<a href=x>", "</a>", "FooBar", nullptr},
        {"<h3>He said \"hi\"\r\n  to   Bob's</h3>", "<h3>", "</h3>", "He said hi to Bobs", nullptr},
        // Without the begin marker the cut is the text before the end marker.
        {"plain title</h3>tail", "<h3>", "</h3>", "plain title", nullptr},
        {"<h3>  x  ", "<H3>", "</h3>", "x", nullptr},
        {"anything", "", "</h3>", "", nullptr},
    };
    for (const SectionCase& c : cases)
        EXPECT_EQ(connect.GetRankingElement(QString::fromUtf8(c.text), QString::fromUtf8(c.begin),
                                            QString::fromUtf8(c.end)),
                  QString::fromUtf8(c.section))
            << c.text;
}

TEST_F(ClsConnectTest, GetMatchesCountsKeepsTheTextAfterTheFirstOf) {
    // GetMatchesCounts cuts from the begin marker to the end marker, keeps what follows the first
    // "of" in the cut, and then drops tags, "&nbsp;" and every space. In "<p>Profile&nbsp;12 000
    // hits" the "of" inside "Profile" is the first one, which leaves "ile12000". With no "of", as
    // in "About 3,630 results", the whole cut is kept.
    const SectionCase cases[] = {
        {"Results 1 - 10 of about <b>1,230</b> for", "Results", "for", "about1,230", nullptr},
        {"<div id=\"resultStats\">About 3,630 results</div>", "id=\"resultStats\">", "results", "About3,630",
         nullptr},
        {"<p>Profile&nbsp;12 000 hits", "<p>", "hits", "ile12000", nullptr},
        {"x", "", "y", "", nullptr},
    };
    for (const SectionCase& c : cases)
        EXPECT_EQ(connect.GetMatchesCounts(QString::fromUtf8(c.text), QString::fromUtf8(c.begin),
                                           QString::fromUtf8(c.end)),
                  QString::fromUtf8(c.section))
            << c.text;
}

TEST_F(ClsConnectTest, FindValueReadsQuotedAndPlainValues) {
    // FindValue finds the name regardless of case and skips spaces and line breaks around "=". A
    // quoted value runs to its closing quote, loses its leading spaces but keeps its trailing
    // ones, and has its line breaks removed. An unquoted value ends at the first space, and a
    // missing name gives "".
    const struct {
        const char* text;
        const char* name;
        const char* value;
    } cases[] = {
        {"content=' a, b '", "content", "a, b "},
        {"content=\" a, b \"", "content", "a, b "},
        {"content=abc def", "content", "abc"},
        {"<meta NAME = \r\n\"keywords\" content=x>", "name", "keywords"},
        {"content=abc", "content", "abc"},
        {"other=1", "content", ""},
        {"content=\"a\r\nb\"", "CONTENT", "ab"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(connect.FindValue(QString::fromUtf8(c.text), QString::fromUtf8(c.name)),
                  QString::fromUtf8(c.value))
            << c.text;
}

TEST_F(ClsConnectTest, DecodedHTMLStringDecodesEveryHexEscapeOnly) {
    // Each "%" followed by two hex digits of either case is decoded in one left-to-right pass. A
    // lone or malformed "%" stays as it is, and "+" is not turned into a space. The bytes that
    // result are read as text only after decoding, so a multi-byte run such as "%C3%A9" becomes
    // one character.
    const struct {
        const char* text;
        const char* decoded;
    } cases[] = {
        {"a%2Fb%2fc", "a/b/c"},
        {"50% off", "50% off"},
        {"50%20off", "50 off"},
        {"100%", "100%"},
        {"%4", "%4"},
        {"%zz%", "%zz%"},
        {"%2541", "%41"}, // one pass: a decoded "%" is not decoded again
        {"a+b", "a+b"},
        {"caf%C3%A9", "caf\xC3\xA9"},           // UTF-8 bytes
        {"%E9t%E9", "\xC3\xA9t\xC3\xA9"},       // not UTF-8: Windows-1252
        {"line%0D%0Abreak", "line%0D%0Abreak"}, // control characters stay escaped
        {"q=a%3Db%26c", "q=a=b&c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(connect.DecodedHTMLString(QString::fromUtf8(c.text)), QString::fromUtf8(c.decoded))
            << c.text;
}

// Codes 9060, 12007 and 12017 map to fixed messages that ignore the text argument. Any other code
// gives "Error #", the code, a space and the text, as the 404 case shows.
TEST_F(ClsConnectTest, GetErrorMessageNamesTheKnownCodes) {
    EXPECT_EQ(connect.GetErrorMessage(9060, QStringLiteral("x")),
              QStringLiteral("Error: Connection Timed Out."));
    EXPECT_EQ(connect.GetErrorMessage(12007, QStringLiteral("whatever")),
              QStringLiteral("Error: Server is down."));
    EXPECT_EQ(connect.GetErrorMessage(12017, QString()), QStringLiteral("Error: Transfer Aborted."));
    EXPECT_EQ(connect.GetErrorMessage(404, QStringLiteral("Not Found")),
              QStringLiteral("Error #404 Not Found"));
}

TEST_F(ClsConnectTest, FindhrefURLReadsTheFirstHref) {
    // FindhrefURL finds the first "href" regardless of case, skips spaces after "=", and returns a
    // quoted value with its inner spaces. An unquoted value ends at the next space or ">".
    const struct {
        const char* text;
        const char* url;
    } cases[] = {
        {"<a class=x href=\"http://a.com/b c\" id=y>", "http://a.com/b c"},
        {"<a HREF=http://a.com/b>t</a>", "http://a.com/b"},
        {"<a href=http://a.com/b class=z>", "http://a.com/b"},
        {"<a href= \"http://a.com/\">", "http://a.com/"},
        {"<a name=x>", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(connect.FindhrefURL(QString::fromUtf8(c.text)), QString::fromUtf8(c.url)) << c.text;

    // An unquoted value with no space or ">" after it returns an empty string and writes an error
    // line to the log. The check uses startsWith because more text may follow the message.
    EXPECT_EQ(connect.FindhrefURL(QStringLiteral("href=abc")), QString());
    EXPECT_TRUE(
        tree.errorLog().startsWith("clsConnect_FindhrefURL error:  Invalid procedure call or argument"));
}

TEST_F(ClsConnectTest, FindActionURLReadsTheFormAction) {
    // FindActionURL returns the action value and also shortens the caller's string to what follows
    // the value. After a quoted value the string starts at the closing quote, and after an
    // unquoted one it starts at ">". Without an action, both the result and the string are left
    // untouched.
    QString form = QStringLiteral("<form method=get ACTION= \"/search?q=1\" id=f><input>");
    EXPECT_EQ(connect.FindActionURL(form), QStringLiteral("/search?q=1"));
    EXPECT_EQ(form, QStringLiteral("\" id=f><input>"));

    QString plain = QStringLiteral("<form action=/go><b>");
    EXPECT_EQ(connect.FindActionURL(plain), QStringLiteral("/go"));
    EXPECT_EQ(plain, QStringLiteral("><b>"));

    QString none = QStringLiteral("<form method=get>");
    EXPECT_EQ(connect.FindActionURL(none), QString());
    EXPECT_EQ(none, QStringLiteral("<form method=get>"));
}

// AddCollection returns a new 1-based collection with the second collection's items first and the
// first collection's after them. Keys are dropped, so the key "k" present in both inputs does not
// collide and Contains("k") is false.
TEST_F(ClsConnectTest, AddCollectionPutsTheSecondFirstWithoutKeys) {
    vb::Collection<QString> first;
    first.Add(QStringLiteral("a"), QStringLiteral("k"));
    vb::Collection<QString> second;
    second.Add(QStringLiteral("b"), QStringLiteral("k"));
    second.Add(QStringLiteral("c"));
    const vb::Collection<QString> joined = clsConnect::AddCollection(first, second);
    ASSERT_EQ(joined.Count(), 3);
    EXPECT_EQ(joined[1], QStringLiteral("b"));
    EXPECT_EQ(joined[2], QStringLiteral("c"));
    EXPECT_EQ(joined[3], QStringLiteral("a"));
    EXPECT_FALSE(joined.Contains(QStringLiteral("k")));
}

// The original routines held positions in 16 bits; ours work on pages of any length.
TEST_F(ClsConnectTest, WorksBeyondSixteenBitPositions) {
    // Each filler places the following markers past index 100000, and the final escape sits beyond
    // 200000.
    const QString filler(100000, QLatin1Char('x'));
    QString page = filler + QStringLiteral("<ol><li>one</li></ol>") + filler +
                   QStringLiteral("<p>Results 1 of <b>9,999</b> pages</p>") + QStringLiteral("a%2Fb");
    EXPECT_EQ(connect.GetMatchesCounts(page, QStringLiteral("Results"), QStringLiteral("pages")),
              QStringLiteral("9,999"));
    EXPECT_TRUE(connect.DecodedHTMLString(page).endsWith(QStringLiteral("a/b")));
    // "<OL>" matches "<ol>" regardless of case. FindSection leaves page holding the text after
    // "</ol>", which starts with the second filler, so the startsWith check below still holds.
    QString area = connect.FindSection(page, QStringLiteral("<OL>"), QStringLiteral("</ol>"));
    EXPECT_EQ(connect.FindSection(area, QStringLiteral("<li>"), QStringLiteral("</li>")),
              QStringLiteral("<li>one"));
    EXPECT_TRUE(page.startsWith(filler));
    // None of these calls may log an error at this length.
    EXPECT_TRUE(tree.errorLog().isEmpty());
}

// The scanner's own search must agree with Qt's case-insensitive search on every input.
TEST(MarkerScanTest, FindAgreesWithQtCaseInsensitiveSearch) {
    // A fixed seed makes any failure repeat on every run. The alphabet mixes upper and lower case,
    // including accented letters, so case folding beyond plain ASCII is exercised.
    QRandomGenerator random(20261214);
    const QString alphabet = QStringLiteral("aAbB<>/= \xE9\xC9");
    const auto randomText = [&](int length) {
        QString text;
        for (int i = 0; i < length; ++i)
            text += alphabet[random.bounded(static_cast<int>(alphabet.size()))];
        return text;
    };
    for (int round = 0; round < 5000; ++round) {
        const QString text = randomText(random.bounded(120));
        const QString marker = randomText(1 + random.bounded(4));
        // from ranges from 0 to the text length inclusive, so a search that starts at the very end
        // is covered.
        const qsizetype from = random.bounded(static_cast<int>(text.size()) + 1);
        EXPECT_EQ(MarkerScan::find(text, marker, from), text.indexOf(marker, from, Qt::CaseInsensitive))
            << text.toStdString() << " / " << marker.toStdString() << " @" << from;
        // findLast is compared with lastIndexOf started at the last position where a whole marker
        // fits. A marker longer than the text expects -1.
        const qsizetype lastStart = text.size() - marker.size();
        EXPECT_EQ(MarkerScan::findLast(text, marker),
                  lastStart < 0 ? -1 : text.lastIndexOf(marker, lastStart, Qt::CaseInsensitive))
            << text.toStdString() << " / " << marker.toStdString();
    }
}

// --- real result pages -----------------------------------------------------------------------

QString fixturePage(const char* name) {
    QFile file(QStringLiteral(VT_SOURCE_DIR "/tests/fixtures/serp/") + QLatin1String(name));
    // A missing or unreadable fixture gives an empty string, and the callers' ASSERT_FALSE then
    // stops the test.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

struct ParsedEntry {
    QString url;
    QString title;
};

// Cuts a result page as the result-page parser does.
std::vector<ParsedEntry> parsePage(QString page, const QStringList& markers) {
    clsConnect connect;
    std::vector<ParsedEntry> entries;
    QString area = connect.FindSection(page, markers[0], markers[1]);
    while (!area.isEmpty() && MarkerScan::find(area, markers[2]) >= 0 &&
           MarkerScan::find(area, markers[3]) >= 0 && entries.size() < 1000) {
        const QString entry = connect.FindSection(area, markers[2], markers[3]);
        entries.push_back({connect.GetRankingElement(entry, markers[4], markers[5]),
                           connect.GetRankingElement(entry, markers[6], markers[7])});
    }
    return entries;
}

TEST_F(ClsConnectTest, CutsTheOrganicResultsOfARealGooglePage) {
    const QString page = fixturePage("serposcope-google-desktop.html");
    ASSERT_FALSE(page.isEmpty());
    const QStringList markers{QStringLiteral("id=\"ires\">"),      QStringLiteral("<div id=\"foot\""),
                              QStringLiteral("<div class=\"rc\""), QStringLiteral("</h3>"),
                              QStringLiteral("href=\""),           QStringLiteral("\""),
                              QStringLiteral("<h3 class=\"r\">"),  QStringLiteral("</h3>")};
    const std::vector<ParsedEntry> entries = parsePage(page, markers);

    // The .res file lists the expected URLs one per line, and each is trimmed so that a trailing
    // "\r" does not break the comparison.
    QStringList expected =
        QString::fromUtf8([] {
            QFile file(QStringLiteral(VT_SOURCE_DIR "/tests/fixtures/serp/serposcope-google-desktop.res"));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }())
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(entries.size(), static_cast<size_t>(expected.size()));
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i].url, expected[static_cast<int>(i)].trimmed()) << i;
    EXPECT_EQ(entries[0].title, QStringLiteral("Open source rank checker for SEO | serposcope"));
    // The match count comes from the same unmodified page, because parsePage worked on its own
    // copy.
    EXPECT_EQ(
        connect.GetMatchesCounts(page, QStringLiteral("id=\"resultStats\">"), QStringLiteral("results")),
        QStringLiteral("About3,630"));
}

// Truncated and shuffled pages must never hang the cutting loop or crash it.
TEST_F(ClsConnectTest, SurvivesTruncatedPages) {
    const QString page = fixturePage("openserp-bing-results.html");
    ASSERT_FALSE(page.isEmpty());
    const QStringList markers{QStringLiteral("<ol id=\"b_results\""),
                              QStringLiteral("<li class=\"b_pag"),
                              QStringLiteral("<li class=\"b_algo\""),
                              QStringLiteral("</h2>"),
                              QStringLiteral("href=\""),
                              QStringLiteral("\""),
                              QStringLiteral("\">"),
                              QStringLiteral("</a>")};
    // The full page yields exactly 9 entries. Each random slice runs from start for up to the rest
    // of the page, and cutting it must finish with no more entries than the whole page gives.
    EXPECT_EQ(parsePage(page, markers).size(), 9u);
    QRandomGenerator random(7);
    for (int round = 0; round < 40; ++round) {
        const qsizetype start = random.bounded(static_cast<int>(page.size()));
        const qsizetype length = random.bounded(static_cast<int>(page.size() - start) + 1);
        EXPECT_LE(parsePage(page.mid(start, length), markers).size(), 9u);
    }
}

} // namespace
