#include "mainwindow/RankingGridFill.h"
#include "ReportGridFillerTestAccess.h"
#include "platform/grid/GridTable.h"
#include "platform/vb/VbDate.h"
#include "projects/clsProject.h"
#include "projects/clsVista.h"
#include "support/TempTree.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>

using namespace RankingGridFill;

namespace {
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

QString S(const char* text) {
    return QString::fromUtf8(text);
}

const vb::Date kCompareDay = vb::DateSerial(2025, 1, 1);
const vb::Date kReportDay = vb::DateSerial(2025, 1, 8);

struct DbRow {
    const char* engine;
    const char* keyword;
    const char* url;
    int pos;
    int page;
    double count;
};

// A project with two own sites, a competitor, two optimised keywords and one that is not, two
// engines; and its ranking database with a compare day and a report day.
class RankingGridTest : public TempTreeTest {
protected:
    void SetUp() override {
        project.setURLs(std::make_shared<URLCollection>());
        addSite("www.own.com", 0);
        addSite("own2.com", 0);
        addSite("www.rival.com", 1);
        for (const char* keyword : {"alpha", "beta", "gamma"}) {
            auto k = std::make_shared<clsKeyword>();
            k->setKeyword(S(keyword));
            k->setOptimize(QString::fromUtf8(keyword) == S("gamma") ? 0 : 1);
            project.Keywords()->Add(k, k->Keyword());
        }
        project.Engines()->Add(S("Google"), S("Google"));
        project.Engines()->Add(S("Yahoo"), S("Yahoo"));

        QDir().mkpath(folder());
        ASSERT_TRUE(QFile::copy(QStringLiteral(VT_PROGRAM_DIR "/Ranking.vdb"), folder() + S("/Ranking.vdb")));
        QFile::setPermissions(folder() + S("/Ranking.vdb"), QFile::ReadOwner | QFile::WriteOwner);
        ASSERT_TRUE(vista.InitializeDB(folder()));
        save(kCompareDay, {{"Google", "alpha", "www.own.com", 9, 1, 1500},
                           {"Google", "alpha", "www.rival.com", 2, 1, 1000},
                           {"Google", "beta", "www.own.com", 4, 1, 1500},
                           {"Yahoo", "alpha", "www.own.com", 3, 1, 800}});
        save(kReportDay, {{"Google", "alpha", "www.own.com", 5, 1, 1000},
                          {"Google", "alpha", "www.rival.com", 1, 1, 1000},
                          {"Google", "alpha", "own2.com", 3, 1, 1000},
                          {"Google", "beta", "www.own.com", 0, 0, 1500},
                          {"Google", "beta", "www.rival.com", 15, 2, 1500},
                          {"Google", "beta", "www.own.com/deep/page.html", 7, 1, 1500},
                          {"Yahoo", "alpha", "www.own.com", 12, 2, 800}});
        vb::setClock({});
    }
    void TearDown() override { vb::setClock({}); }

    QString folder() const { return tree.path(S("project")); }
    void addSite(const char* url, int competitor) {
        auto site = std::make_shared<clsURL>();
        site->setURL(S(url));
        site->setIsCompetitor(static_cast<int16_t>(competitor));
        project.URLs()->Add(site, site->URL());
    }
    void save(vb::Date day, std::initializer_list<DbRow> rows) {
        vb::setClock([day] { return vb::toQDateTime(day + 0.5); });
        auto rankings = std::make_shared<RankingCollection>();
        for (const DbRow& row : rows) {
            auto ranking = std::make_shared<clsRanking>();
            ranking->setEngine(S(row.engine));
            ranking->setKeyword(S(row.keyword));
            ranking->setURL(S(row.url));
            auto result = std::make_shared<clsRankingResult>();
            result->setCurPos(row.pos);
            result->setPage(row.page);
            result->setCount(row.count);
            result->setLookUpDate(day);
            ranking->RankingResults()->Add(result, vb::ShortDate(day));
            rankings->Add(ranking, ranking->Key());
        }
        bool created = false;
        vista.SaveRankingData(rankings, created);
        ASSERT_TRUE(created);
    }

    // The view built as the window builds it: row set, both dates, fill and grouping.
    void build(int view, const char* fixed, int filter, const char* groupBy, bool withCompare = true) {
        inputs.project = &project;
        inputs.view = view;
        inputs.filter = filter;
        inputs.groupBy = S(groupBy);
        inputs.reportDate = vb::ShortDate(kReportDay);
        inputs.compareDate = withCompare ? vb::ShortDate(kCompareDay) : QString();
        rankings = InitializeReportCol(&project, view, S(fixed));
        UpdateReport(&vista, rankings, view, S(fixed), kReportDay);
        if (withCompare)
            UpdateReport(&vista, rankings, view, S(fixed), kCompareDay);
        SetupReportGrid(grid);
        PopulateReport(grid, inputs, rankings.get());
    }

    // Columns 1 to 10 of a row, as text.
    QStringList cells(int row) const {
        QStringList texts;
        for (int c = ColFree2; c <= ColCountChange; ++c)
            texts << grid.TextMatrix(row, c);
        return texts;
    }
    QStringList captionsOfGroups() const {
        QStringList texts;
        for (int r = 1; r < grid.Rows(); ++r)
            if (grid.IsSubtotal(r))
                texts << grid.TextMatrix(r, ColFree2);
        return texts;
    }
    int rankingRows() const {
        int count = 0;
        for (int r = 1; r < grid.Rows(); ++r)
            count += grid.IsSubtotal(r) ? 0 : 1;
        return count;
    }
    int rowOf(const char* group, const char* value) const {
        QString current;
        for (int r = 1; r < grid.Rows(); ++r) {
            if (grid.IsSubtotal(r))
                current = grid.TextMatrix(r, ColFree2);
            else if (current == S(group) && grid.TextMatrix(r, ColFree2) == S(value))
                return r;
        }
        return -1;
    }
    int groupRow(const char* caption) const {
        for (int r = 1; r < grid.Rows(); ++r)
            if (grid.IsSubtotal(r) && grid.TextMatrix(r, ColFree2) == S(caption))
                return r;
        return -1;
    }

    clsProject project;
    clsVista vista;
    GridTable grid;
    Inputs inputs;
    RankingCollectionPtr rankings;
};
} // namespace

TEST_F(RankingGridTest, EngineViewGroupedByKeywordShowsBothDatesTheirChangesAndColours) {
    build(ViewByEngine, "Google", 0, "Keyword");
    EXPECT_EQ(captionsOfGroups(), (QStringList{S("alpha"), S("beta")}));
    EXPECT_EQ(rankingRows(), 7); // 2 keywords x 3 sites, and the deeper page as a row of its own
    EXPECT_EQ(grid.TextMatrix(0, ColFree2), S("Keyword")); // the caption names the grouping
    EXPECT_TRUE(grid.ColHidden(0));

    struct Case {
        const char* group;
        const char* url;
        QStringList cells;
        uint32_t urlColor, posColor, posChangeColor, pageChangeColor, countChangeColor;
    };
    const uint32_t none = GridTable::DefaultColor;
    const Case cases[] = {
        // gain: 9 -> 5; page unchanged; fewer competitors
        {"alpha",
         "www.own.com",
         {S("www.own.com"), S("5"), S("9"), S("+4"), S("1"), S("1"), S("0"), S("1,000"), S("1,500"),
          S("-500")},
         DarkGreen(),
         Green(),
         Green(),
         Black(),
         Red()},
        // new: no compare result
        {"alpha",
         "own2.com",
         {S("own2.com"), S("3"), S(""), S("+3"), S("1"), S(""), S("+1"), S("1,000"), S(""), S("+1000")},
         DarkGreen(),
         Green(),
         Green(),
         Green(),
         Green()},
        // competitor: red URL and position, page and count still green
        {"alpha",
         "www.rival.com",
         {S("www.rival.com"), S("1"), S("2"), S("+1"), S("1"), S("1"), S("0"), S("1,000"), S("1,000"),
          S("0")},
         Red(),
         Red(),
         Green(),
         Black(),
         Black()},
        // lost: looked up but not found on the report day
        {"beta",
         "www.own.com",
         {S("www.own.com"), S(""), S("4"), S("-4"), S(""), S("1"), S("-1"), S("1,500"), S("1,500"), S("0")},
         DarkGreen(),
         none,
         Red(),
         Red(),
         Black()},
        // no position on either day: every value cell empty, no "0"
        {"beta",
         "own2.com",
         {S("own2.com"), S(""), S(""), S(""), S(""), S(""), S(""), S(""), S(""), S("")},
         DarkGreen(),
         none,
         none,
         none,
         none},
        {"beta",
         "www.own.com/deep/page.html",
         {S("www.own.com/deep/page.html"), S("7"), S(""), S("+7"), S("1"), S(""), S("+1"), S("1,500"), S(""),
          S("+1500")},
         DarkGreen(),
         Green(),
         Green(),
         Green(),
         Green()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.group) + " " + c.url);
        const int row = rowOf(c.group, c.url);
        ASSERT_GT(row, 0);
        EXPECT_EQ(cells(row), c.cells);
        EXPECT_EQ(grid.CellForeColor(row, ColFree2), c.urlColor);
        EXPECT_EQ(grid.CellForeColor(row, ColPos), c.posColor);
        EXPECT_EQ(grid.CellForeColor(row, ColPosChange), c.posChangeColor);
        EXPECT_EQ(grid.CellForeColor(row, ColPageChange), c.pageChangeColor);
        EXPECT_EQ(grid.CellForeColor(row, ColCountChange), c.countChangeColor);
    }
}

TEST_F(RankingGridTest, GroupRowsTakeTheBestOwnSiteOrTheMinimaAndAreBlue) {
    build(ViewByEngine, "Google", 0, "Keyword");
    // alpha: own sites ranked 5 and 3, the competitor 1: the own site ranked 3 gives the values;
    // the change colours and the whole count change come from the group's own minima.
    const int alpha = groupRow("alpha");
    ASSERT_EQ(alpha, 1);
    EXPECT_EQ(cells(alpha), (QStringList{S("alpha"), S("3"), S(""), S("+3"), S("1"), S(""), S("+1"),
                                         S("1,000"), S(""), S("0")}));
    EXPECT_EQ(grid.CellForeColor(alpha, ColFree2), Blue());
    EXPECT_EQ(grid.CellForeColor(alpha, ColPageChange), Blue()); // the minima's page change was 0
    EXPECT_EQ(grid.CellForeColor(alpha, ColCountChange), Blue());
    EXPECT_EQ(grid.CellBackColor(alpha, ColPos), GroupBackOdd());
    EXPECT_EQ(grid.TextMatrix(alpha, 0), QString()); // the caption moved to column 1
    // beta: the later own row without data empties what the lost row gave, the deeper page
    // ranked 7 then gives its values.
    const int beta = groupRow("beta");
    EXPECT_EQ(cells(beta), (QStringList{S("beta"), S("7"), S(""), S("+7"), S("1"), S(""), S("+1"), S("1,500"),
                                        S(""), S("0")}));
    EXPECT_EQ(grid.CellForeColor(beta, ColPosChange), Red()); // minima 7 against 4
    EXPECT_EQ(grid.CellBackColor(beta, ColPos), beta % 2 ? GroupBackOdd() : GroupBackEven());
    // Collapsed, tree marks in column 1.
    EXPECT_TRUE(grid.IsCollapsed(alpha));
    EXPECT_EQ(grid.OutlineCol(), ColFree2);
    EXPECT_EQ(grid.ParentRow(rowOf("beta", "own2.com")), beta);

    // Regrouping twice in a row without a new fill gives the same grid.
    QList<QStringList> before;
    for (int r = 0; r < grid.Rows(); ++r)
        before << cells(r);
    GroupReport(grid, inputs);
    GroupReport(grid, inputs);
    QList<QStringList> after;
    for (int r = 0; r < grid.Rows(); ++r)
        after << cells(r);
    EXPECT_EQ(after, before);
}

TEST_F(RankingGridTest, CaptionsThatAreNumbersSortAsNumbers) {
    for (const char* text : {"10", "9", "100", "2.5"}) {
        auto keyword = std::make_shared<clsKeyword>();
        keyword->setKeyword(S(text));
        project.Keywords()->Add(keyword, keyword->Keyword());
    }
    build(ViewByEngine, "Google", 0, "Keyword");
    EXPECT_EQ(captionsOfGroups(), (QStringList{S("2.5"), S("9"), S("10"), S("100"), S("alpha"), S("beta")}));
}

TEST_F(RankingGridTest, FiltersPickTheirRows) {
    struct Case {
        int filter;
        int rows;
    };
    // Google rows: alpha own 5/9, own2 3/-, rival 1/2; beta own 0/4, own2 -/-, rival 15/-, deep 7/-.
    const Case cases[] = {{0, 7}, {1, 6}, {2, 5}, {3, 6}, {4, 6}, {5, 5}, {6, 2}, {-1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        build(ViewByEngine, "Google", c.filter, "Keyword");
        EXPECT_EQ(rankingRows(), c.rows);
    }
}

TEST_F(RankingGridTest, UrlViewKeepsColumnOneUncolouredAndGroupsShowMinima) {
    build(ViewByURL, "www.own.com", 0, "Engine");
    EXPECT_EQ(captionsOfGroups(), (QStringList{S("Google"), S("Yahoo")}));
    EXPECT_EQ(grid.ColKey(0), S("Engine"));
    EXPECT_EQ(grid.ColKey(1), S("Keyword"));
    const int yahooAlpha = rowOf("Yahoo", "alpha");
    ASSERT_GT(yahooAlpha, 0);
    EXPECT_EQ(grid.CellForeColor(yahooAlpha, ColFree2), GridTable::DefaultColor);
    EXPECT_EQ(cells(yahooAlpha), (QStringList{S("alpha"), S("12"), S("3"), S("-9"), S("2"), S("1"), S("+1"),
                                              S("800"), S("800"), S("0")}));
    // No own-site rows here: the Google group keeps the minima over alpha, beta and the deep page.
    const int google = groupRow("Google");
    EXPECT_EQ(cells(google), (QStringList{S("Google"), S("5"), S("4"), S("-1"), S("1"), S("1"), S("0"),
                                          S("1000"), S("1500"), S("-500")}));
}

TEST_F(RankingGridTest, GroupedByUrlTheCaptionsShowOwnSiteOrCompetitor) {
    build(ViewByKeyword, "alpha", 0, "URL");
    EXPECT_EQ(captionsOfGroups(), (QStringList{S("own2.com"), S("www.own.com"), S("www.rival.com")}));
    EXPECT_EQ(grid.CellForeColor(groupRow("www.own.com"), ColFree2), DarkGreen());
    EXPECT_EQ(grid.CellForeColor(groupRow("www.rival.com"), ColFree2), Red());
    EXPECT_EQ(grid.ColKey(0), S("URL"));
    EXPECT_EQ(grid.TextMatrix(0, ColFree2), S("URL"));
    const int row = rowOf("www.own.com", "Yahoo");
    EXPECT_EQ(cells(row).mid(1, 3), (QStringList{S("12"), S("3"), S("-9")}));
}

TEST_F(RankingGridTest, WithoutACompareDateOnlyReportValuesShow) {
    build(ViewByEngine, "Google", 0, "Keyword", false);
    EXPECT_EQ(cells(rowOf("alpha", "www.own.com")),
              (QStringList{S("www.own.com"), S("5"), S(""), S("+5"), S("1"), S(""), S("+1"), S("1,000"),
                           S(""), S("+1000")}));
}

TEST_F(RankingGridTest, AnEmptyFixedValueOrNoProjectClearsTheGrid) {
    build(ViewByEngine, "Google", 0, "Keyword");
    ASSERT_GT(grid.Rows(), 1);
    build(ViewByKeyword, "", 0, "Engine"); // no keyword selected: an empty row set
    EXPECT_EQ(grid.Rows(), 1);
    EXPECT_TRUE(InitializeReportCol(nullptr, ViewByEngine, S("Google"))->isEmpty());
    EXPECT_EQ(grid.TextMatrix(0, ColFree2), S("Engine"));
}

TEST_F(RankingGridTest, SelectionFollowsTheListsAndExpandsOneGroup) {
    build(ViewByEngine, "Google", 0, "Keyword");
    const int row =
        SelectReportGridRow(grid, ViewByEngine, S("Keyword"), S("Google"), S("beta"), S("www.own.com"));
    EXPECT_EQ(row, rowOf("beta", "www.own.com"));
    EXPECT_EQ(grid.Row(), row);
    EXPECT_EQ(grid.Col(), ColFree2);
    EXPECT_FALSE(grid.IsCollapsed(groupRow("beta")));
    EXPECT_TRUE(grid.IsCollapsed(groupRow("alpha")));
    EXPECT_EQ(grid.TextMatrix(0, ColFree2), S("Keyword - beta"));
    EXPECT_EQ(GroupAndRowValue(grid, row).group, S("beta"));
    EXPECT_EQ(GroupAndRowValue(grid, row).row, S("www.own.com"));
    EXPECT_EQ(GroupAndRowValue(grid, groupRow("alpha")).row, QString());

    // A keyword whose group has no row for the URL: the group row, collapsed, an empty value.
    build(ViewByEngine, "Google", 2, "Keyword");
    const int group =
        SelectReportGridRow(grid, ViewByEngine, S("Keyword"), S("Google"), S("beta"), S("own2.com"));
    EXPECT_EQ(group, groupRow("beta"));
    EXPECT_TRUE(grid.IsCollapsed(group));
    EXPECT_EQ(grid.TextMatrix(0, ColFree2), S("Keyword - "));

    // Grouped by URL: a caption containing the URL without a row for the keyword sends the search
    // on to the next caption containing it (here the deeper page).
    build(ViewByEngine, "Google", 2, "URL", false);
    const int deep =
        SelectReportGridRow(grid, ViewByEngine, S("URL"), S("Google"), S("beta"), S("www.own.com"));
    EXPECT_EQ(deep, rowOf("www.own.com/deep/page.html", "beta"));
    EXPECT_EQ(grid.TextMatrix(0, ColFree2), S("URL - www.own.com/deep/page.html"));
}

namespace {
// Everything a fill and a grouping write: captions, keys, hidden columns, every cell with its
// colours, the outline and the current row.
QStringList contents(const GridTable& g) {
    QStringList lines;
    for (int c = 0; c < g.Cols(); ++c)
        lines << QStringLiteral("col %1 %2 %3").arg(c).arg(g.ColKey(c)).arg(g.ColHidden(c));
    for (int r = 0; r < g.Rows(); ++r) {
        QString line =
            QStringLiteral("%1%2 ").arg(g.IsSubtotal(r) ? "+" : " ").arg(g.IsCollapsed(r) ? "c" : "o");
        for (int c = 0; c < g.Cols(); ++c)
            line += g.TextMatrix(r, c) +
                    QStringLiteral("/%1/%2|").arg(g.CellForeColor(r, c)).arg(g.CellBackColor(r, c));
        lines << line;
    }
    lines << QStringLiteral("row %1").arg(g.Row());
    return lines;
}

// Runs the event loop until the filler has shown its pending work (at most a few seconds).
bool waitUntilShown(ReportGridFiller& filler) {
    QEventLoop loop;
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    QObject::connect(&filler, &ReportGridFiller::Shown, &loop, &QEventLoop::quit);
    if (filler.Pending())
        loop.exec();
    return !filler.Pending();
}

struct InlineLimit {
    explicit InlineLimit(int rows) : saved(ReportGridFiller::InlineLimit()) {
        ReportGridFiller::setInlineLimit(rows);
    }
    ~InlineLimit() { ReportGridFiller::setInlineLimit(saved); }
    int saved;
};
} // namespace

TEST_F(RankingGridTest, FillsBuiltOnTheWorkerShowWhatFillsInPlaceShowAndTheNewestWins) {
    const InlineLimit everyFillOnTheWorker(0);
    GridTable shown;
    SetupReportGrid(shown);
    auto oneEach = std::make_shared<GridTextWidths>(); // a view's table: every character 1 wide
    for (auto& advances : oneEach->advance)
        std::fill(std::begin(advances), std::end(advances), 1);
    shown.setTextWidths(oneEach);
    ReportGridFiller filler(shown);
    std::vector<std::pair<int, bool>> finished; // (request, grouped)
    auto note = [&](int request) {
        return [&finished, request](bool grouped) { finished.emplace_back(request, grouped); };
    };

    build(ViewByEngine, "Google", 0, "Keyword"); // the fill in place, for reference
    filler.Populate(inputs, rankings, note(1));
    EXPECT_TRUE(filler.Pending());
    EXPECT_EQ(shown.Rows(), 1); // never half-filled: the previous contents until the new are built
    ASSERT_TRUE(waitUntilShown(filler));
    EXPECT_EQ(finished, (std::vector<std::pair<int, bool>>{{1, true}}));
    EXPECT_EQ(contents(shown), contents(grid));
    // The texts came estimated in the view's table, so the window's thread need not read them.
    for (int r = 1; r < shown.Rows(); ++r)
        for (int c = 0; c < shown.Cols(); ++c) {
            const QString text = shown.TextMatrix(r, c);
            const bool latin =
                std::all_of(text.begin(), text.end(), [](QChar ch) { return ch.unicode() < 128; });
            EXPECT_EQ(shown.textWidthEstimate(r, c), latin ? text.size() : -2) << r << "," << c;
        }

    // A newer fill supersedes an older one: only the newest is shown; the older is told what is
    // on show (the grouped rows of the first), so the window's lists never wait for a fill to come.
    Inputs competitors = inputs;
    competitors.filter = 6;
    filler.Populate(inputs, rankings, note(2));
    filler.Populate(competitors, rankings, note(3));
    ASSERT_TRUE(waitUntilShown(filler));
    QCoreApplication::processEvents();
    build(ViewByEngine, "Google", 6, "Keyword");
    EXPECT_EQ(contents(shown), contents(grid));
    EXPECT_EQ(finished, (std::vector<std::pair<int, bool>>{{1, true}, {2, true}, {3, true}}));

    // Regrouping while a fill is on its way groups what that fill shows.
    build(ViewByEngine, "Google", 0, "Keyword");
    filler.Populate(inputs, rankings, note(4));
    Inputs byURL = inputs;
    byURL.groupBy = S("URL");
    filler.Group(byURL, note(5));
    ASSERT_TRUE(waitUntilShown(filler));
    GroupReport(grid, byURL);
    EXPECT_EQ(contents(shown), contents(grid));
    EXPECT_EQ(finished.back(), std::make_pair(5, true));
    EXPECT_EQ(finished.size(), 5u); // 4 told as well

    // A grid emptied meanwhile (another project opened) keeps its new contents, which hold no grouping.
    filler.Populate(inputs, rankings, note(6));
    shown.setRows(1);
    filler.Finish();
    EXPECT_EQ(shown.Rows(), 1);
    EXPECT_FALSE(filler.ShowsGrouping());
    // And a fill whose row set is about to change is dropped.
    filler.Populate(inputs, rankings, note(7));
    filler.StopReading(rankings.get());
    EXPECT_FALSE(filler.Pending());
    // The worker tells the dropped fill through the event loop once its job has run.
    for (const QDeadlineTimer deadline(5000); finished.size() < 7u && !deadline.hasExpired();)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    EXPECT_EQ(shown.Rows(), 1);
    ASSERT_EQ(finished.size(), 7u);
    EXPECT_EQ(finished[5], std::make_pair(6, false));
    EXPECT_EQ(finished[6], std::make_pair(7, false));

    // Finish shows pending work at once; each request is told once.
    filler.Populate(inputs, rankings, note(8));
    filler.Finish();
    EXPECT_FALSE(filler.Pending());
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.back(), std::make_pair(8, true));
    EXPECT_EQ(finished.size(), 8u);
    EXPECT_GT(shown.Rows(), 1);
}

TEST_F(RankingGridTest, AMoveOfTheCurrentCellWhileAFillIsBuiltStays) {
    const InlineLimit everyFillOnTheWorker(0);
    GridTable shown;
    SetupReportGrid(shown);
    ReportGridFiller filler(shown);
    build(ViewByEngine, "Google", 0, "Keyword"); // `grid`: the same rows, filled in place
    filler.Populate(inputs, rankings, {});
    ASSERT_TRUE(waitUntilShown(filler));
    const int rival = rowOf("alpha", "www.rival.com");
    const int own = rowOf("beta", "www.own.com");
    ASSERT_GT(rival, 0);
    ASSERT_GT(own, 0);
    shown.setRowCol(own, ColFree2);

    // The user's click on the rows still on show, after the fill was asked for.
    filler.Populate(inputs, rankings, {});
    shown.setRowCol(rival, ColPos);
    ASSERT_TRUE(waitUntilShown(filler));
    EXPECT_EQ(shown.Row(), rival);
    EXPECT_EQ(shown.Col(), ColPos);
    EXPECT_EQ(shown.SelectedRow(0), rival);

    // The same when the fill is regrouped before it is shown: the click came after the fill's start.
    filler.Populate(inputs, rankings, {});
    shown.setRowCol(own, ColFree2);
    filler.Group(inputs, {});
    ASSERT_TRUE(waitUntilShown(filler));
    EXPECT_EQ(shown.Row(), own);
    EXPECT_EQ(shown.SelectedRow(0), own);
}

TEST_F(RankingGridTest, StopReadingWaitsForEveryJobOnTheWorkerThatReadsTheRowSet) {
    const InlineLimit everyFillOnTheWorker(0);
    GridTable shown;
    SetupReportGrid(shown);
    ReportGridFiller filler(shown);
    build(ViewByEngine, "Google", 0, "Keyword");
    // The worker is held until the window's thread has stopped reading, or a while has passed.
    std::atomic<bool> stopped{false};
    std::atomic<bool> stoppedBeforeTheReaderRan{false};
    ReportGridFillerTestAccess::runOnWorker(filler, [&] {
        const QDeadlineTimer patience(500);
        while (!stopped.load() && !patience.hasExpired())
            QThread::msleep(1);
        stoppedBeforeTheReaderRan = stopped.load();
    });
    filler.Populate(inputs, rankings, {}); // reads `rankings` on the worker
    // Superseded by another view's set built at once, then a regrouping of the rows on show goes
    // to the worker last: it reads no row set.
    ReportGridFiller::setInlineLimit(1000000);
    filler.Populate(inputs, InitializeReportCol(&project, ViewByURL, S("www.own.com")), {});
    ReportGridFiller::setInlineLimit(0);
    filler.Group(inputs, {});
    filler.StopReading(rankings.get());
    stopped = true;
    ReportGridFillerTestAccess::waitForWorker(filler);
    EXPECT_FALSE(stoppedBeforeTheReaderRan);
}

TEST(RankingGridFillTest, TextToLongReadsTheLeadingNumberWithoutGrouping) {
    const std::pair<const char*, int32_t> cases[] = {{"1,234,567", 1234567}, {"+5", 5},  {"-7", -7}, {"", 0},
                                                     {" 12 abc", 12},        {"2.5", 2}, {"3.5", 4}};
    for (const auto& [text, value] : cases)
        EXPECT_EQ(TextToLong(S(text)), value) << text;
    EXPECT_EQ(ViewTitle(ViewByURL, QString(50, QLatin1Char('x'))),
              S("Report for URL: ") + QString(40, QLatin1Char('x')));
}
