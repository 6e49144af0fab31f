/*
 * Tests SummaryRows, which turns a ranking record set into HTML table rows grouped by keyword,
 * engine or site. It counts top-10/20/30 positions and sums scores while doing so. Each Get...Rows
 * call consumes one group's records and leaves the cursor on the next group's first record. Row
 * classes alternate between RowAlt2 and RowAlt1, and headers follow the project's current engines
 * and sites.
 */
#include "reports/SummaryRows.h"
#include "ReportFixture.h"
#include "platform/database/RankingRecordSet.h"

#include <QRegularExpression>

using namespace reports;

namespace {

// One ranking record; count and score have defaults, so most rows give only engine, keyword, site
// and position.
struct Rec {
    const char* engine;
    const char* keyword;
    const char* url;
    int pos;
    double count = 1000;
    double score = 1;
};

RankingRecordSet recordSet(std::initializer_list<Rec> rows) {
    // Columns are read by name by the row builders; Page is always 1 here.
    RankingRecordSet set(QStringList{"Engine", "Keyword", "URL", "NUMCount", "Pos", "Page", "score"});
    for (const Rec& r : rows)
        set.addRow({QString::fromUtf8(r.engine), QString::fromUtf8(r.keyword), QString::fromUtf8(r.url),
                    r.count, qint64(r.pos), qint64(1), r.score});
    return set;
}

// The shown texts of the table cells of some rows, row by row.
std::vector<QStringList> cellsOf(const QString& html) {
    // Each row's first entry is its row class, followed by the text of each small-font cell.
    std::vector<QStringList> rows;
    // Non-greedy with dot matching newlines, so each row match stops at its own </tr>.
    static const QRegularExpression row(QStringLiteral("<tr class=\"(RowAlt[12])\">(.*?)</tr>"),
                                        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression cell(QStringLiteral("<font class=\"fontsmall\">(.*?)</font>"));
    for (auto r = row.globalMatch(html); r.hasNext();) {
        const auto m = r.next();
        QStringList cells{m.captured(1)};
        for (auto c = cell.globalMatch(m.captured(2)); c.hasNext();)
            cells << c.next().captured(1);
        rows.push_back(cells);
    }
    return rows;
}

class SummaryRowsTest : public ReportFixture {};

} // namespace

TEST_F(SummaryRowsTest, KeywordRowsGatherEachEnginesPositionsPerSite) {
    // The 'red shoes' records come first in any case, then 'blue shoes', so the keyword group ends
    // before the last record.
    auto set = recordSet({{"Google", "red shoes", "http://www.acme.com/a", 3, 1234567, 10},
                          {"Google", "red shoes", "http://www.acme.com/b", 7, 1234567, 5},
                          {"Google", "red shoes", "http://www.rival.com/", 0, 1234567, 0},
                          {"Yahoo", "Red Shoes", "http://www.rival.com/", 25, 0, 2},
                          {"Yahoo", "red shoes", "http://elsewhere.org/", 4, 0, 3},
                          {"Google", "blue shoes", "http://www.acme.com/", 1}});
    SummaryRows rows(*project);
    // The keyword matches ignoring case. Google has acme at 3 and 7, shown '3;7', and rival at 0,
    // shown '-'; its count prints as 1,234,567. Yahoo's count 0 shows '-' and it has rival at 25.
    // elsewhere.org is not a project site and gets no column.
    const QString html = rows.GetKeywordRows(QStringLiteral("RED SHOES"), set);
    const auto cells = cellsOf(html);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0], (QStringList{"RowAlt1", "Google", "1,234,567", "3;7", "-"}));
    EXPECT_EQ(cells[1], (QStringList{"RowAlt2", "Yahoo", "-", "-", "25"}));
    EXPECT_EQ(set.fieldText(QStringLiteral("Keyword")), QStringLiteral("blue shoes"))
        << "left on the next group";
    // 3;7 counts once, by 3, into all three tiers, and 25 adds to top30 only, giving 1, 1, 2. The
    // score sums all five group records: 10+5+0+2+3 = 20.
    EXPECT_EQ(rows.counters.top10, 1) << "3;7 counts once, by its first";
    EXPECT_EQ(rows.counters.top20, 1);
    EXPECT_EQ(rows.counters.top30, 2);
    EXPECT_EQ(rows.counters.rankingScore, 20) << "every record's score, mapped or not";
}

TEST_F(SummaryRowsTest, TopPositionOnlyKeepsTheSmallestPositiveOne) {
    // With TopPosOnly set, the cell keeps the smallest positive position; zeros are skipped, and
    // all zeros give '-'.
    project->setTopPosOnly(true);
    const struct {
        std::vector<int> positions;
        const char* cell;
    } cases[] = {{{3, 8, 5}, "3"}, {{8, 3, 5}, "3"}, {{0, 6}, "6"},
                 {{6, 0}, "6"},    {{0}, "-"},       {{3, 7, 5}, "3"}};
    for (const auto& c : cases) {
        RankingRecordSet set(QStringList{"Engine", "Keyword", "URL", "NUMCount", "Pos", "Page", "score"});
        for (int p : c.positions)
            set.addRow({QStringLiteral("Google"), QStringLiteral("k"),
                        QStringLiteral("http://www.acme.com/x"), 10.0, qint64(p), qint64(1), 0.0});
        SummaryRows rows(*project);
        const auto cells = cellsOf(rows.GetEngineRows(QStringLiteral("Google"), set));
        ASSERT_EQ(cells.size(), 1u);
        EXPECT_EQ(cells[0][3].toStdString(), c.cell);
    }
}

TEST_F(SummaryRowsTest, TopCountsAreCumulativeAndUrlRowsUseEngineColumns) {
    SummaryRows rows(*project);
    QString rowClass = QStringLiteral("RowAlt2");
    // Counting is cumulative. Position 10 counts in all three tiers, 11 and 20 reach top20, 21 and
    // 30 reach top30, and 31, the empty cell and 0 count nowhere. That gives 1, 3, 5.
    rows.getTableRow({"k", "10", "11", "20", "21", "30", "31", "", "0"}, rowClass, false);
    EXPECT_EQ(rows.counters.top10, 1);
    EXPECT_EQ(rows.counters.top20, 3);
    EXPECT_EQ(rows.counters.top30, 5);

    // Bing is not a project engine, so its record fills no column. Columns follow project order,
    // Google then Yahoo, hence 9 then 4.
    auto set = recordSet({{"Yahoo", "red shoes", "http://www.acme.com/", 4},
                          {"Google", "red shoes", "http://www.acme.com/", 9},
                          {"Bing", "red shoes", "http://www.acme.com/", 2},
                          {"Google", "<b>blue</b>", "http://www.acme.com/", 12}});
    SummaryRows urlRows(*project);
    const auto cells = cellsOf(urlRows.GetURLRows(QStringLiteral("http://www.acme.com/"), set));
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0], (QStringList{"RowAlt2", "red shoes", "9", "4"}))
        << "an engine outside the project fills nothing";
    // The keyword text is HTML-escaped, and the row class alternates from RowAlt2 to RowAlt1.
    // top10 is 2 because the 9 and the 4 each count.
    EXPECT_EQ(cells[1], (QStringList{"RowAlt1", "&lt;b&gt;blue&lt;/b&gt;", "12", "-"}));
    EXPECT_EQ(urlRows.counters.top10, 2);
}

TEST_F(SummaryRowsTest, HeadingsAndPlaceholderTables) {
    SummaryRows rows(*project);
    EXPECT_TRUE(rows.GetEngineGroupReportHeader().contains(
        QLatin1String("<td class=\"Heading\">Search Term</td>\r\n<td class=\"Heading\" "
                      "align=\"center\">Competitors</td>\r\n"
                      "<td class=\"Heading\" align=\"center\">URL1 Pos</td>\r\n<td class=\"Heading\" "
                      "align=\"center\">URL2 Pos</td>")));
    EXPECT_TRUE(
        rows.GetKeywordGroupReportHeader().contains(QLatin1String("<td class=\"Heading\">Engine</td>")));
    EXPECT_TRUE(rows.GetURLGroupReportHeader().contains(
        QLatin1String("<td class=\"Heading\" align=\"center\">Google</td>\r\n<td class=\"Heading\" "
                      "align=\"center\">Yahoo</td>")));
    // With one site left, the engine-group header has a single Position column instead of URLn
    // Pos.
    project->URLs()->Remove(2);
    EXPECT_TRUE(rows.GetEngineGroupReportHeader().contains(QLatin1String(">Position</td>")));

    // Each engine subheading lists every project keyword with no positions, and colspan 3 spans
    // the three-column header left after the removal.
    const QString table = rows.GetEngineGroupReportRow();
    EXPECT_TRUE(table.startsWith(QLatin1String(
        "<!-- Begin Repeater Section --><tr><td colspan=\"3\" class=\"SubHeading\">Google</td></tr>\r\n"
        "<tr class=\"RowAlt2\"><td colspan=\"3\"><font class=\"fontsmall\">red shoes</font></td></tr>\r\n"
        "<tr class=\"RowAlt1\"><td colspan=\"3\"><font class=\"fontsmall\">blue "
        "shoes</font></td></tr>\r\n")));
    EXPECT_TRUE(table.contains(QLatin1String("Yahoo</td></tr>\r\n<tr class=\"RowAlt2\">")))
        << "alternation runs on";
    // The first cell is padded to width 10, and the expected text shows the next cell padded to
    // 20.
    EXPECT_EQ(getTableRowText({"keyword", "3"}, 10), QStringLiteral("keyword   3                   "));
}

TEST_F(SummaryRowsTest, UnreadableRecordIsSkippedAndLogged) {
    // Without a Pos column every record fails to read. GetEngineRows must still move past each
    // one, log under frmReport_GetEngineRows_Error, and reach the end.
    RankingRecordSet set(QStringList{"Engine", "Keyword", "URL", "NUMCount", "score"}); // no "Pos"
    set.addRow(
        {QStringLiteral("Google"), QStringLiteral("k"), QStringLiteral("http://www.acme.com/"), 5.0, 1.0});
    set.addRow(
        {QStringLiteral("Google"), QStringLiteral("k2"), QStringLiteral("http://www.acme.com/"), 5.0, 1.0});
    SummaryRows rows(*project);
    rows.GetEngineRows(QStringLiteral("Google"), set);
    EXPECT_TRUE(set.eof()) << "never stalls on a failing record";
    EXPECT_TRUE(log().contains(QLatin1String("frmReport_GetEngineRows_Error: ")));
}
