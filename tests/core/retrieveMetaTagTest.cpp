/*
 * Checks modStartUp::retrieveMetaTag, which fills keywords, description, title and body text from
 * a page through out parameters; read collects the four into a Meta. The cases cover attribute
 * order and quoting, which meta tags count, and malformed pages, which must not log an error.
 */
#include "core/modStartUp.h"

#include "QStringPrinter.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

namespace {

struct Meta {
    QString keywords, description, title, body;
};

// Starts from empty strings, so a value the page never sets stays empty.
Meta read(const QString& html) {
    Meta meta;
    modStartUp::retrieveMetaTag(html, meta.keywords, meta.description, meta.title, meta.body);
    return meta;
}

} // namespace

// Meta attributes match in any case, in either order and with either quote. The title keeps its
// outer blanks but folds inner runs. The body drops tags and script text, turns &nbsp; into a
// blank and &quot; into a quote, and trims the trailing tab.
TEST(retrieveMetaTag, ReadsHeadMetaTitleAndBody) {
    const Meta meta = read(QStringLiteral(
        "<html><head><TITLE> My  Page </TITLE>\r\n"
        "<META CONTENT=\"a, b, c\" NAME=\"Keywords\">\n"
        "<meta name='description' content=\"Best tools\" />\n"
        "</head><body><p>Hello</p>  <script>var x = '<b>';</script>World <b>again</b>&nbsp;&quot;q&quot;\t"
        "</body></html>"));
    EXPECT_EQ(meta.keywords, QStringLiteral("a, b, c"));
    EXPECT_EQ(meta.description, QStringLiteral("Best tools"));
    EXPECT_EQ(meta.title, QStringLiteral(" My Page "));
    EXPECT_EQ(meta.body, QStringLiteral("Hello World again \"q\""));
}

TEST(retrieveMetaTag, NameAttributeTellsKeywordsFromDescription) {
    // The description mentions keywords, the keywords tag comes after its content: the name decides.
    const Meta meta =
        read(QStringLiteral("<head><meta name=\"description\" content=\"keywords for everyone\">"
                            "<meta content=\"x,y\" name=\"keywords\">"
                            "<meta property=\"og:description\" content=\"other\"></head>"));
    // The og:description tag has no name attribute, so it does not replace the description.
    EXPECT_EQ(meta.description, QStringLiteral("keywords for everyone"));
    EXPECT_EQ(meta.keywords, QStringLiteral("x,y"));
}

// Only meta tags before <body> count, and a later one in the head replaces an earlier one. A tag
// without content leaves the value as it was.
TEST(retrieveMetaTag, MetaOnlyInTheHeadAndLaterTagsWin) {
    const Meta meta =
        read(QStringLiteral("<meta name=keywords content=first><meta name=keywords content=second>"
                            "<meta name=description>"
                            "<body><meta name=\"keywords\" content=\"late\">Text"));
    EXPECT_EQ(meta.keywords, QStringLiteral("second"));
    EXPECT_EQ(meta.description, QString()); // no content: unchanged
    EXPECT_EQ(meta.body, QStringLiteral("Text"));
}

// The title is seeded with "unset" to tell whether it was assigned at all; only <title> followed
// by </title> sets it, even to empty. An unclosed script ends the body text, a lone < cuts off
// what follows, and a page without <body> gives no body. TempTree collects the error log, which
// must stay empty.
TEST(retrieveMetaTag, MalformedPagesNeverFail) {
    TempTree tree;
    const struct {
        QString html;
        QString body;
        bool hasTitle;
    } cases[] = {
        {QStringLiteral("</title><title>x"), QString(), false},
        {QStringLiteral("<body>a<script>never closed<b>b</b>"), QStringLiteral("a"), false},
        {QStringLiteral("<body>text < more"), QStringLiteral("text"), false},
        {QStringLiteral("no markup at all"), QString(), false},
        {QStringLiteral("<title></title>"), QString(), true},
        {QString(), QString(), false},
    };
    for (const auto& c : cases) {
        Meta meta;
        meta.title = QStringLiteral("unset");
        modStartUp::retrieveMetaTag(c.html, meta.keywords, meta.description, meta.title, meta.body);
        EXPECT_EQ(meta.body, c.body) << c.html.toStdString();
        EXPECT_EQ(meta.title != QStringLiteral("unset"), c.hasTitle) << c.html.toStdString();
    }
    EXPECT_TRUE(tree.errorLog().isEmpty());
}
