// The ranking summary page written from a grid as the main window fills it.
#include "ReportFixture.h"

#include "platform/grid/GridTable.h"
#include "reports/RankingSummary.h"

#include <QRegularExpression>

namespace {

// A grid with the ranking grid's column keys, the data columns in another order than the window's.
struct SummaryGrid {
    GridTable grid;
    // Row 0 is the fixed header and holds each column key as its text too. The data columns are in
    // a different order, so the writer must find them by key.
    SummaryGrid() {
        const QStringList keys{QStringLiteral("Keyword"),     QStringLiteral("URL"),
                               QStringLiteral("Page Change"), QStringLiteral("Pos"),
                               QStringLiteral("Compare Pos"), QStringLiteral("Pos Change"),
                               QStringLiteral("Page"),        QStringLiteral("Compare Page")};
        grid.setCols(static_cast<int>(keys.size()));
        grid.setFixedRows(1);
        grid.setRows(1);
        for (int c = 0; c < keys.size(); ++c) {
            grid.setColKey(c, keys[c]);
            grid.setTextMatrix(0, c, keys[c]);
        }
    }
    // Cells in the page's order: keyword, pos, compare pos, pos change, page, compare page, page
    // change, URL.
    void add(const QStringList& cells) {
        const int row = grid.Rows();
        grid.setRows(row + 1);
        // Maps the page's order to grid columns: pos, the second cell, goes to column 3 keyed Pos;
        // page change goes to column 2 and the URL to column 1.
        const int columnOf[] = {0, 3, 4, 5, 6, 7, 2, 1};
        for (int i = 0; i < cells.size(); ++i)
            grid.setTextMatrix(row, columnOf[i], cells[i]);
    }
};

// The cells of every data row of the page, as texts.
QList<QStringList> pageRows(const QString& html) {
    QList<QStringList> rows;
    static const QRegularExpression row(QStringLiteral("<tr class=\"(RowAlt\\d)\">(.*?)</tr>"),
                                        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression cell(QStringLiteral("<font class=\"fontsmall\">(.*?)</font>"));
    for (auto m = row.globalMatch(html); m.hasNext();) {
        const auto match = m.next();
        // The first entry of each row is its class, RowAlt1 or RowAlt2, so the tests also see the
        // alternation.
        QStringList cells{match.captured(1)};
        for (auto c = cell.globalMatch(match.captured(2)); c.hasNext();)
            cells << c.next().captured(1);
        rows << cells;
    }
    return rows;
}

class RankingSummaryTest : public ReportFixture {};

// The second row has an empty first cell and is left out. The third shows that cell text is
// HTML-escaped and that the class alternates over the rows written, not over the grid rows.
TEST_F(RankingSummaryTest, RowsFollowTheGridByColumnKeyAndSkipRowsWithoutFirstCell) {
    SummaryGrid g;
    g.add({QStringLiteral("red shoes"), QStringLiteral("3"), QStringLiteral("5"), QStringLiteral("+2"),
           QStringLiteral("1"), QStringLiteral("1"), QStringLiteral(""), QStringLiteral("www.acme.com")});
    g.add({QString(), QStringLiteral("x"), QString(), QString(), QString(), QString(), QString(),
           QStringLiteral("group row")});
    g.add({QStringLiteral("<b>bold</b> & co"), QStringLiteral("7"), QString(), QString(), QStringLiteral("1"),
           QString(), QString(), QStringLiteral("www.rival.com")});
    const QList<QStringList> rows = pageRows(reports::GetEngGrpDTCmpRows(g.grid));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], (QStringList{"RowAlt1", "red shoes", "3", "5", "+2", "1", "1", "", "www.acme.com"}));
    EXPECT_EQ(rows[1], (QStringList{"RowAlt2", "&lt;b&gt;bold&lt;/b&gt; &amp; co", "7", "", "", "1", "", "",
                                    "www.rival.com"}));

    // A grid without the ranking columns gives no rows and a log line.
    GridTable bare;
    // No column keys are set, so the writer finds none of the ranking columns.
    bare.setCols(2);
    bare.setRows(2);
    bare.setTextMatrix(1, 0, QStringLiteral("x"));
    EXPECT_TRUE(reports::GetEngGrpDTCmpRows(bare).isEmpty());
    EXPECT_TRUE(log().contains(QStringLiteral("frmMain_GetEngGrpDTCmpRows_Error: ")));
}

TEST_F(RankingSummaryTest, PageNamesItsDatesFillsTheFrameAndKeepsUnusedMarkers) {
    installTemplates();
    // An extra [TotalKeywords] marker is appended to show that markers the summary does not fill
    // stay as they are.
    const QString templateText =
        QString::fromUtf8(
            tree.readFile(tree.programFolder() + QStringLiteral("/templates/rankingsummary.html"))) +
        QStringLiteral("[TotalKeywords]");
    SummaryGrid g;
    g.add({QStringLiteral("red shoes"), QStringLiteral("3"), QStringLiteral("5"), QStringLiteral("+2"),
           QStringLiteral("1"), QStringLiteral("1"), QString(), QStringLiteral("www.acme.com")});
    clsReporter reporter;
    reporter.setName(QStringLiteral("Ann"));
    reporter.setLogoURL(QStringLiteral("http://logo.test/a.png"));
    reporter.setLogoPosition(QStringLiteral("Top"));
    reports::RankingSummaryInputs in;
    in.project = project.get();
    // Both dates appear in the file name in this order, report date first.
    in.reportDate = vb::DateSerial(2009, 1, 15);
    in.compareDate = vb::DateSerial(2009, 1, 1);
    // The angle brackets check that the engine name is escaped in the page.
    in.engine = QStringLiteral("Google <UK>");
    in.grid = &g.grid;
    in.reporter = &reporter;

    const QString file = reports::WriteRankingSummary(templateText, in);
    EXPECT_EQ(file, reportFolder() + QStringLiteral("RankingSummary39828-39814.html"));
    const QString page = QString::fromUtf8(tree.readFile(file));
    EXPECT_TRUE(page.contains(QStringLiteral("<center><img src =\"http://logo.test/a.png\"></center>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<td>Acme &amp; Co</td>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<td>Google &lt;UK&gt;</td>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<td>Thursday, January 15, 2009</td>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<td>Thursday, January 1, 2009</td>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<!--Sytle-->")));    // this page keeps its own style
    EXPECT_TRUE(page.contains(QStringLiteral("[TotalKeywords]"))); // a marker it does not use
    EXPECT_TRUE(page.contains(QStringLiteral(">Search term</td>")));
    EXPECT_EQ(page.count(QStringLiteral("<font class=\"headingsmall\">Current</font>")), 2);
    EXPECT_TRUE(page.contains(QStringLiteral("<!-- Begin report data Repeater Section -->\r\n")));
    EXPECT_EQ(pageRows(page).size(), 1);
    EXPECT_TRUE(page.contains(QStringLiteral("</table><br><!--URL section-->")));
    EXPECT_TRUE(page.contains(QStringLiteral("This report was generated by : <a href=\"\">Ann</a>")));

    // One lookup date: no compare date in the name, "-" in the page; a bottom logo stays off the top.
    in.compareDate = 0;
    reporter.setLogoPosition(QStringLiteral("Bottom"));
    const QString single = reports::WriteRankingSummary(templateText, in);
    EXPECT_EQ(single, reportFolder() + QStringLiteral("RankingSummary39828.html"));
    const QString singlePage = QString::fromUtf8(tree.readFile(single));
    EXPECT_TRUE(singlePage.contains(QStringLiteral("<b>Compare Date:</b></td><td>-</td>")));
    EXPECT_TRUE(singlePage.contains(QStringLiteral("<!--Logo-->")));
}

} // namespace
