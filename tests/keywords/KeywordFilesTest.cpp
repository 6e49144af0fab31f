/*
 * Checks kwfiles, which stores keyword data on disk, and kwgather, which turns engine pages and
 * settings into keywords, URLs and requests. Each search term gets a file named by TermFileName
 * inside a language folder under the work folder, with one "keyword;count;KEI" line per row.
 * Keywords.dat lists the search terms. Further checks cover CSV export and import, keyword
 * cleaning, engine name and label mapping, match filters, meta keyword reading, result URL
 * extraction from an engine entry's markers, and how a query request is built from an engine
 * entry.
 */
#include "keywords/KeywordBuilderFiles.h"
#include "keywords/KeywordGathering.h"
#include "support/TempTree.h"

#include <QDir>
#include <QFile>

namespace {

// Collects Keyword() from each row in the rows' order.
QStringList keywordsOf(const KWBuilderRows& rows) {
    QStringList keywords;
    for (const auto& row : rows)
        keywords.append(row->Keyword());
    return keywords;
}

} // namespace

class KeywordFilesTest : public TempTreeTest {
protected:
    // The returned folder ends with a separator, since tests append "German/" or "Keywords.dat"
    // directly to it.
    QString work() { return kwfiles::WorkFolder(tree.workingFolder()); }
};

// The row with an empty keyword is never written. A new row writes count 0 and KEI -1.00, and a
// KEI of 3.456 is written with two decimals as 3.46.
TEST_F(KeywordFilesTest, ANewRowIsWrittenWithZeroCountAndMinusOneKei) {
    KWBuilderRows rows;
    rows.Add(std::make_shared<clsKWBuilder>(), QString()); // empty keywords are never written
    auto row = std::make_shared<clsKWBuilder>();
    row->setKeyword(QStringLiteral("red shoes"));
    rows.Add(row, row->Keyword());
    auto rated = std::make_shared<clsKWBuilder>();
    rated->setKeyword(QStringLiteral("blue"));
    rated->setSearch(1200);
    rated->setKEI(3.456);
    rows.Add(rated, rated->Keyword());
    EXPECT_EQ(kwfiles::FormatTermFile(rows), QStringLiteral("red shoes;0;-1.00\r\nblue;1200;3.46\r\n"));

    // The path is work folder, KWBuilder, language, then the term's file name, in which the blank
    // has become "_".
    const QString path = kwfiles::TermFilePath(work(), QStringLiteral("German"), QStringLiteral("red shoes"));
    EXPECT_TRUE(path.endsWith(QStringLiteral("/KWBuilder/German/red_shoes.dat"))) << path.toStdString();
    ASSERT_TRUE(kwfiles::WriteTermFile(path, rows));
    // WriteTermFile writes the formatted text plus one more CRLF.
    EXPECT_EQ(tree.readFile(path), QByteArray("red shoes;0;-1.00\r\nblue;1200;3.46\r\n\r\n"));
    // Rows are indexed from 1, and the KEI read back is the rounded 3.46 stored on disk, not
    // 3.456.
    const KWBuilderRows back = kwfiles::ReadTermFile(path);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back[1]->Search(), 0);
    EXPECT_EQ(back[1]->KEI(), -1);
    EXPECT_EQ(back[2]->Search(), 1200);
    EXPECT_DOUBLE_EQ(back[2]->KEI(), 3.46);
}

// A blank and "_" both map to "_", so "a b" and "a_b" give the same name. "+" and "/" are
// percent-encoded, so a term never creates subfolders, and ".." gets ".dat" appended like any
// other term.
TEST_F(KeywordFilesTest, TermFileNames) {
    const struct {
        QString term;
        QString name;
    } cases[] = {{QStringLiteral("a b"), QStringLiteral("a_b.dat")},
                 {QStringLiteral("a_b"), QStringLiteral("a_b.dat")},
                 {QStringLiteral("a+b"), QStringLiteral("a%2Bb.dat")},
                 {QStringLiteral(" shoes"), QStringLiteral("_shoes.dat")},
                 {QStringLiteral("../../etc/passwd"), QStringLiteral("..%2F..%2Fetc%2Fpasswd.dat")},
                 {QStringLiteral(".."), QStringLiteral("...dat")}};
    for (const auto& c : cases)
        EXPECT_EQ(kwfiles::TermFileName(c.term), c.name) << c.term.toStdString();

    // Long terms are cut but never share a file; the name stays within the file system's limit.
    const QString longA = QString(300, QChar(0x00e9)) + QStringLiteral("a");
    const QString longB = QString(300, QChar(0x00e9)) + QStringLiteral("b");
    const QString nameA = kwfiles::TermFileName(longA), nameB = kwfiles::TermFileName(longB);
    EXPECT_NE(nameA, nameB);
    EXPECT_LE(nameA.toUtf8().size(), 255);
    EXPECT_TRUE(nameA.endsWith(QStringLiteral(".dat")));
    const QString path = kwfiles::TermFilePath(work(), QStringLiteral("German"), longA);
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(kwfiles::WriteTermFile(path, {}));
}

// Each pair must map to different names: tabs and other control characters are percent-encoded,
// "%" itself becomes "%25", and lone surrogate halves get names of their own. Writing one row to
// the first file of a pair and an empty file to the second, then reading the first file back,
// shows the two files are separate.
TEST_F(KeywordFilesTest, TermsThatDifferOnlyInCharactersAFileNameCannotHoldGetFilesOfTheirOwn) {
    const QChar lowHalf(char16_t(0xDC00)), highHalf(char16_t(0xD800));
    const struct {
        QString a, b;
    } pairs[] = {{QStringLiteral("a\tb"), QStringLiteral("a b")},
                 {QStringLiteral("a\tb"), QStringLiteral("a_b")},
                 {QStringLiteral("a\tb"), QStringLiteral("a\nb")},
                 {QStringLiteral("a\x01b"), QStringLiteral("a\x02b")},
                 {QStringLiteral("a\x7f"), QStringLiteral("a_")},
                 {QStringLiteral("a\tb"), QStringLiteral("a%09b")},
                 {QStringLiteral("a/b"), QStringLiteral("a\\b")},
                 {QStringLiteral("a/b"), QStringLiteral("a%2Fb")},
                 {QStringLiteral("a") + highHalf, QStringLiteral("a") + lowHalf},
                 {QStringLiteral("a") + highHalf, QStringLiteral("a%uD800")},
                 {QStringLiteral("a") + highHalf, QStringLiteral("a") + QChar(char16_t(0xFFFD))}};
    const QString folder = work() + QStringLiteral("German/");
    for (const auto& pair : pairs) {
        const QString a = kwfiles::TermFileName(pair.a), b = kwfiles::TermFileName(pair.b);
        EXPECT_NE(a, b) << a.toStdString();
        // Both reach the disk under their own names.
        KWBuilderRows rows;
        auto row = std::make_shared<clsKWBuilder>();
        row->setKeyword(QStringLiteral("kept"));
        rows.Add(row, row->Keyword());
        ASSERT_TRUE(
            kwfiles::WriteTermFile(kwfiles::TermFilePath(work(), QStringLiteral("German"), pair.a), rows));
        ASSERT_TRUE(
            kwfiles::WriteTermFile(kwfiles::TermFilePath(work(), QStringLiteral("German"), pair.b), {}));
        EXPECT_EQ(
            kwfiles::ReadTermFile(kwfiles::TermFilePath(work(), QStringLiteral("German"), pair.a)).Count(), 1)
            << a.toStdString();
        // Removes the language folder so the next pair starts with no files.
        QDir(folder).removeRecursively();
    }
    // Terms of printable characters keep the names their files have always had; a term of
    // characters outside the basic plane too.
    EXPECT_EQ(kwfiles::TermFileName(QStringLiteral("100% cotton")), QStringLiteral("100%25_cotton.dat"));
    EXPECT_EQ(kwfiles::TermFileName(QString::fromUtf8("sch\xC3\xB6n \xF0\x9F\x91\x9F")),
              QString::fromUtf8("sch\xC3\xB6n_\xF0\x9F\x91\x9F.dat"));
    EXPECT_EQ(kwfiles::TermFileName(QStringLiteral("a\tb")), QStringLiteral("a%09b.dat"));
}

TEST_F(KeywordFilesTest, LanguageLabelsBecomeFolderNamesOnlyThroughTheSanitiser) {
    const QString folder = work();
    // A language of ".." gives an empty path. In a language label "/" becomes "_", unlike in a
    // term, where it is percent-encoded. An empty language or an empty term also gives an empty
    // path.
    EXPECT_TRUE(kwfiles::TermFilePath(folder, QStringLiteral(".."), QStringLiteral("x")).isEmpty());
    const QString path = kwfiles::TermFilePath(folder, QStringLiteral("../x"), QStringLiteral("t"));
    EXPECT_EQ(path, folder + QStringLiteral(".._x/t.dat"));
    EXPECT_TRUE(kwfiles::TermFilePath(folder, QString(), QStringLiteral("t")).isEmpty());
    EXPECT_TRUE(kwfiles::TermFilePath(folder, QStringLiteral("English"), QString()).isEmpty());
}

TEST_F(KeywordFilesTest, BadTermFileLinesAreSkippedAndLoggedTheRestRead) {
    const QString text = QStringLiteral("one;5;1.50\r\nbad count;x;1\r\nbad kei;3;abc\r\nONE;1;1\r\n"
                                        "\r\nhalf;2.5;1\r\ntwo\r\nthree;7\r\n");
    // The count must be an integer, so "x" and "2.5" are rejected, and KEI must be numeric. "ONE"
    // repeats "one" apart from case and is skipped. A line with the keyword only, or with no KEI,
    // takes count 0 and KEI -1 as defaults.
    const KWBuilderRows rows = kwfiles::ParseTermFile(text, QStringLiteral("tag: "));
    EXPECT_EQ(keywordsOf(rows),
              (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
    // rows[3] is the third kept row, "three", with its count and the default KEI.
    EXPECT_EQ(rows[3]->Search(), 7);
    EXPECT_EQ(rows[3]->KEI(), -1);
    const QString log = QString::fromUtf8(tree.errorLog());
    // Each log entry is the given tag, the line number counted from 1, and the raw line text.
    EXPECT_TRUE(log.contains(QStringLiteral("tag: line 2 skipped: bad count;x;1")));
    EXPECT_TRUE(log.contains(QStringLiteral("line 3 skipped")));
    EXPECT_TRUE(log.contains(QStringLiteral("line 4 skipped")));
    EXPECT_TRUE(log.contains(QStringLiteral("line 6 skipped")));
}

TEST_F(KeywordFilesTest, SearchTermsAreStoredOnceInTheFirstSpelling) {
    const QString folder = work();
    // A folder without Keywords.dat reads as an empty list.
    EXPECT_TRUE(kwfiles::ReadSearchTerms(folder).isEmpty());
    // Empty terms and repeats that differ only in case are dropped, keeping the first spelling.
    // Terms are not trimmed, so " red shoes" keeps its blank. The file ends with an extra CRLF, so
    // an empty list writes a lone CRLF.
    ASSERT_TRUE(kwfiles::WriteSearchTerms(
        folder, {QStringLiteral("Shoes"), QString(), QStringLiteral("shoes"), QStringLiteral(" red shoes")}));
    EXPECT_EQ(tree.readFile(folder + QStringLiteral("Keywords.dat")),
              QByteArray("Shoes\r\n red shoes\r\n\r\n"));
    EXPECT_EQ(kwfiles::ReadSearchTerms(folder),
              (QStringList{QStringLiteral("Shoes"), QStringLiteral(" red shoes")}));
    ASSERT_TRUE(kwfiles::WriteSearchTerms(folder, {}));
    EXPECT_EQ(tree.readFile(folder + QStringLiteral("Keywords.dat")), QByteArray("\r\n"));
}

// Fields are joined by ", " and records by CRLF, with no line end after the last record. Fields
// holding commas, quotes, line breaks or edge blanks are quoted with inner quotes doubled, and an
// empty field writes nothing. ParseCsv restores the same records even with a trailing CRLF added.
TEST(KeywordCsv, FieldsWithCommasQuotesAndLineBreaksSurvive) {
    const QList<QStringList> records{
        {QStringLiteral("[Keywords]"), QStringLiteral("[Language]"), QStringLiteral("[KEI]")},
        {QStringLiteral("shoes, \"red\""), QStringLiteral("English"), QStringLiteral("0.5")},
        {QStringLiteral("two\r\nlines"), QString(), QStringLiteral(" padded ")}};
    const QString text = kwfiles::FormatCsv(records);
    EXPECT_EQ(text, QStringLiteral("[Keywords], [Language], [KEI]\r\n\"shoes, \"\"red\"\"\", English, 0.5\r\n"
                                   "\"two\r\nlines\", , \" padded \""));
    EXPECT_EQ(kwfiles::ParseCsv(text + QStringLiteral("\r\n")), records);
}

// A cell that starts with "=", "+", "-", "@", a tab or a CR is written with a leading apostrophe,
// and then quoted if it needs quoting anyway, as with the CR and the inner quotes. An "="
// elsewhere in the cell changes nothing, and an empty cell stays empty.
TEST(KeywordCsv, FormulaCellsAreWrittenAsText) {
    const struct {
        const char* cell;
        const char* written;
    } cases[] = {{"=2+5", "'=2+5"},
                 {"+A1*3", "'+A1*3"},
                 {"-1+1", "'-1+1"},
                 {"@SUM(A1:A3)", "'@SUM(A1:A3)"},
                 {"\tcmd", "'\tcmd"},
                 {"\rcmd", "\"'\rcmd\""},
                 {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
                 {"shoes=boots", "shoes=boots"},
                 {"", ""}};
    for (const auto& c : cases) {
        const QString cell = QString::fromUtf8(c.cell);
        const QString text = kwfiles::FormatCsv({{cell, QStringLiteral("English")}});
        EXPECT_EQ(text, QString::fromUtf8(c.written) + QStringLiteral(", English")) << c.cell;
        // Read back, the cell is the apostrophe and the text as it was.
        const QString expected =
            cell.isEmpty() || cell == QStringLiteral("shoes=boots") ? cell : QLatin1Char('\'') + cell;
        EXPECT_EQ(kwfiles::ParseCsv(text).value(0).value(0), expected) << c.cell;
    }
}

TEST(KeywordCleaning, SeparatorsAndLineBreaksNeverReachAStoredKeyword) {
    // Semicolons go, outer blanks are trimmed, and a CRLF or a tab becomes one blank, so
    // "a\r\nb\tc" gives "a b c".
    EXPECT_EQ(kwfiles::CleanKeyword(QStringLiteral(" blue shoes; cheap ")),
              QStringLiteral("blue shoes cheap"));
    EXPECT_EQ(kwfiles::CleanKeyword(QStringLiteral("a\r\nb\tc")), QStringLiteral("a b c"));
}

// Plain "Google" means English, and a known code in parentheses maps to its label. Blanks inside
// the parentheses are ignored, an unknown code comes back as it is, and text after the closing
// parenthesis makes the name fall back to English.
TEST(KeywordLabels, EngineNamesAndLabels) {
    const struct {
        const char* engine;
        const char* label;
    } cases[] = {{"Google", "English"},       {"Google(de)", "German"},   {"Google(uk)", "English(uk)"},
                 {"Google(fr)", "Franch"},    {"Google(es)", "Spainish"}, {"Engine(jp)", "jp"},
                 {"Google(de) x", "English"}, {"Google( it )", "Italian"}};
    for (const auto& c : cases)
        EXPECT_EQ(kwgather::GetCountryFromEngineName(QString::fromLatin1(c.engine)),
                  QString::fromLatin1(c.label))
            << c.engine;
    // GetEngineName maps a label back to an engine name, ignoring case, and gives an empty string
    // for an unknown label.
    EXPECT_EQ(kwgather::GetEngineName(QStringLiteral("german")), QStringLiteral("Google(de)"));
    EXPECT_EQ(kwgather::GetEngineName(QStringLiteral("English")), QStringLiteral("Google"));
    EXPECT_EQ(kwgather::GetEngineName(QStringLiteral("jp")), QString());
}

// An exact match compares keyword and term after trimming and ignoring case. A phrase match needs
// the term, including its leading blank, inside the keyword, which is why "redshoes" fails. A
// broad match always holds, and an unknown filter never does.
TEST(KeywordLabels, MatchFilters) {
    const struct {
        const char* filter;
        const char* keyword;
        const char* term;
        bool match;
    } cases[] = {{"Exact match", "Shoes", " shoes ", true},     {"Exact match", "red shoes", "shoes", false},
                 {"Phrase match", "red shoes", " shoes", true}, {"Phrase match", "redshoes", " shoes", false},
                 {"Broad match", "anything", "shoes", true},    {"Other", "shoes", "shoes", false}};
    for (const auto& c : cases)
        EXPECT_EQ(kwgather::MatchFilter(QString::fromLatin1(c.keyword), QString::fromLatin1(c.filter),
                                        QString::fromLatin1(c.term)),
                  c.match)
            << c.filter << " " << c.keyword;
}

// Only meta tags inside the head count, and tag and attribute names are matched ignoring case. A
// missing </head> lets the search run to the end of the page, unclosed content runs to the end,
// and a head without a keywords meta gives an empty string.
TEST(KeywordGathering, MetaKeywordsOfTheHead) {
    const struct {
        const char* page;
        const char* keywords;
    } cases[] = {
        {"<html><HEAD><meta name=\"description\" content=\"d\"><META NAME=\"Keywords\" CONTENT=\"a, "
         "b\"></HEAD>",
         "a, b"},
        {"<html><head><title>t</title></head><body><meta name=\"keywords\" content=\"late\"></body>", ""},
        {"<html><body><meta name=\"keywords\" content=\"x\"></body>", ""},
        {"<head><meta name=\"keywords\" content=\"open head\">", "open head"},
        {"<head><meta name=\"keywords\" content=\"unclosed", "unclosed"},
        {"<head><meta http-equiv=\"x\"></head>", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(kwgather::ReadMetaKeywords(QString::fromUtf8(c.page)), QString::fromUtf8(c.keywords))
            << c.page;
}

TEST(KeywordGathering, KeywordListSplitsAtCommaThenSemicolonThenBlank) {
    // Each text is split at commas if it has any, otherwise at semicolons, otherwise at blanks,
    // and pieces keep their semicolons cleaned out. Empty pieces and repeats that differ only in
    // case are dropped, so "RED" is dropped while "Shoes" and "green" are kept. New rows get KEI
    // -1.
    const KWBuilderRows rows = kwgather::BuildKeywordList(
        {QStringLiteral("red shoes, blue shoes; cheap"), QString(), QStringLiteral("red;blue"),
         QStringLiteral("RED Shoes green"), QStringLiteral(" , ,")});
    EXPECT_EQ(keywordsOf(rows), (QStringList{QStringLiteral("red shoes"), QStringLiteral("blue shoes cheap"),
                                             QStringLiteral("red"), QStringLiteral("blue"),
                                             QStringLiteral("Shoes"), QStringLiteral("green")}));
    EXPECT_EQ(rows[1]->KEI(), -1);
}

// An engine whose results are the links of an ordered list.
static kwgather::EngineEntry orderedListEntry() {
    kwgather::EngineEntry entry;
    entry.ResultStart = QStringLiteral("<ol>");
    entry.ResultEnd = QStringLiteral("</ol>");
    entry.SectionStart = QStringLiteral("<li>");
    entry.SectionEnd = QStringLiteral("</li>");
    entry.BeginURL = QStringLiteral("<a href=\"");
    entry.EndURL = QStringLiteral("\"");
    return entry;
}

TEST(KeywordGathering, ResultUrlsAreCutOnceAndOnlyWebAddressesKept) {
    kwgather::EngineEntry entry = orderedListEntry();
    const QString page = QStringLiteral("<li><a href=\"http://outside.example.com/\">no</a></li><ol>"
                                        "<li><a href=\"http://www.one.com/a%20b\">1</a></li>"
                                        "<li><a href=\"www.two.com/x\">2</a></li>"
                                        "<li><a href=\"HTTP://WWW.ONE.COM/a b\">again</a></li>"
                                        "<li><a href=\"javascript:alert(1)\">js</a></li>"
                                        "<li><a href=\"ftp://files.example.com/x\">ftp</a></li>"
                                        "<li><a href=\"localhost\">bad</a></li>"
                                        "<li><a href=\"https://three.org/\">3</a></li>"
                                        "<li><a href=\"http://four.net/</ol>");
    EXPECT_EQ(kwgather::GetResultURLs(entry, page),
              (QStringList{QStringLiteral("http://www.one.com/a b"), QStringLiteral("http://www.two.com/x"),
                           QStringLiteral("https://three.org/")}));
    // Without a SectionEnd no section can be cut out, so nothing at all is found.
    entry.SectionEnd.clear();
    EXPECT_TRUE(kwgather::GetResultURLs(entry, page).isEmpty());
}

TEST(KeywordGathering, RepeatsAmongFiftyThousandResultsAreDropped) {
    kwgather::EngineEntry entry = orderedListEntry();
    QString page = QStringLiteral("<ol>");
    // i % 40000 makes results 40000 to 49999 repeat earlier ones, so 40000 unique URLs remain in
    // their first order, ending with site39999.
    for (int i = 0; i < 50000; ++i)
        page += QStringLiteral("<li><a href=\"http://site%1.example.com/\">r</a></li>").arg(i % 40000);
    page += QStringLiteral("</ol>");
    const QStringList urls = kwgather::GetResultURLs(entry, page);
    ASSERT_EQ(urls.size(), 40000);
    EXPECT_EQ(urls.last(), QStringLiteral("http://site39999.example.com/"));
}

// The term goes as percent-encoded UTF-8; an engine without an address gives no request at all,
// so the term is never asked for as a host name.
TEST(KeywordGathering, GetQueryDataBuildsTheRequestOfTheEngineEntry) {
    // GET: the URL is EngineURL + QueryKeyword1 + term + QueryKeyword2, with the term trimmed and
    // percent-encoded as UTF-8, blanks as "+". POST: the URL ends after QueryKeyword1, and
    // PostData is PostString with "[keyword]" replaced by the term, encoded with "%20" for blanks
    // and "%2B" for "+". The rest of PostString is encoded too, but its "=" and "&" are kept.
    const struct {
        const char *engineURL, *method, *postString, *term;
        const char *url, *postData;
    } cases[] = {
        {"http://127.0.0.1/search", "GET", "", " caf\u00e9 & co ",
         "http://127.0.0.1/search?q=caf%C3%A9+%26+co&num=10", ""},
        {"http://127.0.0.1/search", "post", "a=1 b&q=[keyword]", "red shoes+",
         "http://127.0.0.1/search?q=", "a=1%20b&q=red%20shoes%2B"},
        {"", "GET", "", "shoes", "", ""},
        {"", "", "", "shoes", "", ""},
        {"", "POST", "q=[KEYWORD]", "shoes", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.engineURL) + " " + c.method);
        kwgather::EngineEntry entry;
        entry.EngineURL = QString::fromUtf8(c.engineURL);
        entry.QueryKeyword1 = QStringLiteral("?q=");
        entry.QueryKeyword2 = QStringLiteral("&num=10");
        entry.SubmitMethod = QString::fromUtf8(c.method);
        entry.PostString = QString::fromUtf8(c.postString);
        const auto request = kwgather::GetQueryData(entry, QString::fromUtf8(c.term));
        EXPECT_EQ(request.URL, QString::fromUtf8(c.url));
        EXPECT_EQ(request.PostData, QString::fromUtf8(c.postData));
        // The method is passed on in its given case, such as "post", and is empty whenever no
        // EngineURL is set.
        EXPECT_EQ(request.Method, *c.engineURL ? QString::fromUtf8(c.method) : QString());
    }
}
