/*
 * Tests the ranking tab of the main window against projects saved on disk. addRankingProject
 * builds a project with Google and Yahoo engines, two keywords and the given sites. It stores that
 * project's rankings for a compare day and a report day through clsVista, then appends the project
 * to project.dat. The helpers find rows in grdReport by group: subtotal rows carry the group
 * caption in ColFree2, and the rows under them carry values. User actions are imitated by setting
 * the current item or index and then emitting the signal a real click would send. EveryRowSetLarge
 * forces fills onto the worker, so the tests can check filling that happens apart from the grid.
 */
#include "MainWindowFixture.h"
#include "ReportGridFillerTestAccess.h"

#include "mainwindow/MainFormPosition.h"
#include "mainwindow/RankingGridFill.h"
#include "platform/grid/GridTable.h"
#include "platform/vb/VbDate.h"
#include "platform/widgets/GridTableView.h"
#include "projects/clsVista.h"
#include "support/StoredRanking.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <optional>

using namespace RankingGridFill;

namespace {

const QString kAlphaID = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
const QString kBetaID = QStringLiteral("FEDCBA9876543210FEDCBA9876543210");
const vb::Date kCompareDay = vb::DateSerial(2025, 1, 1);
const vb::Date kReportDay = vb::DateSerial(2025, 1, 8);

class RankingTabTest : public MainWindowTest {
protected:
    // While it lives, every row set counts as large: its rows are built on the worker.
    struct EveryRowSetLarge {
        // The member initializer runs before the constructor body, so the previous limit is saved
        // before it is set to zero; the destructor puts it back.
        int saved = ReportGridFiller::InlineLimit();
        EveryRowSetLarge() { ReportGridFiller::setInlineLimit(0); }
        ~EveryRowSetLarge() { ReportGridFiller::setInlineLimit(saved); }
    };

    void TearDown() override {
        vb::setClock({});
        MainWindowTest::TearDown();
    }

    // A project with two engines, two keywords, an own site and a competitor, and two lookup days.
    void addRankingProject(const QString& name, const QString& id, const QStringList& sites,
                           std::initializer_list<RankingLine> compareRows,
                           std::initializer_list<RankingLine> reportRows) {
        clsProject project;
        project.setID(id);
        project.setName(name);
        for (const QString& engine : {QStringLiteral("Google"), QStringLiteral("Yahoo")})
            project.Engines()->Add(engine, engine);
        for (const QString& text : {QStringLiteral("red shoes"), QStringLiteral("blue shoes")}) {
            auto keyword = std::make_shared<clsKeyword>();
            keyword->setKeyword(text);
            project.Keywords()->Add(keyword, text);
        }
        for (int i = 0; i < sites.size(); ++i) {
            auto site = std::make_shared<clsURL>();
            site->setURL(sites[i]);
            // Only the last site is a competitor, and only when there are two or more sites;
            // Beta's single site stays its own.
            site->setIsCompetitor(i == sites.size() - 1 && sites.size() > 1 ? 1 : 0);
            project.URLs()->Add(site, site->URL());
        }
        ASSERT_TRUE(project.SaveSettings());
        ASSERT_TRUE(project.CreateDBFile());
        clsVista vista;
        ASSERT_TRUE(vista.InitializeDB(project.GetPath()));
        save(vista, kCompareDay, compareRows);
        save(vista, kReportDay, reportRows);
        // save left the clock on the last day's noon; clearing it here keeps that clock out of the
        // rest of the test.
        vb::setClock({});
        QFile list(paths::join(g_sWorkingFolder, QStringLiteral("project.dat")));
        ASSERT_TRUE(list.open(QIODevice::Append));
        // Each project.dat line is the name, "#|#", the ID and CRLF.
        list.write((name + QStringLiteral("#|#") + id + QStringLiteral("\r\n")).toUtf8());
    }
    static void save(clsVista& vista, vb::Date day, std::initializer_list<RankingLine> rows) {
        // Adding 0.5 day puts the clock at noon of the given day while the rankings are saved.
        vb::setClock([day] { return vb::toQDateTime(day + 0.5); });
        auto rankings = std::make_shared<RankingCollection>();
        for (const RankingLine& row : rows) {
            auto ranking = storedRanking(row.engine, row.keyword, row.url, day, {row.pos});
            rankings->Add(ranking, ranking->Key());
        }
        bool created = false;
        // The created flag is not checked here.
        vista.SaveRankingData(rankings, created);
    }

    void addAlphaAndBeta() {
        // Alpha's own site improves on Google for red shoes from 9 to 5 (+4) and drops on Yahoo
        // for blue shoes from 2 to 3 (-1). Beta's only site goes from 30 to 20 (+10). Later
        // assertions use these values.
        addRankingProject(
            QStringLiteral("Alpha"), kAlphaID,
            {QStringLiteral("www.own.com"), QStringLiteral("www.rival.com")},
            {{"Google", "red shoes", "www.own.com", 9}, {"Yahoo", "blue shoes", "www.own.com", 2}},
            {{"Google", "red shoes", "www.own.com", 5},
             {"Google", "red shoes", "www.rival.com", 1},
             {"Google", "blue shoes", "www.own.com", 12},
             {"Yahoo", "blue shoes", "www.own.com", 3}});
        addRankingProject(QStringLiteral("Beta"), kBetaID, {QStringLiteral("www.beta.org")},
                          {{"Google", "red shoes", "www.beta.org", 30}},
                          {{"Google", "red shoes", "www.beta.org", 20}});
    }

    GridTable& grid() const { return control<GridTableView>(QStringLiteral("grdReport"))->grid(); }
    GridTable& keywords() const { return control<GridTableView>(QStringLiteral("grdKeywords"))->grid(); }
    QTreeWidget* engines() const { return control<QTreeWidget>(QStringLiteral("lvwEngines")); }
    QTreeWidget* urls() const { return control<QTreeWidget>(QStringLiteral("lvwURLs")); }
    QComboBox* combo(const char* name) const { return control<QComboBox>(QString::fromLatin1(name)); }
    QString title() const { return control<QLabel>(QStringLiteral("lblView"))->text(); }

    // A user's click on a list item.
    static void click(QTreeWidget* list, const QString& text) {
        // MatchFixedString compares whole texts without regard to case; a failed ASSERT returns
        // only from this helper.
        const QList<QTreeWidgetItem*> found = list->findItems(text, Qt::MatchFixedString);
        ASSERT_FALSE(found.isEmpty()) << text.toStdString();
        // The current item is set before the signal is emitted, so handlers that read the current
        // item see the clicked one.
        list->setCurrentItem(found.first());
        emit list->itemClicked(found.first(), 0);
    }
    // A user's choice in a drop-down list.
    static void choose(QComboBox* list, const QString& text) {
        const int index = list->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        // setCurrentIndex does not emit activated, so the signal is emitted here as the user's
        // choice would emit it.
        list->setCurrentIndex(index);
        emit list->activated(index);
    }
    QStringList groupCaptions() const {
        // Row 0 is the header, so the scan starts at row 1.
        QStringList captions;
        for (int r = 1; r < grid().Rows(); ++r)
            if (grid().IsSubtotal(r))
                captions << grid().TextMatrix(r, ColFree2);
        return captions;
    }
    int rowOf(const QString& group, const QString& value) const {
        // Rows are walked in order while the caption of the last subtotal seen is kept, so a value
        // is matched only inside its own group; -1 means not found.
        QString current;
        for (int r = 1; r < grid().Rows(); ++r) {
            if (grid().IsSubtotal(r))
                current = grid().TextMatrix(r, ColFree2);
            else if (current == group && grid().TextMatrix(r, ColFree2) == value)
                return r;
        }
        return -1;
    }
    QString selectedKeyword() const {
        // Gives the text in column 0 of the keyword grid's selected row, or an empty string when
        // no row is selected.
        const int row = keywords().SelectedRow(0);
        return row >= 0 ? keywords().TextMatrix(row, 0) : QString();
    }
    // The caption as the header shows it (on two lines where it has a blank).
    static QString captionShown(const GridTableView* view, int col) {
        return view->model()->headerData(col, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    static QString selectedText(QTreeWidget* list) {
        const QList<QTreeWidgetItem*> items = list->selectedItems();
        return items.isEmpty() ? QString() : items.first()->text(0);
    }
};

TEST_F(RankingTabTest, ListsOfTheTabAndTheDatesOfTheProject) {
    addAlphaAndBeta();
    loadWindow();
    EXPECT_EQ(combo("cboView")->count(), 3);
    EXPECT_EQ(combo("cboView")->itemText(2), QStringLiteral("Selected URL Rank"));
    EXPECT_EQ(combo("cboFilter")->count(), 7);
    EXPECT_EQ(combo("cboGroupBy")->count(), 2);
    EXPECT_EQ(combo("cboGroupBy")->currentText(), QStringLiteral("Keyword"));
    // The project has two lookup days; the report date takes the later one by default and the
    // compare list leaves it out, so one day remains there.
    ASSERT_EQ(combo("cboReportDate")->count(), 2);
    EXPECT_EQ(combo("cboReportDate")->currentText(), vb::ShortDate(kReportDay));
    ASSERT_EQ(combo("cboCompare")->count(), 1);
    EXPECT_EQ(combo("cboCompare")->currentText(), vb::ShortDate(kCompareDay));

    // Choosing the compare date as report date: the compare list offers the other day.
    choose(combo("cboReportDate"), vb::ShortDate(kCompareDay));
    EXPECT_EQ(combo("cboCompare")->currentText(), vb::ShortDate(kReportDay));
}

TEST_F(RankingTabTest, EngineViewRebuildsOnAnEngineAndMovesOnKeywordOrUrl) {
    addAlphaAndBeta();
    loadWindow();
    click(engines(), QStringLiteral("Google"));
    EXPECT_EQ(title(), QStringLiteral("Report for engine: Google"));
    EXPECT_EQ(groupCaptions(), (QStringList{QStringLiteral("blue shoes"), QStringLiteral("red shoes")}));
    const int own = rowOf(QStringLiteral("red shoes"), QStringLiteral("www.own.com"));
    ASSERT_GT(own, 0);
    EXPECT_EQ(grid().TextMatrix(own, ColPos), QStringLiteral("5"));
    // 9 on the compare day and 5 on the report day give a change shown as +4.
    EXPECT_EQ(grid().TextMatrix(own, ColPosChange), QStringLiteral("+4"));
    EXPECT_EQ(grid().CellForeColor(own, ColFree2), DarkGreen());

    // A keyword moves the grid to its group and the selected site's row.
    click(urls(), QStringLiteral("www.rival.com"));
    // Moving to the last row and back to the first makes the row change even if the first row was
    // already current.
    keywords().setRow(keywords().Rows() - 1);
    keywords().setRow(keywords().FixedRows()); // "red shoes"
    const int rival = rowOf(QStringLiteral("red shoes"), QStringLiteral("www.rival.com"));
    EXPECT_EQ(grid().Row(), rival);
    EXPECT_FALSE(grid().IsCollapsed(grid().ParentRow(rival)));
    EXPECT_EQ(grid().TextMatrix(0, ColFree2), QStringLiteral("Keyword - red shoes"));
    click(urls(), QStringLiteral("www.own.com"));
    EXPECT_EQ(grid().Row(), own);

    // Clicking the engine already handled does nothing, also after the grid moved.
    grid().setTopRow(0);
    const int before = grid().Row();
    click(engines(), QStringLiteral("Google"));
    EXPECT_EQ(grid().Row(), before);

    // Another engine rebuilds.
    click(engines(), QStringLiteral("Yahoo"));
    EXPECT_EQ(title(), QStringLiteral("Report for engine: Yahoo"));
    EXPECT_EQ(
        grid().TextMatrix(rowOf(QStringLiteral("blue shoes"), QStringLiteral("www.own.com")), ColPosChange),
        QStringLiteral("-1"));
}

TEST_F(RankingTabTest, MovingInTheGridSelectsTheRowsValuesOnTheLeft) {
    addAlphaAndBeta();
    loadWindow();
    click(engines(), QStringLiteral("Google"));
    const int rival = rowOf(QStringLiteral("red shoes"), QStringLiteral("www.rival.com"));
    grid().setRowCol(rival, ColFree2); // as the user's move in the grid
    EXPECT_EQ(selectedKeyword(), QStringLiteral("red shoes"));
    EXPECT_EQ(selectedText(urls()), QStringLiteral("www.rival.com"));
    EXPECT_EQ(selectedText(engines()), QStringLiteral("Google")); // the fixed dimension stays
    EXPECT_EQ(title(), QStringLiteral("Report for engine: Google"));
    EXPECT_EQ(grid().Row(), rival); // and the view was not rebuilt under the user

    // Keyword view grouped by URL: a ranking row moves the URL list and the engine list.
    choose(combo("cboView"), QStringLiteral("Selected Keyword Rank"));
    EXPECT_EQ(title(), QStringLiteral("Report for keyword: red shoes"));
    choose(combo("cboGroupBy"), QStringLiteral("URL"));
    EXPECT_EQ(groupCaptions(), (QStringList{QStringLiteral("www.own.com"), QStringLiteral("www.rival.com")}));
    const int yahoo = rowOf(QStringLiteral("www.own.com"), QStringLiteral("Yahoo"));
    ASSERT_GT(yahoo, 0);
    grid().setRowCol(yahoo, ColFree2);
    EXPECT_EQ(selectedText(urls()), QStringLiteral("www.own.com"));
    EXPECT_EQ(selectedText(engines()), QStringLiteral("Yahoo"));
    EXPECT_EQ(selectedKeyword(), QStringLiteral("red shoes"));
}

TEST_F(RankingTabTest, TabChangesRefreshAndAnotherProjectClearsAndRefills) {
    addAlphaAndBeta();
    loadWindow();
    click(engines(), QStringLiteral("Google"));
    auto* tabs = control<QTabWidget>(QStringLiteral("smtMain"));
    tabs->setCurrentIndex(1);
    // Index 1 is the chart tab in this test; an engine click there leaves the grid as it was.
    click(engines(), QStringLiteral("Yahoo")); // on the chart tab: the grid stays
    EXPECT_EQ(title(), QStringLiteral("Report for engine: Google"));
    tabs->setCurrentIndex(0); // the title no longer matches: rebuilt
    EXPECT_EQ(title(), QStringLiteral("Report for engine: Yahoo"));

    // Sets the index and emits activated by hand, just as choose() does.
    combo("cboProjects")->setCurrentIndex(combo("cboProjects")->findText(QStringLiteral("Beta")));
    emit combo("cboProjects")->activated(combo("cboProjects")->currentIndex());
    QCoreApplication::processEvents();
    click(engines(), QStringLiteral("Google"));
    for (int r = 1; r < grid().Rows(); ++r)
        EXPECT_NE(grid().TextMatrix(r, ColFree2), QStringLiteral("www.own.com")) << r;
    const int beta = rowOf(QStringLiteral("red shoes"), QStringLiteral("www.beta.org"));
    ASSERT_GT(beta, 0);
    // Beta's site went from 30 to 20, shown as +10.
    EXPECT_EQ(grid().TextMatrix(beta, ColPosChange), QStringLiteral("+10"));

    // With nothing selected in the engine list the view is empty, not the last project's rows.
    engines()->clearSelection();
    tabs->setCurrentIndex(1);
    tabs->setCurrentIndex(0);
    EXPECT_EQ(grid().Rows(), 1);
    // The failed build is written to the log with this prefix.
    EXPECT_TRUE(log().contains(QStringLiteral("frmMain_CreateView_Error: ")));
}

TEST_F(RankingTabTest, EditingTheProjectRebuildsTheViewOnShowAndEmptiesItElsewhere) {
    addAlphaAndBeta();
    // The hook takes the place of the edit dialog: it removes Google from the project and returns
    // true.
    windowHooks().EditProject = [](QWidget*, const std::shared_ptr<clsProject>& project, bool,
                                   const std::shared_ptr<clsMain>&) {
        project->Engines()->Remove(QStringLiteral("Google"));
        return true;
    };
    loadWindow();
    click(engines(), QStringLiteral("Google"));
    ASSERT_EQ(title(), QStringLiteral("Report for engine: Google"));
    // This menu action opens the project edit through the hook above.
    action(QStringLiteral("mnuFileItem2"))->trigger();
    // The edited project has Yahoo alone: the grid shows Yahoo's rows, not Google's.
    EXPECT_EQ(title(), QStringLiteral("Report for engine: Yahoo"));
    const int blue = rowOf(QStringLiteral("blue shoes"), QStringLiteral("www.own.com"));
    ASSERT_GT(blue, 0);
    EXPECT_EQ(grid().TextMatrix(blue, ColPos), QStringLiteral("3"));

    // Opened while another tab is on show: the grid is emptied now and rebuilt on coming back.
    auto* tabs = control<QTabWidget>(QStringLiteral("smtMain"));
    // Another tab is on show while the project changes, so the grid is emptied rather than
    // rebuilt.
    tabs->setCurrentIndex(3);
    choose(combo("cboProjects"), QStringLiteral("Beta"));
    EXPECT_EQ(grid().Rows(), 1);
    tabs->setCurrentIndex(0);
    EXPECT_GT(rowOf(QStringLiteral("red shoes"), QStringLiteral("www.beta.org")), 0);
}

TEST_F(RankingTabTest, LargeRowSetsFillApartFromTheGridWhoseColumnsFitAndKeepTheUsersWidths) {
    addAlphaAndBeta();
    loadWindow();
    click(engines(), QStringLiteral("Google"));
    auto* view = control<GridTableView>(QStringLiteral("grdReport"));
    auto* filler = window->findChild<ReportGridFiller*>();
    ASSERT_TRUE(filler);
    // Kept in an optional so the inline limit can be restored partway through, before the Look Up
    // grid is checked.
    std::optional<EveryRowSetLarge> large(std::in_place);
    auto waitForFill = [&] {
        // The wait ends when Shown fires or after five seconds; the loop runs only if a fill is
        // still pending, so a fill that already finished does not wait for the timeout.
        QEventLoop loop;
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        QObject::connect(filler, &ReportGridFiller::Shown, &loop, &QEventLoop::quit);
        if (filler->Pending())
            loop.exec();
        // Events that were queued with Shown run here before the pending state is read.
        QCoreApplication::processEvents();
        return !filler->Pending();
    };
    auto expectColumnsFit = [&] {
        const QFontMetrics cells(view->font()), header(view->horizontalHeader()->font());
        for (int c = 0; c < grid().Cols(); ++c) {
            // Hidden columns and columns the user sized (userColumnWidth not negative) are left
            // out of the fit check.
            if (grid().ColHidden(c) || view->userColumnWidth(c) >= 0)
                continue;
            // A column must be as wide as its caption plus 8 pixels and as wide as each cell's
            // text plus 4.
            EXPECT_GE(view->columnWidth(c), header.size(0, captionShown(view, c)).width() + 8) << c;
            for (int v = 0; v < view->model()->rowCount(); ++v)
                EXPECT_GE(view->columnWidth(c),
                          cells.horizontalAdvance(view->model()->index(v, c).data().toString()) + 4)
                    << c << " " << view->model()->index(v, c).data().toString().toStdString();
        }
    };

    const int allRows = grid().Rows();
    choose(combo("cboFilter"), QStringLiteral("Competitor URLs"));
    EXPECT_EQ(grid().Rows(), allRows); // the previous rows until the new ones are built
    ASSERT_TRUE(waitForFill());
    EXPECT_EQ(groupCaptions(), (QStringList{QStringLiteral("blue shoes"), QStringLiteral("red shoes")}));
    for (int r = 1; r < grid().Rows(); ++r)
        if (!grid().IsSubtotal(r))
            EXPECT_EQ(grid().TextMatrix(r, ColFree2), QStringLiteral("www.rival.com"));
    EXPECT_TRUE(grid().TextMatrix(0, ColFree2).startsWith(QStringLiteral("Keyword - "))); // then selected
    expectColumnsFit();

    // A column the user sized keeps that width through the next fills.
    view->horizontalHeader()->resizeSection(ColComparePos, 30); // as the user's drag on its edge
    choose(combo("cboFilter"), QStringLiteral("All"));
    ASSERT_TRUE(waitForFill());
    EXPECT_EQ(grid().Rows(), allRows);
    EXPECT_EQ(view->columnWidth(ColComparePos), 30);
    expectColumnsFit();
    large.reset();

    // The Look Up grid's texts fit beside the widths its layout gives.
    GridTable& lookup = control<GridTableView>(QStringLiteral("grdlookUp"))->grid();
    // AddItem splits the tab-separated text into one cell per column.
    const int row = lookup.AddItem(QStringLiteral("Google\tred shoes\t1,230,000,000\t12\t2\tCompleted"));
    QCoreApplication::processEvents();
    auto* lookupView = control<GridTableView>(QStringLiteral("grdlookUp"));
    const QFontMetrics cells(lookupView->font());
    for (int c = 0; c < lookup.Cols(); ++c)
        EXPECT_GE(lookupView->columnWidth(c), cells.horizontalAdvance(lookup.TextMatrix(row, c)) + 4) << c;
}

TEST_F(RankingTabTest, AClickInTheGridWhileItsRowsAreBuiltStaysAndTheListsAgree) {
    addAlphaAndBeta();
    loadWindow();
    click(engines(), QStringLiteral("Google"));
    click(urls(), QStringLiteral("www.own.com"));
    keywords().setRow(keywords().Rows() - 1);
    keywords().setRow(keywords().FixedRows()); // "red shoes"
    const int own = rowOf(QStringLiteral("red shoes"), QStringLiteral("www.own.com"));
    const int rival = rowOf(QStringLiteral("red shoes"), QStringLiteral("www.rival.com"));
    ASSERT_EQ(grid().Row(), own);
    ASSERT_GT(rival, 0);
    auto* filler = window->findChild<ReportGridFiller*>();
    ASSERT_TRUE(filler);
    // This object lives to the end of the test, so every fill from here on is built on the worker.
    const EveryRowSetLarge large;

    // The same rows asked for again; built, but not yet on show when the user clicks the rival's row.
    choose(combo("cboFilter"), QStringLiteral("All"));
    // With the limit at zero the fill goes to the worker and is pending at first.
    ASSERT_TRUE(filler->Pending());
    // Waits until the worker has built the rows; they are not yet on show.
    ReportGridFillerTestAccess::waitForWorker(*filler);
    // The lists follow the click, and while they move (letting the window's events run) the new rows
    // come on show.
    grid().setRowCol(rival, ColFree2);
    QCoreApplication::processEvents();
    EXPECT_FALSE(filler->Pending());
    EXPECT_EQ(selectedText(urls()), QStringLiteral("www.rival.com"));
    EXPECT_EQ(selectedKeyword(), QStringLiteral("red shoes"));
    EXPECT_EQ(grid().Row(), rival);
    EXPECT_TRUE(grid().isRowVisible(rival));
    EXPECT_EQ(grid().TextMatrix(0, ColFree2), QStringLiteral("Keyword - red shoes"));
}

TEST_F(RankingTabTest, AtTheFirstStartSizeEveryColumnOfTheExpandedGridShowsWhole) {
    addAlphaAndBeta();
    loadWindow();
    // The window takes the geometry a first start would give it on a 1280x1024 screen.
    window->setGeometry(mainformpos::firstStartGeometry(window->size(), QRect(0, 0, 1280, 1024)));
    click(engines(), QStringLiteral("Google"));
    grid().Outline(-1); // every group expanded
    QCoreApplication::processEvents();
    auto* view = control<GridTableView>(QStringLiteral("grdReport"));
    const QFontMetrics header(view->horizontalHeader()->font());
    int total = 0;
    for (int c = 0; c < grid().Cols(); ++c) {
        if (view->isColumnHidden(c))
            continue;
        total += view->columnWidth(c);
        EXPECT_GE(view->columnWidth(c), header.size(0, captionShown(view, c)).width() + 8) << c;
    }
    EXPECT_EQ(captionShown(view, ColCountChange), QStringLiteral("Competiton\nChange"));
    // The visible columns add up to no more than the viewport, so every column shows whole without
    // scrolling.
    EXPECT_LE(total, view->viewport()->width());
    EXPECT_EQ(grid().TextMatrix(0, ColCountChange), QStringLiteral("Competiton Change")); // as written
}

TEST_F(RankingTabTest, RankingReportWritesTheGridAsShownAndOpensItInTheBrowser) {
    addAlphaAndBeta();
    loadWindow();
    click(engines(), QStringLiteral("Google"));
    QAction* create = action(QStringLiteral("mnuCreateRankingReport"));
    ASSERT_TRUE(create);
    create->trigger(); // no template installed
    // Without the template the action shows one message box titled Show Report and opens no
    // browser.
    ASSERT_EQ(tree.fakeUi.callsOf(QStringLiteral("MsgBox")).size(), 1u);
    EXPECT_EQ(tree.fakeUi.callsOf(QStringLiteral("MsgBox"))[0].title, QStringLiteral("Show Report"));
    EXPECT_TRUE(tree.fakeUi.callsOf(QStringLiteral("OpenUrl")).empty());

    const QString templates = paths::join(tree.programFolder(), QStringLiteral("templates"));
    QDir().mkpath(templates);
    // VT_SOURCE_DIR is expected as a compile-time string macro for the source tree.
    ASSERT_TRUE(QFile::copy(QStringLiteral(VT_SOURCE_DIR "/templates/rankingsummary.html"),
                            templates + QStringLiteral("/rankingsummary.html")));
    create->trigger();
    const QString file = paths::join(window->currentProject()->GetPath(),
                                     QStringLiteral("reports/RankingSummary45665-45658.html"));
    const auto opened = tree.fakeUi.callsOf(QStringLiteral("OpenUrl"));
    // On failure the window's log is printed so the reason can be seen.
    ASSERT_EQ(opened.size(), 1u) << log().toStdString();
    EXPECT_EQ(opened[0].text, file);
    const QString page = QString::fromUtf8(tree.readFile(file));
    EXPECT_TRUE(page.contains(QStringLiteral("<td>Google</td>")));

    // One table row per grid row with a first cell, its cells as the grid shows them.
    QStringList expected;
    // Only grid rows with text in ColFree1 are expected as table rows in the report.
    for (int r = 1; r < grid().Rows(); ++r)
        if (!grid().TextMatrix(r, ColFree1).isEmpty())
            expected << grid().TextMatrix(r, ColFree1) + QLatin1Char('|') + grid().TextMatrix(r, ColPos) +
                            QLatin1Char('|') + grid().TextMatrix(r, ColPosChange) + QLatin1Char('|') +
                            grid().TextMatrix(r, ColFree2);
    ASSERT_FALSE(expected.isEmpty());
    QStringList written;
    // The static regexes are compiled once; DotMatchesEverythingOption lets a row span lines, and
    // the lazy match stops at the first closing tag.
    static const QRegularExpression row(QStringLiteral("<tr class=\"RowAlt\\d\">(.*?)</tr>"),
                                        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression cell(QStringLiteral("<font class=\"fontsmall\">(.*?)</font>"));
    for (auto m = row.globalMatch(page); m.hasNext();) {
        QStringList cells;
        const QString html = m.next().captured(1);
        for (auto c = cell.globalMatch(html); c.hasNext();)
            cells << c.next().captured(1);
        // Each report row has eight cells; cells 0, 1, 3 and 7 are compared with ColFree1, ColPos,
        // ColPosChange and ColFree2.
        ASSERT_EQ(cells.size(), 8);
        written << cells[0] + QLatin1Char('|') + cells[1] + QLatin1Char('|') + cells[3] + QLatin1Char('|') +
                       cells[7];
    }
    // The lists must agree in order as well as in content.
    EXPECT_EQ(written, expected);
}

} // namespace
