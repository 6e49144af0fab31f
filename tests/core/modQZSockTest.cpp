/*
 * Checks modQZSock's HTML-to-text conversion, field splitting, URL path and folder readers, and
 * two query encoders against fixed inputs. kRule is the text a horizontal rule tag becomes in the
 * StripHTML table.
 */
#include "core/modQZSock.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

using namespace modQZSock;

namespace {
// CR LF, then 50 dashes, then CR LF: what <hr> turns into.
const QString kRule = QStringLiteral("\r\n") + QString(50, '-') + QStringLiteral("\r\n");
}

// <p>, <dl> and </h1> become a blank line, and <br> and <br /> in any case become one CR LF. <br/>
// and the other tags shown simply vanish, keeping script text. A lone < without > is removed while
// its blanks stay, a bare LF becomes CR LF, and entities stay as written. Blanks at line starts
// and ends are dropped in text with breaks, but "no breaks  " keeps its trailing blanks.
TEST(StripHTML, TagsBecomeLineBreaks) {
    const struct {
        QString html;
        QString text;
    } cases[] = {
        {QStringLiteral("<p>One</p><p>Two<br>Three</p>"), QStringLiteral("\r\n\r\nOne\r\n\r\nTwo\r\nThree")},
        {QStringLiteral("a<hr>b"), QStringLiteral("a") + kRule + QStringLiteral("b")},
        {QStringLiteral("a<br/>b"), QStringLiteral("ab")},
        {QStringLiteral("a<br />b"), QStringLiteral("a\r\nb")},
        {QStringLiteral("a<BR>b"), QStringLiteral("a\r\nb")},
        {QStringLiteral("<h1>Head</h1>Text"), QStringLiteral("Head\r\n\r\nText")},
        {QStringLiteral("<h6>Head</h6>Text"), QStringLiteral("HeadText")},
        {QStringLiteral("<dl><dt>x</dl>"), QStringLiteral("\r\n\r\nx")},
        {QStringLiteral("x < y"), QStringLiteral("x  y")},
        {QStringLiteral("line1\n   line2"), QStringLiteral("line1\r\nline2")},
        {QStringLiteral("a\r\n  b  "), QStringLiteral("a\r\nb")},
        {QStringLiteral("no breaks  "), QStringLiteral("no breaks  ")},
        {QStringLiteral("&amp; <script>x</script>"), QStringLiteral("&amp; x")},
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StripHTML(c.html), c.text) << c.html.toStdString();
}

// 20000 repeats of a bold word and <br> check that the whole input is converted. Each repeat gives
// "w" plus CR LF, 3 characters, so 60000 in all.
TEST(StripHTML, LongTextsWorkWhole) {
    QString html;
    for (int i = 0; i < 20000; ++i)
        html += QStringLiteral("<b>w</b><br>");
    const QString text = StripHTML(html);
    EXPECT_EQ(text.size(), 20000 * 3); // "w" CR LF each
    EXPECT_TRUE(text.startsWith(QStringLiteral("w\r\nw")));
}

// Fields count from 1, and 0 is read as 1. A field past the end, or between two adjacent
// delimiters, is empty. The delimiter matches in any case: "1xX2x3" split on X gives 1, empty, 2,
// 3, so field 3 is "2". A 40000-character first field does not limit the search.
TEST(ParseString, Fields) {
    EXPECT_EQ(ParseString(QStringLiteral("a b c"), QStringLiteral(" "), 2), QStringLiteral("b"));
    EXPECT_EQ(ParseString(QStringLiteral("a b c"), QStringLiteral(" "), 3), QStringLiteral("c"));
    EXPECT_EQ(ParseString(QStringLiteral("a b c"), QStringLiteral(" "), 4), QString());
    EXPECT_EQ(ParseString(QStringLiteral("abc"), QStringLiteral(" "), 1), QStringLiteral("abc"));
    EXPECT_EQ(ParseString(QStringLiteral("a b"), QStringLiteral(" "), 0), QStringLiteral("a"));
    EXPECT_EQ(ParseString(QStringLiteral("1xX2x3"), QStringLiteral("X"), 3), QStringLiteral("2"));
    EXPECT_EQ(ParseString(QStringLiteral("a,,b"), QStringLiteral(","), 2), QString());
    QString longText(40000, 'a');
    longText += QStringLiteral("|tail");
    EXPECT_EQ(ParseString(longText, QStringLiteral("|"), 2), QStringLiteral("tail"));
}

// GetURLPath returns what follows the first slash after the host. It is empty when nothing follows
// that slash or there is none.
TEST(UrlParts, PathAndFolder) {
    EXPECT_EQ(GetURLPath(QStringLiteral("//host/x/y.htm?q=1")), QStringLiteral("x/y.htm?q=1"));
    EXPECT_EQ(GetURLPath(QStringLiteral("http://host/")), QString());
    EXPECT_EQ(GetURLPath(QStringLiteral("host.net")), QString());

    // GetURLFolder drops the scheme. It also drops a file name, or a last segment holding a query
    // as in "search?q=x", while a plain last segment such as "c" stays. A slash inside the query
    // does not count, and the dot in "a.b" is kept.
    const struct {
        const char* url;
        const char* folder;
    } cases[] = {
        {"//host/b/c/page.htm", "host/b/c"},
        {"//host/b/c/", "host/b/c"},
        {"//host/b/c", "host/b/c"},
        {"ftp://host/b/c/page.htm", "host/b/c"},
        {"//host/cgi/search?q=x", "host/cgi"},
        {"//host", "host"},
        {"host?x=1", "host."},
        {"http://host/a.b/file?x=1/2", "host/a.b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetURLFolder(QString::fromUtf8(c.url)), QString::fromUtf8(c.folder)) << c.url;
}

// Blanks become +, and the listed punctuation becomes %XX in upper-case hex. Letters, digits and -
// _ . * @ stay as they are, and non-ASCII letters pass through unencoded.
TEST(QueryEncoding, URLEncodeTable) {
    const struct {
        QString text;
        QString encoded;
    } cases[] = {
        {QStringLiteral("a+b & 'x'"), QStringLiteral("a%2Bb+%26+%27x%27")},
        {QStringLiteral("\""), QStringLiteral("%22")},
        {QStringLiteral("café"), QStringLiteral("café")},
        {QStringLiteral("A-z_0.9*@"), QStringLiteral("A-z_0.9*@")},
        {QStringLiteral("~!#$%^&()+`={}|[]\\:;<>?,/"),
         QStringLiteral("%7E%21%23%24%25%5E%26%28%29%2B%60%3D%7B%7D%7C%5B%5D%5C%3A%3B%3C%3E%3F%2C%2F")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(URLEncode(c.text), c.encoded) << c.text.toStdString();
}

// Every byte of the UTF-8 form is escaped, letters included. The one CJK character therefore gives
// three escapes, and an empty string stays empty.
TEST(QueryEncoding, EncodedStringXEscapesEveryByte) {
    EXPECT_EQ(EncodedStringX(QStringLiteral("a b")), QStringLiteral("%61%20%62"));
    EXPECT_EQ(EncodedStringX(QStringLiteral("中")), QStringLiteral("%E4%B8%AD"));
    EXPECT_EQ(EncodedStringX(QString()), QString());
}
