/*
 * Tests page building for reports. Templates for each report kind come from the installed
 * templates folder. FillTemplate replaces [Name] markers, the style comment and the logo comment
 * in one pass, escaping each value for HTML. The footer, URL section and engine tab builders
 * produce fixed fragments. A missing template shows a message box or writes a log line.
 * ReportFileWriter leaves the target untouched until Commit succeeds.
 */
#include "reports/ReportPage.h"
#include "ReportFixture.h"
#include "platform/storage/FileIO.h"
#include "platform/storage/Paths.h"

#include <QFileInfo>
#include <QRegularExpression>

using namespace reports;

namespace {

// Converting to std::string lets EXPECT_EQ compare against literals and print readable failures.
std::string str(const QString& text) {
    return text.toStdString();
}

// Every "[Name]" placeholder and the two comment markers a text still holds.
QStringList markersIn(const QString& text) {
    // Duplicates are kept; callers remove them before comparing.
    QStringList found;
    // Only letters and digits between brackets count, so '[a' or '[x y]' are not markers.
    static const QRegularExpression placeholder(QStringLiteral("\\[[A-Za-z0-9]+\\]"));
    for (auto it = placeholder.globalMatch(text); it.hasNext();)
        found << it.next().captured(0);
    // The style comment is spelled Sytle as the templates spell it. Both comments are matched
    // ignoring case, like FillTemplate, which also accepts <!--logo-->.
    for (const char* comment : {"<!--Sytle-->", "<!--Logo-->"})
        if (text.contains(QLatin1String(comment), Qt::CaseInsensitive))
            found << QString::fromLatin1(comment);
    return found;
}

ReporterPtr reporter(const QString& logoURL, const QString& position) {
    // Every contact field is set, so footer output varies only with the logo arguments.
    auto r = std::make_shared<clsReporter>();
    r->setName(QStringLiteral("Pat"));
    r->setEmail(QStringLiteral("pat@example.com"));
    r->setURL(QStringLiteral("http://example.com"));
    r->setCompany(QStringLiteral("Example"));
    r->setLogoURL(logoURL);
    r->setLogoPosition(position);
    return r;
}

class ReportPageTest : public ReportFixture {};

} // namespace

// Each page kind's template holds exactly the markers its builder replaces, and a filled
// template has none left (the ranking summary keeps its never-replaced style marker).
TEST_F(ReportPageTest, EachTemplateHoldsItsMarkersAndIsFilledCompletely) {
    // GetTemplate reads from the program folder, so templates must be installed first.
    installTemplates();
    // The three summary kinds share this marker set; the two comparison kinds share the next one.
    const QStringList summary{"<!--Sytle-->", "<!--Logo-->", "[Date]",  "[ProjectName]", "[TotalKeywords]",
                              "[TotalScans]", "[Top10]",     "[Top20]", "[Top30]",       "[RankingScore]"};
    const QStringList comparison{"<!--Sytle-->", "<!--Logo-->", "[Date]", "[ProjectName]", "[CompareDate]"};
    const struct {
        ReportKind kind;
        QStringList markers;
    } cases[] = {
        {ReportKind::URL, summary},
        {ReportKind::Keyword, summary},
        {ReportKind::Engine, summary},
        {ReportKind::KWGrpDTCmp, comparison},
        {ReportKind::EngGrpDTCmp, comparison},
        {ReportKind::Detail, {"<!--Sytle-->", "[Date]", "[ProjectName]", "[Engine]"}},
        {ReportKind::Graph, {"<!--Sytle-->", "[ProjectName]", "[StartDate]", "[EndDate]"}},
        {ReportKind::Score, {"<!--Sytle-->", "[ProjectName]", "[StartDate]", "[EndDate]", "[ReportType]"}},
    };
    const auto logo = reporter(QStringLiteral("http://example.com/logo.png"), QStringLiteral("Top"));
    for (const auto& c : cases) {
        // Passing true lets GetTemplate show a message box on failure; the check on fakeUi at the
        // end confirms none appeared.
        const QString page = GetTemplate(c.kind, true);
        ASSERT_FALSE(page.isEmpty()) << str(ReportKindTag(c.kind));
        EXPECT_TRUE(page.contains(QLatin1String("<meta charset=\"utf-8\">"))) << str(ReportKindTag(c.kind));
        QStringList held = markersIn(page);
        // Both lists are de-duplicated and sorted, so the comparison ignores order and repeats.
        held.removeDuplicates();
        QStringList expected = c.markers;
        held.sort();
        expected.sort();
        EXPECT_EQ(held, expected) << str(ReportKindTag(c.kind));

        Placeholders values;
        // Values are keyed by lower-cased markers, so a complete fill shows that matching ignores
        // case: [ProjectName] is found by key [projectname].
        for (const QString& marker : c.markers)
            if (marker.startsWith(QLatin1Char('[')))
                values.emplace_back(marker.toLower(), QStringLiteral("v")); // markers match without case
        // CreateStyleSheet's built-in sheet replaces the style comment; the <style> check confirms
        // it landed.
        const QString filled = FillTemplate(page, CreateStyleSheet(), logo.get(), values);
        EXPECT_TRUE(markersIn(filled).isEmpty())
            << str(ReportKindTag(c.kind)) << str(markersIn(filled).join(' '));
        EXPECT_TRUE(filled.contains(QLatin1String("<style>"))) << str(ReportKindTag(c.kind));
    }
    // The score page's end-date row is one the score builder removes whole.
    EXPECT_TRUE(GetTemplate(ReportKind::Score, true)
                    .contains(QLatin1String("<tr><td width=15% align=\"left\"><b>End Date:</b></td><td "
                                            "width=\"85%\">[EndDate]</td></tr>")));
    // Read directly instead of through GetTemplate. It is styled inline without the style comment
    // and carries markers beyond any kind's list above.
    const auto summaryPage = fileio::readTextFile(TemplatePath(QStringLiteral("rankingsummary.html")));
    ASSERT_TRUE(summaryPage.has_value());
    EXPECT_TRUE(summaryPage->contains(QLatin1String("<style>"))) << "styled without the style marker";
    EXPECT_TRUE(summaryPage->contains(QLatin1String("[CompareDate]")));
    EXPECT_TRUE(summaryPage->contains(QLatin1String("[Engine]")));
    // No message box appeared during any GetTemplate call above.
    EXPECT_TRUE(tree.fakeUi.messages().isEmpty());
}

TEST_F(ReportPageTest, MissingTemplateAsksAPersonOrLogs) {
    // With no templates installed and a person present, exactly one critical message box appears
    // and the result is empty.
    EXPECT_EQ(GetTemplate(ReportKind::URL, true), QString());
    ASSERT_EQ(tree.fakeUi.callsOf(QStringLiteral("MsgBox")).size(), 1u);
    const auto box = tree.fakeUi.callsOf(QStringLiteral("MsgBox")).front();
    EXPECT_EQ(str(box.text),
              "The report template file is not found. Please re-install the report template file "
              "and try again.");
    EXPECT_EQ(str(box.title), "Create Report");
    EXPECT_EQ(box.flags, UiServices::vbCritical);

    tree.fakeUi.clear();
    // With false, no one can answer, so the error goes to the log under the function's name
    // instead of a box.
    EXPECT_EQ(GetTemplate(ReportKind::Keyword, false), QString());
    EXPECT_TRUE(tree.fakeUi.callsOf(QStringLiteral("MsgBox")).empty()) << "nobody is there to answer";
    EXPECT_TRUE(log().contains(QLatin1String("GetTemplate_Error: The report template file is not found.")));
}

TEST_F(ReportPageTest, InstalledStyleSheetOrTheBuiltInOne) {
    // With nothing installed, PopulateStyleSheet falls back to CreateStyleSheet.
    EXPECT_EQ(PopulateStyleSheet(), CreateStyleSheet()) << "nothing installed";
    const QString builtIn = CreateStyleSheet();
    EXPECT_TRUE(
        builtIn.startsWith(QLatin1String("<style>a:link    {color: #000000; text-decoration: underline;}")));
    EXPECT_TRUE(builtIn.endsWith(QLatin1String(
        "body, p, table, td, tr, ul, ol, textarea, input {font-family: Arial;FONT-SIZE: 12px;}</style>")));
    EXPECT_TRUE(builtIn.contains(QLatin1String(".RowAlt2          { background-color:#FFEEDD;}.FontSmall")));
    // The built-in sheet is a single line with no newline characters.
    EXPECT_FALSE(builtIn.contains(QLatin1Char('\n')));

    installTemplates();
    const QString installed = PopulateStyleSheet();
    EXPECT_NE(installed, builtIn);
    EXPECT_TRUE(installed.contains(QLatin1String(".SelectHeading")))
        << "the installed sheet styles the tab strip";
    // An empty installed style.css is returned as is; emptiness is not treated as a missing file.
    tree.writeFile(tree.programFolder() + QStringLiteral("/templates/style.css"), QByteArray());
    EXPECT_EQ(PopulateStyleSheet(), QString()) << "an empty installed sheet stays empty";
}

// Values go in as they are: a project named "Shop [Top10]" is not a marker, nor is a style sheet
// or an engine name that happens to hold one.
TEST_F(ReportPageTest, EveryMarkerIsFilledInOnePassAndValuesAreNeverScanned) {
    // One pass: [ProjectName] becomes 'Shop [Top10] [Engine]', and that value is not scanned
    // again. [top10] still matches [Top10]. [Engine] becomes '[CompareDate]', which stays literal.
    // [Date] has no value and remains, and so does the [Date] inside the style sheet.
    const QString filled = FillTemplate(
        QStringLiteral("<!--Sytle--><title>[ProjectName]</title>[top10]|[Engine]|[CompareDate]|[Date]"),
        QStringLiteral("<style>/* [Date] */</style>"), nullptr,
        {{QStringLiteral("[ProjectName]"), QStringLiteral("Shop [Top10] [Engine]")},
         {QStringLiteral("[Top10]"), QStringLiteral("7")},
         {QStringLiteral("[Engine]"), QStringLiteral("[CompareDate]")},
         {QStringLiteral("[CompareDate]"), QStringLiteral("-")}});
    EXPECT_EQ(str(filled), "<style>/* [Date] */</style><title>Shop [Top10] [Engine]</title>7|[CompareDate]|-|"
                           "[Date]");
    // [A] becomes [AB], which is not filled again; the original [AB] then becomes 2, and '[a' has
    // no closing bracket so stays.
    EXPECT_EQ(str(FillMarkers(QStringLiteral("[A][AB]x[a"), {{QStringLiteral("[A]"), QStringLiteral("[AB]")},
                                                             {QStringLiteral("[AB]"), QStringLiteral("2")}})),
              "[AB]2x[a");
}

TEST_F(ReportPageTest, HostileValuesAreEscapedEverywhere) {
    // Project name, a site URL and an engine name all carry markup characters, quotes and
    // ampersands.
    project->setName(QStringLiteral("<script>alert(1)</script> & \"Co\""));
    auto hostile = std::make_shared<clsURL>();
    hostile->setURL(QStringLiteral("www.x.com/?a=1&b=\"2\"<b>"));
    project->URLs()->Add(hostile, hostile->URL());
    project->Engines()->Add(QStringLiteral("Yahoo! <b>"), QStringLiteral("Yahoo! <b>"));

    // Each value has <, >, &, double quote and single quote (as &#39;) escaped.
    const QString filled =
        FillTemplate(QStringLiteral("<title>[ProjectName]</title>[Engine]"), QString(), nullptr,
                     {{QStringLiteral("[ProjectName]"), project->Name()},
                      {QStringLiteral("[Engine]"), QStringLiteral("'x'")}});
    EXPECT_EQ(str(filled),
              "<title>&lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;Co&quot;</title>&#39;x&#39;");

    // The added site is the project's third, so it is listed as URL3 with its text escaped.
    const QString section = URLSection(*project);
    EXPECT_TRUE(section.contains(
        QLatin1String("<strong>URL3</strong> - www.x.com/?a=1&amp;b=&quot;2&quot;&lt;b&gt;<br>")));
    EXPECT_FALSE(section.contains(QLatin1String("<b>\"")));

    // The passed name is shown as given, lower case included, in the highlighted cell, while the
    // other engines become links.
    const QString tab = GetEngineTab(*project, QStringLiteral("google"), 45665);
    EXPECT_TRUE(tab.contains(QLatin1String("<td class=\"SelectHeading\" width=\"200\">google</td>")))
        << "highlighted as passed";
    // The link target is encoded twice: 'Yahoo! <b>' becomes Yahoo%21+%3Cb%3E as a name part, then
    // RelativeLink encodes each % again. The link text is HTML-escaped separately.
    EXPECT_TRUE(
        tab.contains(QLatin1String("<a href=\"Yahoo%2521+%253Cb%253EDetails45665.html\" class=\"heading\">"
                                   "Yahoo! &lt;b&gt;</a>")))
        << str(tab);

    auto r = std::make_shared<clsReporter>();
    r->setName(QStringLiteral("<b>Pat</b>"));
    r->setCompany(QStringLiteral("A&B \"Ltd\""));
    r->setEmail(QStringLiteral("x\"@y.com"));
    r->setURL(QStringLiteral("http://a.com/\"onmouseover=x"));
    // Reporter fields are escaped both in text and inside href attributes, the mailto address
    // included.
    const QString footer = GetReportFooter(r.get(), 45665);
    EXPECT_TRUE(footer.contains(QLatin1String("&lt;b&gt;Pat&lt;/b&gt;")));
    EXPECT_TRUE(footer.contains(QLatin1String("A&amp;B &quot;Ltd&quot;")));
    EXPECT_TRUE(footer.contains(QLatin1String("href=\"http://a.com/&quot;onmouseover=x\"")));
    EXPECT_TRUE(footer.contains(QLatin1String("href=\"mailto:x&quot;@y.com\"")));
}

TEST_F(ReportPageTest, FooterClosesThePageAndNamesTheReporter) {
    // Without a logo, the footer is exactly the credit line, email and company links and the
    // page's closing tags; day 45665 is printed as a long date with weekday.
    const QString footer = GetReportFooter(reporter(QString(), QString()).get(), 45665);
    EXPECT_EQ(
        str(footer),
        "<!-- Footer Section -->\r\n"
        "<p><font face=\"arial\" size=\"2\">This report was generated by : <a "
        "href=\"http://example.com\">Pat</a> "
        "on Wednesday, January 8, 2025<br>Email: <a href=\"mailto:pat@example.com\">pat@example.com</a>, "
        "<a "
        "href=\"http://example.com\">Example</a></font></p></center>\r\n</td></tr></table>\r\n</body></"
        "html>");
}

TEST_F(ReportPageTest, LogoPlacesFollowTheReporter) {
    const QString logo =
        QStringLiteral("<center><img src=\"http://example.com/logo.png\" alt=\"\"></center>");
    // top and bottom say where the logo must appear. An empty URL or a javascript: URL gives no
    // logo anywhere, while http(s), file: URLs and bare paths are used as given.
    const struct {
        const char* logoURL;
        const char* position;
        bool top, bottom;
    } cases[] = {
        {"http://example.com/logo.png", "Top", true, false},
        {"http://example.com/logo.png", "Bottom", false, true},
        {"http://example.com/logo.png", "top&bottom", true, true},
        {"http://example.com/logo.png", "", false, false},
        {"", "Top&Bottom", false, false},
        {"javascript:alert(1)", "Top&Bottom", false, false},
        {"/home/pat/logo.png", "Top", true, false},
        {"file:///home/pat/logo.png", "Bottom", false, true},
        {"https://example.com/l.png", "Top", true, false},
    };
    for (const auto& c : cases) {
        const auto r = reporter(QString::fromUtf8(c.logoURL), QString::fromUtf8(c.position));
        const QString page = FillTemplate(QStringLiteral("<!--Logo-->"), QString(), r.get(), {});
        // A top logo replaces the marker, so any change from the input means a logo was placed.
        EXPECT_EQ(page != QLatin1String("<!--Logo-->"), c.top) << c.logoURL << " " << c.position;
        if (c.top) {
            EXPECT_TRUE(page.contains(QLatin1String("<img src=\"") + QString::fromUtf8(c.logoURL)));
        }
        const QString footer = GetReportFooter(r.get(), 45665);
        EXPECT_EQ(footer.contains(QLatin1String("<img")), c.bottom) << c.logoURL << " " << c.position;
    }
    // The logo comment matches ignoring case and becomes a centred img with an empty alt.
    EXPECT_EQ(FillTemplate(
                  QStringLiteral("<!--logo-->"), QString(),
                  reporter(QStringLiteral("http://example.com/logo.png"), QStringLiteral("Top")).get(), {}),
              logo);
    EXPECT_EQ(FillTemplate(QStringLiteral("<!--Logo-->"), QString(), nullptr, {}),
              QStringLiteral("<!--Logo-->"))
        << "pages without a top logo keep the marker";
}

TEST_F(ReportPageTest, UrlSectionListsTheSitesInOrder) {
    // Sites are numbered URL1, URL2 in project order, each on its own CRLF-ended line.
    const QString section = URLSection(*project);
    EXPECT_TRUE(
        section.startsWith(QLatin1String("<!--URL section-->\r\n<table cellspacing=\"0\" cellpadding=\"3\" "
                                         "width=\"100%\" class=\"ProjectBox\">")));
    EXPECT_TRUE(section.contains(QLatin1String("<!--URL-->\r\n<strong>URL1</strong> - www.acme.com<br>\r\n"
                                               "<strong>URL2</strong> - www.rival.com<br>\r\n\r\n</td>")));
    EXPECT_TRUE(section.endsWith(QLatin1String("</table>\r\n")));

    // Yahoo is the current engine here, so Google becomes a link to its details page for day
    // 45665.
    const QString tab = GetEngineTab(*project, QStringLiteral("Yahoo"), 45665);
    EXPECT_TRUE(tab.startsWith(QLatin1String("<!-- Engine Tab -->\r\n")));
    EXPECT_TRUE(
        tab.contains(QLatin1String("<a href=\"GoogleDetails45665.html\" class=\"heading\">Google</a>")));
    EXPECT_TRUE(tab.endsWith(QLatin1String("</tr></table>\r\n\r\n<!-- Ranking Details Data -->\r\n")));
    // A project with no engines still gives the tab's frame with one empty full-width cell.
    clsProject empty;
    EXPECT_EQ(str(GetEngineTab(empty, QStringLiteral("Google"), 45665)),
              "<!-- Engine Tab -->\r\n<table cellspacing=\"0\" cellpadding=\"3\" width=\"100%\"><tr>"
              "<td width=\"100%\"></td></tr></table>\r\n\r\n<!-- Ranking Details Data -->\r\n");
}

TEST_F(ReportPageTest, ReportFileAppearsOnlyWhenCommitted) {
    const QString path = tree.path("reports/URLGrp45665.html");
    {
        // Write alone does not create the target; destroying the writer without Commit discards
        // the content.
        ReportFileWriter writer(path);
        ASSERT_TRUE(writer.isOpen());
        EXPECT_TRUE(writer.Write(QStringLiteral("<html>")));
        // A build that stops here leaves nothing behind.
    }
    EXPECT_FALSE(QFileInfo::exists(path));
    // Hidden files are listed too, so a leftover temporary cannot escape the check.
    EXPECT_TRUE(QDir(tree.path("reports")).entryList(QDir::Files | QDir::Hidden).isEmpty())
        << "no temporary left";

    // An existing report stays in place when a new writer is dropped without Commit.
    tree.writeFile(path, "earlier report");
    {
        ReportFileWriter writer(path);
        writer.Write(QStringLiteral("half"));
    }
    EXPECT_EQ(tree.readFile(path), QByteArray("earlier report")) << "a failed rebuild keeps the earlier file";

    ReportFileWriter writer(path);
    // Each Write adds a CRLF line end and text is stored as UTF-8, so é becomes bytes C3 A9.
    writer.Write(QStringLiteral("<p>caf\u00e9</p>"));
    writer.Write(QStringLiteral("end"));
    ASSERT_TRUE(writer.Commit());
    EXPECT_EQ(tree.readFile(path), QByteArray("<p>caf\xc3\xa9</p>\r\nend\r\n"));
    // The committed file is readable by others.
    EXPECT_EQ(QFileInfo(path).permissions() & QFile::ReadOther, QFile::ReadOther);

    // A plain file named blocker stands where a folder is needed, so opening fails; Write and
    // Commit then return false.
    tree.writeFile(tree.path("blocker"), "x");
    ReportFileWriter blocked(tree.path("blocker/URLGrp1.html"));
    EXPECT_FALSE(blocked.isOpen());
    EXPECT_FALSE(blocked.Write(QStringLiteral("x")));
    EXPECT_FALSE(blocked.Commit());
}
