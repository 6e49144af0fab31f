// The main window's lookups end to end: the real window, a real engine table pointing at the
// in-process HTTP server, the ranking database in the test's tree; and the scheduler with a set
// clock.
#include "MainLookupFixture.h"
#include "core/RegistryAPI.h"
#include "lookup/ResultFiles.h"
#include "lookup/clsEngine.h"
#include "mail/MailWindows.h"
#include "platform/grid/GridTable.h"
#include "platform/vb/VbDate.h"
#include "platform/widgets/GridTableView.h"
#include "projects/clsVista.h"
#include "support/ReadOnlyFolder.h"
#include "support/SmtpTestServer.h"
#include "support/StoredRanking.h"
#include "support/TestHttpServer.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QIcon>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabWidget>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <array>
#include <functional>
#include <optional>
#include <stdexcept>

namespace {

using Response = TestHttpServer::Response;
using Rows = std::vector<std::array<QString, 3>>;

// Each lookup command covers a different set of engine and keyword pairs. The cases show the rule:
// item 1 runs the selected engine with the selected keywords, item 2 runs the selected engine with
// all keywords, item 3 runs all engines with the selected keywords, and item 4 runs everything.
// Each run stores its pairs under one day, today.
TEST_F(MainLookupTest, EachScopeQueuesItsEnginesAndKeywordsAndStoresTheDayUnderToday) {
    // Opens the Shoes project. From the expected rows, it holds the engines Google and Yahoo and
    // the keywords "red shoes" and "blue shoes".
    openShoes();
    auto* bar = control<QProgressBar>(QStringLiteral("pbrSearch"));
    auto* dates = control<QComboBox>(QStringLiteral("cboReportDate"));
    // Short names for the grid texts, so each case's expected rows fit on one line.
    const QString G = QStringLiteral("Google"), Y = QStringLiteral("Yahoo"),
                  red = QStringLiteral("red shoes"), blue = QStringLiteral("blue shoes"),
                  done = QStringLiteral("Completed");
    // One lookup scope: the menu item passed to runLookup, the engine row selected beforehand, the
    // keyword rows selected (empty means none), and the grid rows expected as engine, keyword and
    // status.
    struct Case {
        int item;
        int engine;
        std::vector<int> keywordRows;
        Rows rows;
    } cases[] = {
        {1, 1, {1}, {{Y, blue, done}}},
        {2, 0, {1}, {{G, red, done}, {G, blue, done}}},
        {3, 0, {0, 1}, {{G, red, done}, {G, blue, done}, {Y, red, done}, {Y, blue, done}}},
        {4, 0, {}, {{G, red, done}, {G, blue, done}, {Y, red, done}, {Y, blue, done}}},
    };
    // The cases run in order on the same window and database. Later runs therefore look up pairs
    // that earlier runs already stored for today.
    for (const Case& c : cases) {
        // Selection is set before each run because items 1 to 3 read it. Item 4 ignores it, as its
        // case with no keywords selected still yields all four pairs.
        selectEngine(c.engine);
        selectKeywords(c.keywordRows);
        runLookup(c.item);
        // The grid is rebuilt for each run and holds only that run's pairs. Item 1 ends with one
        // row, not with rows left from an earlier case.
        EXPECT_EQ(gridRows(), c.rows) << "item " << c.item;
        // The progress bar counts one step more than the queued pairs. Item 3 queues four pairs,
        // so its maximum is 5.
        EXPECT_EQ(bar->maximum(), static_cast<int>(c.rows.size()) + 1) << "item " << c.item;
        // The bar shows only while a lookup runs.
        EXPECT_FALSE(bar->isVisible());
        // After a lookup the window switches to tab 3, the lookup tab.
        EXPECT_EQ(control<QTabWidget>(QStringLiteral("smtMain"))->currentIndex(), 3);
        // Status field 1 carries a failure reason for the current row. With every row completed it
        // stays empty.
        EXPECT_EQ(window->statusText(1), QString());
    }
    // Column 3 of the first row, Google with "red shoes" in the last run, holds the value the
    // Google page gives. It is the same "2" that is stored below.
    EXPECT_EQ(lookupGrid->TextMatrix(1, 3), QStringLiteral("2"));
    // Column 5 carries a status picture, not only the word "Completed".
    EXPECT_FALSE(QIcon(lookupGrid->CellPicture(1, 5)).isNull());
    // One entry per pair, though Google with "red shoes" was looked up in items 2, 3 and 4. Repeat
    // lookups on the same day replace the day's value and do not add rows.
    EXPECT_EQ(storedToday(kShoesID), QStringList({"Google|blue shoes|2", "Google|red shoes|2",
                                                  "Yahoo|blue shoes|1", "Yahoo|red shoes|1"}));
    // Opening the empty database listed today already; the new day table does not list it twice.
    ASSERT_GE(dates->count(), 1);
    // The only listed date is the day the test clock reads. It is shown first and selected.
    EXPECT_EQ(dates->itemText(0), QStringLiteral("3/10/2025"));
    EXPECT_EQ(dates->currentIndex(), 0);
    // findText proves the day is not also listed under another index.
    EXPECT_EQ(dates->findText(QStringLiteral("3/10/2025")), 0);
    EXPECT_EQ(dates->count(), 1);
    // Once the run ends, lookup item 1 is enabled again and item 6, Stop, is disabled.
    EXPECT_TRUE(action(QStringLiteral("mnuLookupItem1"))->isEnabled());
    EXPECT_FALSE(action(QStringLiteral("mnuLookupItem6"))->isEnabled());

    // Back on the ranking tab the view shows the day just stored.
    const GridTable& report = control<GridTableView>(QStringLiteral("grdReport"))->grid();
    // Collects every report cell below the header row (row 0), so the checks look at data cells
    // only.
    const auto reportCells = [&] {
        QStringList cells;
        for (int row = 1; row < report.Rows(); ++row)
            for (int col = 0; col < report.Cols(); ++col)
                cells << report.TextMatrix(row, col);
        return cells;
    };
    // While the lookup tab is current, the ranking report still shows the state from before the
    // run. The stored day appears only once tab 0 becomes current, which suggests the report
    // refreshes when its tab is shown.
    EXPECT_FALSE(reportCells().contains(QStringLiteral("2")));
    control<QTabWidget>(QStringLiteral("smtMain"))->setCurrentIndex(0);
    EXPECT_TRUE(reportCells().contains(QStringLiteral("2")));
}

// One failed page marks only its own row as failed. The other three pairs are still stored, and
// the reason can be read from the row.
TEST_F(MainLookupTest, AFailedPageShowsFailedAndStoresNothingForItsItem) {
    // yahooBlue is the server's answer for the Yahoo and "blue shoes" request. It is set before
    // the project opens so the first request already gets the 503.
    yahooBlue = Response::withStatus(503, "busy");
    openShoes();
    // With item 4 the grid order is Google red, Google blue, Yahoo red, Yahoo blue. Row 4 is
    // therefore the failed pair and row 3 a completed one.
    runLookup(4);
    EXPECT_EQ(lookupGrid->TextMatrix(4, 5), QStringLiteral("Failed"));
    // The failed row's text colour is checked as a raw colour value.
    EXPECT_EQ(lookupGrid->CellForeColor(4, 1), 0x000000FFu);
    // The failed row's picture differs from the completed row's picture, and it is not empty.
    EXPECT_NE(lookupGrid->CellPicture(4, 5), lookupGrid->CellPicture(3, 5));
    EXPECT_FALSE(QIcon(lookupGrid->CellPicture(4, 5)).isNull());
    EXPECT_EQ(lookupGrid->TextMatrix(3, 5), QStringLiteral("Completed"));
    const QStringList stored = storedToday(kShoesID);
    EXPECT_EQ(stored.filter(QStringLiteral("Yahoo|blue shoes")), QStringList());
    // Three of the four pairs are stored. Only the failed pair is missing.
    EXPECT_EQ(stored.size(), 3);

    // Why it failed: in the row's tool tip and in the status bar while the row is current.
    auto* view = control<GridTableView>(QStringLiteral("grdlookUp"));
    // Scrolling to the top keeps rows 3 and 4 inside the viewport, so visualRect gives real cell
    // positions.
    view->scrollToTop();
    // Grid row numbers count the header as row 0, while model rows start at 0 with data. Grid row
    // 4 is therefore model row 3. A tool-tip help event is sent at the cell's centre, the shown
    // tip is hidden, and the text is read back from the viewport's toolTip property.
    auto toolTipOfRow = [&](int row) {
        const QRect cell = view->visualRect(view->model()->index(row - 1, 5));
        QHelpEvent help(QEvent::ToolTip, cell.center(), view->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(view->viewport(), &help);
        QToolTip::hideText();
        return view->viewport()->toolTip();
    };
    // The tip gives the HTTP status from the server. A completed row has no tip.
    EXPECT_EQ(toolTipOfRow(4), QStringLiteral("HTTP status 503"));
    EXPECT_EQ(toolTipOfRow(3), QString());
    // Making a row current puts its reason into status field 1. Moving to a completed row clears
    // that field again.
    lookupGrid->setRow(4);
    EXPECT_EQ(window->statusText(1), QStringLiteral("HTTP status 503"));
    lookupGrid->setRow(3);
    EXPECT_EQ(window->statusText(1), QString());
}

// Stop cancels only the pair still in flight. It disables itself at once, and a new lookup can run
// after it.
TEST_F(MainLookupTest, StopKeepsTheFinishedItemsAndLeavesTheWindowUsable) {
    // A stalled answer keeps the Yahoo and "blue shoes" request open until the lookup is stopped.
    yahooBlue = Response::stalled();
    openShoes();
    // One ranking connection. Waiting for row 4 to read "Receiving..." and for four requests at
    // the server means the other three pairs have been answered before Stop is pressed.
    g_oPreference->setConnectionsRanking(1);
    // The command is triggered directly rather than through runLookup because this lookup must not
    // finish on its own.
    action(QStringLiteral("mnuLookupItem4"))->trigger();
    ASSERT_TRUE(window->isLookingUp());
    // While the lookup runs, Stop is enabled and the lookup commands are disabled.
    EXPECT_TRUE(action(QStringLiteral("mnuLookupItem6"))->isEnabled());
    EXPECT_FALSE(action(QStringLiteral("mnuLookupItem1"))->isEnabled());
    ASSERT_TRUE(waitFor([&] { return lookupGrid->TextMatrix(4, 5) == QStringLiteral("Receiving..."); }));
    ASSERT_TRUE(server.waitForRequests(4, 5000));
    // Item 6 is Stop.
    action(QStringLiteral("mnuLookupItem6"))->trigger();
    // At once: the unfinished row says it was cancelled and Stop greys out, also when the
    // commands are enabled anew while the connections close.
    EXPECT_EQ(lookupGrid->TextMatrix(4, 5), QStringLiteral("Cancelled"));
    EXPECT_FALSE(action(QStringLiteral("mnuLookupItem6"))->isEnabled());
    // UpdateUI enables commands anew. Stop must stay disabled even so, because stopping is already
    // under way.
    window->UpdateUI();
    EXPECT_FALSE(action(QStringLiteral("mnuLookupItem6"))->isEnabled());
    // The toolbar's Stop button follows the menu command.
    EXPECT_FALSE(control<QToolButton>(QStringLiteral("ToolBarButton6"))->isEnabled());
    // The lookup counts as running until its connections have closed. That happens after the row
    // already reads "Cancelled".
    ASSERT_TRUE(waitFor([&] { return !window->isLookingUp(); }));
    EXPECT_EQ(lookupGrid->TextMatrix(4, 5), QStringLiteral("Cancelled"));
    // Status field 1 shows "stop" once the lookup has ended.
    EXPECT_EQ(window->statusText(1), QStringLiteral("stop"));
    // The three answered pairs are stored. The cancelled pair is not.
    EXPECT_EQ(storedToday(kShoesID).size(), 3);
    EXPECT_NE(lookupGrid->TextMatrix(4, 5), QStringLiteral("Completed"));
    EXPECT_TRUE(action(QStringLiteral("mnuLookupItem1"))->isEnabled());
    EXPECT_FALSE(control<QProgressBar>(QStringLiteral("pbrSearch"))->isVisible());

    // The stopped lookup is released and a new one runs.
    yahooBlue = Response::ok(resultPage({}));
    runLookup(4);
    EXPECT_EQ(gridRows().back()[2], QStringLiteral("Completed"));
}

// Lookups that cannot start are refused with a message box. Nothing is queued, stored or
// requested.
TEST_F(MainLookupTest, ChecksAndEmptyScopesStartNothing) {
    openShoes();
    // No keyword selected: refused, no day table, the date lists as they were.
    const int shown = messages().size();
    auto* dates = control<QComboBox>(QStringLiteral("cboReportDate"));
    const int listed = dates->count();
    selectEngine(0);
    // No keyword selected, so item 1 (selected engine with selected keywords) has no pair to run.
    selectKeywords({});
    action(QStringLiteral("mnuLookupItem1"))->trigger();
    EXPECT_FALSE(window->isLookingUp());
    EXPECT_EQ(messages().size(), shown + 1);
    // The grid keeps only its header row, and no day table is created: GetALLDate lists no day.
    EXPECT_EQ(lookupGrid->Rows(), 1);
    EXPECT_TRUE(window->currentVista()->GetALLDate().isEmpty());
    EXPECT_EQ(dates->count(), listed);

    // A project without a site.
    window->currentProject()->URLs()->Clear();
    action(QStringLiteral("mnuLookupItem4"))->trigger();
    EXPECT_FALSE(window->isLookingUp());
    ASSERT_EQ(messages().size(), shown + 2);
    EXPECT_TRUE(messages().last().contains(QStringLiteral("Please specify a URL for your project.")));
    // Neither refusal reached the HTTP server.
    EXPECT_EQ(server.requests().size(), 0);
}

// The last-result list reads the stored result file of the selected engine and keyword, and
// colours its entries. Double-clicking it opens only http addresses.
TEST_F(MainLookupTest, TheLastResultListShowsTheStoredResultsColouredAndOpensOnlyWebAddresses) {
    openShoes();
    // A full lookup first, so a result file exists for every pair.
    runLookup(4);
    selectEngine(0);
    // Engine row 0 and keyword row 0, that is, Google with "red shoes".
    selectKeywords({0});
    frmMainTestAccess::populateLastResult(*window);
    auto* list = control<QTreeWidget>(QStringLiteral("lvwRanking"));
    // The Google page for "red shoes" gives two entries. The second, titled "Own ...", is checked
    // below.
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(1)->text(1), QString::fromUtf8("Own \xC3\xA9t\xC3\xA9"));
    // Column 2 of this entry is drawn in QColor(0, 128, 0).
    EXPECT_EQ(list->topLevelItem(1)->foreground(2).color(), QColor(0, 128, 0));

    // Re-decoding the kept bytes, and back.
    action(QStringLiteral("mnuEncodingItems1"))->trigger();
    EXPECT_EQ(list->topLevelItem(1)->text(1), QString::fromUtf8("Own \xC3\x83\xC2\xA9t\xC3\x83\xC2\xA9"));
    action(QStringLiteral("mnuEncodingItems2"))->trigger();
    EXPECT_EQ(list->topLevelItem(1)->text(1), QString::fromUtf8("Own \xC3\xA9t\xC3\xA9"));

    // A line of the wrong shape is skipped, a blank line ends the list; a title starting with "|#"
    // is read whole.
    const QString file = resultFiles::resultListPath(g_sWorkingFolder, "Google", "red shoes");
    // Fields are separated by "#|#". The lines are traced in order. "a.com" is kept and
    // "javascript:" is kept. "bad#|#line" has only two fields and is skipped. The "c.com" line
    // splits into the URL, the title "|#C" and 1. The blank line ends the list, so "d.com" is
    // never read.
    tree.writeFile(file, "http://a.com/#|#A#|#1\r\njavascript:alert(1)#|#B#|#1\r\nbad#|#line\r\n"
                         "http://c.com/#|#|#C#|#1\r\n\r\nhttp://d.com/#|#D#|#1\r\n");
    frmMainTestAccess::populateLastResult(*window);
    // Three entries result: a.com, the javascript line and c.com.
    ASSERT_EQ(list->topLevelItemCount(), 3);
    // Column 0 counts the entries kept, so the third kept line gets "3" even though its own field
    // reads 1.
    EXPECT_EQ(list->topLevelItem(2)->text(0), QStringLiteral("3"));
    EXPECT_EQ(list->topLevelItem(2)->text(1), QStringLiteral("|#C"));
    // All three entries are selected, so one double-click tries to open each of them.
    for (int i = 0; i < 3; ++i)
        list->topLevelItem(i)->setSelected(true);
    frmMainTestAccess::lastResultDoubleClick(*window);
    // OpenUrl calls are recorded by the fake UI instead of opening a browser.
    QStringList opened;
    for (const auto& call : tree.fakeUi.callsOf(QStringLiteral("OpenUrl")))
        opened << call.text;
    // The javascript: entry is not opened. Only the two http addresses are.
    EXPECT_EQ(opened, QStringList({"http://a.com/", "http://c.com/"}));

    // The result file itself, shown by the program.
    action(QStringLiteral("mnuShowResultFileItem1"))->trigger();
    auto* shown = control<QPlainTextEdit>(QStringLiteral("txtResultFile"));
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->toPlainText().startsWith(QStringLiteral("http://a.com/#|#A#|#1")));
}

// A lookup started in one working folder stores its rankings into that folder's project, even when
// the user switches folders, and so projects, before it ends.
TEST_F(MainLookupTest, ChangingTheWorkingFolderDuringALookupKeepsItsRankingsInItsOwnProject) {
    // Another working folder holding a project of the same ID.
    const QString other = tree.path(QStringLiteral("other"));
    ASSERT_TRUE(QDir().mkpath(other));
    // Both the global folder variable and the paths module are set. Per this helper, project paths
    // are derived from the folder they name.
    const auto useFolder = [](const QString& folder) {
        g_sWorkingFolder = folder;
        paths::setWorkingFolder(folder);
    };
    useFolder(other);
    // The second Shoes project is made while the other folder is in use, then the folder is
    // switched back for the lookup.
    addProjectWithDatabase(QStringLiteral("Shoes"), kShoesID);
    useFolder(tree.workingFolder());

    // Stalling the fourth pair keeps the lookup running while the folder changes.
    yahooBlue = Response::stalled();
    openShoes();
    g_oPreference->setConnectionsRanking(1);
    action(QStringLiteral("mnuLookupItem4"))->trigger();
    ASSERT_TRUE(waitFor([&] { return lookupGrid->TextMatrix(4, 5) == QStringLiteral("Receiving..."); }));
    ASSERT_TRUE(server.waitForRequests(4, 5000));
    // The preference dialog is replaced by a callback that only sets the new folder, with a
    // trailing slash.
    preferenceDialog() = [&](QWidget*) { g_oPreference->setWorkingFolder(other + QLatin1Char('/')); };
    // Item 9 of the File menu opens the preferences. Afterwards the window uses the other folder,
    // stored without the slash.
    action(QStringLiteral("mnuFileItem9"))->trigger();
    ASSERT_EQ(g_sWorkingFolder, other);
    // A project is on show after the switch: the Shoes project of the other folder.
    ASSERT_TRUE(window->currentProject());
    // Stopping lets the three answered pairs be stored before the lookup ends.
    action(QStringLiteral("mnuLookupItem6"))->trigger();
    ASSERT_TRUE(waitFor([&] { return !window->isLookingUp(); }));

    // storedToday reads through the current folder, so the folder is switched back before the
    // original project is read.
    EXPECT_TRUE(storedToday(kShoesID).isEmpty()); // the project now on show
    useFolder(tree.workingFolder());
    EXPECT_EQ(storedToday(kShoesID).size(), 3); // the project the lookup started on
}

// The End dates of the History and Score charts follow a new day only while they end on the latest
// stored day. An End the user set earlier stays where it is.
TEST_F(MainLookupTest, ChartRangesEndingOnTheLatestDayFollowTheDayALookupAdds) {
    addProjectWithDatabase(QStringLiteral("Shoes"), kShoesID);
    {
        // An earlier lookup day, 3/3.
        now = QDateTime(QDate(2025, 3, 3), QTime(10, 0));
        clsProject project;
        project.setID(kShoesID);
        clsVista vista;
        ASSERT_TRUE(vista.InitializeDB(project.GetPath()));
        auto ranking = std::make_shared<clsRanking>();
        ranking->setEngine(QStringLiteral("Google"));
        ranking->setKeyword(QStringLiteral("red shoes"));
        ranking->setURL(QStringLiteral("www.own.com"));
        auto result = std::make_shared<clsRankingResult>();
        result->setCurPos(3);
        // The result is keyed by its day text. The first save of a day creates that day's table
        // and reports it through newTable.
        ranking->RankingResults()->Add(result, QStringLiteral("3/3/2025"));
        auto rankings = std::make_shared<RankingCollection>();
        rankings->Add(ranking, ranking->Key());
        bool newTable = false;
        ASSERT_TRUE(vista.SaveRankingData(rankings, newTable));
        ASSERT_TRUE(newTable);
        // The clock goes back to 3/10, the day the following lookup stores.
        now = QDateTime(QDate(2025, 3, 10), QTime(10, 0));
    }
    // The next scheduled date is set to 3/17, so nothing is due at 3/10.
    makeDue(kShoesID, vb::DateSerial(2025, 3, 17));
    openShoes(false);
    auto* historyTo = control<QDateEdit>(QStringLiteral("dtpTo"));
    auto* scoreTo = control<QDateEdit>(QStringLiteral("dtpScoreTo"));
    // On opening, both End dates sit on the only stored day, 3/3.
    ASSERT_EQ(historyTo->date(), QDate(2025, 3, 3));
    ASSERT_EQ(scoreTo->date(), QDate(2025, 3, 3));
    // History now ends before the latest day. Score still ends on it.
    historyTo->setDate(QDate(2025, 3, 1)); // the user's own end stays

    // The lookup adds 3/10. Score, which ended on the latest day, moves to 3/10. History keeps the
    // user's 3/1.
    runLookup(4);
    EXPECT_EQ(historyTo->date(), QDate(2025, 3, 1));
    EXPECT_EQ(scoreTo->date(), QDate(2025, 3, 10));

    // A scheduled lookup's day a week later, and the History range back on the latest day.
    historyTo->setDate(QDate(2025, 3, 10));
    // At 3/17 the date set by makeDue has come, so a tick starts the scheduled lookup.
    now = QDateTime(QDate(2025, 3, 17), QTime(10, 0));
    frmMainTestAccess::schedulerTick(*window);
    ASSERT_TRUE(window->isAutoLookingUp());
    ASSERT_TRUE(waitFor([&] { return !window->isAutoLookingUp(); }));
    // The scheduled run's day heads the date list, and both End dates move to it.
    EXPECT_EQ(control<QComboBox>(QStringLiteral("cboReportDate"))->itemText(0), QStringLiteral("3/17/2025"));
    EXPECT_EQ(historyTo->date(), QDate(2025, 3, 17));
    EXPECT_EQ(scoreTo->date(), QDate(2025, 3, 17));
}

// --- Scheduler ----------------------------------------------------------------------------------

TEST_F(MainLookupTest, TwoDueProjectsRunOneAfterTheOtherAndGetTheirNextDates) {
    // Two projects are due on 3/10: Shoes on its own day and Tents one week late. The scheduler
    // runs them one at a time, one per walk step, and each then gets the date a week after its
    // run.
    addProjectWithDatabase(QStringLiteral("Shoes"), kShoesID);
    // Listed after Shoes, which the window then shows; its database comes from the template.
    addProject(QStringLiteral("Tents"), kTentsID);
    makeDue(kShoesID, vb::DateSerial(2025, 3, 10));
    // Tents was due on 3/3 at 9:00. A missed date still waits for its time of day on the current
    // day.
    makeDue(kTentsID, vb::DateSerial(2025, 3, 3), vb::TimeSerial(9, 0, 0)); // missed last week
    // One second before Tents' 9:00 start time.
    now = QDateTime(QDate(2025, 3, 10), QTime(8, 59, 59));
    openShoes(false);
    std::vector<QString> reported;
    // The report hook records which project each finished run reports and checks that a clsVista
    // comes with it. Nothing is mailed.
    windowHooks().WriteSchedulerReport = [&](const ProjectPtr& project,
                                             const std::shared_ptr<clsVista>& vista) {
        EXPECT_TRUE(vista);
        reported.push_back(project->Name());
    };

    frmMainTestAccess::schedulerTick(*window); // the missed date waits for its start time
    EXPECT_FALSE(window->isAutoLookingUp());
    // By 9:29:59 Tents is due. Shoes still is not, so its start time lies after this moment.
    now = QDateTime(QDate(2025, 3, 10), QTime(9, 29, 59));
    frmMainTestAccess::schedulerTick(*window); // Tents is due, Shoes not yet
    EXPECT_TRUE(window->isAutoLookingUp());
    // A tick while a run is going starts nothing.
    frmMainTestAccess::schedulerTick(*window); // nothing while one runs
    ASSERT_TRUE(waitFor([&] { return !window->isAutoLookingUp(); }));
    EXPECT_EQ(reported, std::vector<QString>{QStringLiteral("Tents")});
    // Tents' run stores all four of its engine and keyword pairs.
    EXPECT_EQ(storedToday(kTentsID).size(), 4);

    // At 9:30:00 Shoes is due. This tick continues the walk after Tents and finds no project left,
    // so it starts nothing.
    now = QDateTime(QDate(2025, 3, 10), QTime(9, 30, 0));
    frmMainTestAccess::schedulerTick(*window); // Shoes comes after Tents in the walk: none left
    EXPECT_FALSE(window->isAutoLookingUp());
    // The next tick starts a new walk from the first project and runs Shoes.
    frmMainTestAccess::schedulerTick(*window); // the next walk starts at the first: Shoes
    EXPECT_TRUE(window->isAutoLookingUp());
    // Status field 4 tells of a running scheduled lookup. After the run it shows the project's
    // next date, 3/10 plus 7 days.
    EXPECT_EQ(window->statusText(4), QStringLiteral("Scheduler LookUp is running..."));
    ASSERT_TRUE(waitFor([&] { return !window->isAutoLookingUp(); }));
    EXPECT_EQ(reported, (std::vector<QString>{QStringLiteral("Tents"), QStringLiteral("Shoes")}));
    EXPECT_EQ(window->statusText(4), QStringLiteral("Next LookUp: 03/17/2025"));
    // Shoes is on show, so its run's day heads the date list.
    EXPECT_EQ(control<QComboBox>(QStringLiteral("cboReportDate"))->itemText(0), QStringLiteral("3/10/2025"));

    // Both settings files now hold 3/17. The next date is stored, not only kept in memory.
    for (const QString& id : {kShoesID, kTentsID}) {
        clsProject project;
        project.setID(id);
        project.GetSettings();
        EXPECT_EQ(project.NextLookup(), vb::DateSerial(2025, 3, 17)) << id.toStdString();
    }
    // The project object on show is brought up to date too, not only its file.
    EXPECT_EQ(window->currentProject()->NextLookup(), vb::DateSerial(2025, 3, 17));
    // Two more ticks, a full walk and a restart, run nothing and report nothing.
    frmMainTestAccess::schedulerTick(*window);
    frmMainTestAccess::schedulerTick(*window);
    EXPECT_FALSE(window->isAutoLookingUp());
    EXPECT_EQ(reported.size(), 2u);
}

// An exception thrown from the report step after a scheduled run is logged. The scheduler is
// freed, so the next due date still runs.
TEST_F(MainLookupTest, AFailingScheduledRunDoesNotHoldTheScheduler) {
    addProjectWithDatabase(QStringLiteral("Shoes"), kShoesID);
    makeDue(kShoesID, vb::DateSerial(2025, 3, 10));
    openShoes(false);
    int calls = 0;
    // The hook counts its calls and then throws. It stands in for a failure while mailing.
    windowHooks().WriteSchedulerReport = [&](const ProjectPtr&, const std::shared_ptr<clsVista>&) {
        ++calls;
        throw std::runtime_error("mail broke");
    };
    frmMainTestAccess::schedulerTick(*window);
    ASSERT_TRUE(waitFor([&] { return !window->isAutoLookingUp(); }));
    // The exception's text reaches the log under the completion handler's name. The status bar no
    // longer says a run is going.
    EXPECT_TRUE(log().contains(QStringLiteral("frmMain_m_oAutoLookup_Completed error: mail broke")));
    EXPECT_NE(window->statusText(4), QStringLiteral("Scheduler LookUp is running..."));

    // Due again (the clock moves a week on): the scheduler still runs.
    now = now.addDays(7);
    // Two ticks, because the first may only end the old walk before the next walk starts Shoes.
    frmMainTestAccess::schedulerTick(*window);
    frmMainTestAccess::schedulerTick(*window);
    ASSERT_TRUE(waitFor([&] { return !window->isAutoLookingUp(); }));
    // The second run reached the report step, so the first failure left nothing blocked.
    EXPECT_EQ(calls, 2);
}

// A due project that asks for reports by mail sends the chosen group pages, built from the day
// just stored, through the configured SMTP server. It does this while another project is on show.
TEST_F(MainLookupTest, AScheduledLookupMailsTheChosenReportsOfItsProject) {
    // SmtpTestServer listens locally and keeps each received message as JSON.
    SmtpTestServer smtp;
    ASSERT_TRUE(smtp.start()) << smtp.errorText().toStdString();
    g_oPreference->setSMTPServer(QStringLiteral("127.0.0.1"));
    g_oPreference->setSMTPPort(QString::number(smtp.port()));
    // The report templates are copied from the source tree into the test's program folder, where
    // the mail step reads them.
    const QDir templates(QStringLiteral(VT_SOURCE_DIR "/templates"));
    ASSERT_TRUE(QDir().mkpath(tree.programFolder() + QStringLiteral("/templates")));
    for (const QString& name : templates.entryList(QDir::Files))
        QFile::copy(templates.filePath(name), tree.programFolder() + QStringLiteral("/templates/") + name);

    // Tents is due and asks for its reports by mail while Shoes is on show.
    addProjectWithDatabase(QStringLiteral("Shoes"), kShoesID);
    addProject(QStringLiteral("Tents"), kTentsID);
    makeDue(kTentsID, vb::DateSerial(2025, 3, 10));
    {
        // Tents is set to mail its reports to two recipients written with "; " between them,
        // grouped by URL and by keyword.
        clsProject project;
        project.setID(kTentsID);
        project.GetSettings();
        project.setSentReport(true);
        project.setReportTo(QStringLiteral("ann@example.com; bob@example.com"));
        project.setReportGroupbyURL(true);
        project.setReportGroupbyKeyword(true);
        ASSERT_TRUE(project.SaveSettings());
    }
    // installMailWindows is the fixture's step that sets up the mail windows for the scheduled
    // report.
    installMailWindows();
    openShoes(false);
    // The date list of the project on show, Shoes, counted before Tents runs.
    const int listedDates = control<QComboBox>(QStringLiteral("cboReportDate"))->count();

    frmMainTestAccess::schedulerTick(*window);
    ASSERT_TRUE(waitFor([&] { return !window->isAutoLookingUp(); }));
    ASSERT_TRUE(smtp.waitForMessages(1));
    const QJsonObject mail = smtp.messages().at(0);
    EXPECT_EQ(SmtpTestServer::header(mail, QStringLiteral("Subject")),
              QStringLiteral("Veltrosa Report for Tents"));
    // The two recipients arrive in one To header, separated by ", ".
    EXPECT_EQ(SmtpTestServer::header(mail, QStringLiteral("To")),
              QStringLiteral("ann@example.com, bob@example.com"));
    // Attachment names carry the day as the number vb::DaySerial gives for 3/10/2025.
    const QString day = QString::number(vb::DaySerial(vb::DateSerial(2025, 3, 10)));
    QStringList attached;
    QByteArray urlReport;
    // Only attachments are kept: their file names in order, and the payload of the URL group page
    // for the content checks.
    for (const QJsonObject& part : SmtpTestServer::leafParts(mail)) {
        if (part.value(QStringLiteral("disposition")).toString() != QStringLiteral("attachment"))
            continue;
        attached << part.value(QStringLiteral("filename")).toString();
        if (attached.last().startsWith(QStringLiteral("URLGrp")))
            urlReport = SmtpTestServer::payload(part);
    }
    // The URL group page comes first, then the keyword group page, one each for the two groups
    // switched on.
    EXPECT_EQ(attached, (QStringList{"URLGrp" + day + ".html", "KWGrp" + day + ".html"}));
    // The page holds what the lookup stored for Tents today.
    EXPECT_TRUE(urlReport.contains("red shoes")) << urlReport.left(400).toStdString();
    EXPECT_TRUE(urlReport.contains("www.own.com"));
    // The send finishes after the run ends, so its log line is waited for.
    EXPECT_TRUE(waitFor([&] {
        return log().contains(
            QStringLiteral("frmMain_WriteSchedulerReport_Completed: Tents: Send mail completed"));
    }));
    // Another project's day leaves the dates on show alone.
    EXPECT_EQ(control<QComboBox>(QStringLiteral("cboReportDate"))->count(), listedDates);
}

// A database that cannot be opened is named in a message box on opening. The project then offers
// no lookup and its grid stays empty.
TEST_F(MainLookupTest, AProjectWhoseDatabaseCannotBeOpenedOffersNoLookup) {
    addProject(QStringLiteral("Shoes"), kShoesID);
    // blockDatabase is the fixture's way to keep Shoes' database from being opened.
    blockDatabase(kShoesID);
    openShoes(false);
    EXPECT_TRUE(messages().contains(QStringLiteral(
        "The ranking database of the project 'Shoes' cannot be opened; its lookups stay disabled.")))
        << messages().join(QLatin1Char('|')).toStdString();
    // expectNoLookupOffered checks the lookup commands through the fixture.
    expectNoLookupOffered();
    EXPECT_EQ(lookupGrid->Rows(), 1);
}

// A "Ranking.vdb" that is no ranking database is not taken for one: the box says so, nothing is
// looked up, and the file is never replaced or written.
TEST_F(MainLookupTest, AProjectWhoseDatabaseIsDamagedSaysSoAndLooksNothingUp) {
    // The project is added without a database, so the junk file written next is the only
    // Ranking.vdb in its folder.
    addProject(QStringLiteral("Shoes"), kShoesID);
    clsProject project;
    project.setID(kShoesID);
    const QString database = project.GetPath() + QStringLiteral("/Ranking.vdb");
    const QByteArray junk = "not a database, only some text a copy left";
    tree.writeFile(database, junk);
    // The folder listing, hidden files included, is taken before opening. Any journal or
    // replacement file made by the open would show up as a new entry.
    const QStringList entries =
        QDir(project.GetPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    openShoes(false);
    // The box is the only message. It names the file and why it was refused.
    EXPECT_EQ(messages(),
              QStringList(QStringLiteral("The ranking database of the project 'Shoes' cannot be opened; its "
                                         "lookups stay disabled. The file '") +
                          database + QStringLiteral("' is damaged or is not a ranking database.")));
    // The reason is logged once, with the text of the database library's error.
    EXPECT_EQ(log().count(QStringLiteral("clsVista_InitializeDB_Error: '") + database +
                          QStringLiteral("' is not a ranking database: file is not a database")),
              1)
        << log().toStdString();
    expectNoLookupOffered();
    // No request reached the HTTP server.
    EXPECT_EQ(server.requestCount(), 0);
    // The junk bytes and the folder's entries are unchanged: the damaged file is neither replaced
    // nor written.
    EXPECT_EQ(tree.readFile(database), junk);
    EXPECT_EQ(QDir(project.GetPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              entries);
}

// A scheduled project whose database is damaged is skipped before anything is asked of an engine,
// said once in the log, its file left alone and its date kept; once the user puts a good database
// there, the next tick runs it.
TEST_F(MainLookupTest, AScheduledProjectWhoseDatabaseIsDamagedIsSkippedUntilItIsReplaced) {
    // Tents is due and has a junk database, while Shoes is on show with a good one.
    addProjectWithDatabase(QStringLiteral("Shoes"), kShoesID);
    addProject(QStringLiteral("Tents"), kTentsID);
    makeDue(kTentsID, vb::DateSerial(2025, 3, 10));
    clsProject tents;
    tents.setID(kTentsID);
    const QString database = tents.GetPath() + QStringLiteral("/Ranking.vdb");
    const QByteArray junk = "not a database, only some text a copy left";
    tree.writeFile(database, junk);
    openShoes(false);
    // Clears the calls recorded while opening Shoes, so the message check below sees only what the
    // ticks did.
    tree.fakeUi.clear();
    const QString reason = QStringLiteral("clsVista_InitializeDB_Error: '") + database +
                           QStringLiteral("' is not a ranking database: file is not a database");
    const QString line = QStringLiteral("Scheduler_Error: the ranking database of Tents cannot be opened; "
                                        "its scheduled look up waits until it can be");
    // Three ticks. Each finds Tents due and its database damaged, yet the log gets each line once
    // and no box is shown.
    for (int tick = 0; tick < 3; ++tick)
        frmMainTestAccess::schedulerTick(*window);
    EXPECT_FALSE(window->isAutoLookingUp());
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(log().count(reason), 1) << log().toStdString();
    EXPECT_EQ(log().count(line), 1);
    EXPECT_TRUE(messages().isEmpty()) << messages().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(tree.readFile(database), junk);
    // No "-journal" file appears beside the database, so nothing wrote to it.
    EXPECT_FALSE(QFile::exists(database + QStringLiteral("-journal")));
    clsProject stored;
    stored.setID(kTentsID);
    stored.GetSettings();
    // The settings file keeps 3/10, so Tents is still due at the next tick.
    EXPECT_EQ(stored.NextLookup(), vb::DateSerial(2025, 3, 10));

    // The junk is replaced by the program's template database. With that, the next tick runs Tents
    // and stores its four pairs.
    ASSERT_TRUE(QFile::remove(database));
    ASSERT_TRUE(QFile::copy(tree.programFolder() + QStringLiteral("/Ranking.vdb"), database));
    frmMainTestAccess::schedulerTick(*window);
    ASSERT_TRUE(waitFor([&] { return !window->isAutoLookingUp(); }));
    EXPECT_EQ(storedToday(kTentsID).size(), 4);
}

// A ranking database the program may read but not write (the file, or its folder where each save
// makes its journal): the project opens with its days listed, the box names the reason, its lookups
// stay disabled, and nothing is asked of an engine or written.
class UnwritableDatabaseTest : public MainLookupTest {
protected:
    // Read bits only, so the owner may read the database but not write it.
    static constexpr QFile::Permissions kReadOnlyFile =
        QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;

    // Path of a project's database, from the project's folder.
    QString database(const QString& id) const {
        clsProject project;
        project.setID(id);
        return project.GetPath() + QStringLiteral("/Ranking.vdb");
    }
    // Stores one Google and "red shoes" ranking for today, so the date list has one day to show
    // when the project opens read-only.
    void storeADay(const QString& id) {
        clsProject project;
        project.setID(id);
        clsVista vista;
        ASSERT_TRUE(vista.InitializeDB(project.GetPath()));
        auto rankings = std::make_shared<RankingCollection>();
        rankings->Add(storedRanking("Google", "red shoes", "www.own.com", vb::Today(), {2}));
        bool newTable = false;
        ASSERT_TRUE(vista.SaveRankingData(rankings, newTable));
    }

    // wholeFolder picks what is made unwritable. True makes the folder read-only, so no journal
    // can be made next to the database. False makes the database file itself read-only.
    void opensOnlyForReading(bool wholeFolder) {
        addProjectWithDatabase(QStringLiteral("Shoes"), kShoesID);
        storeADay(kShoesID);
        const QString file = database(kShoesID);
        const QString folder = QFileInfo(file).absolutePath();
        const QByteArray bytes = tree.readFile(file);
        // Optionals, so only the guard for the chosen mode is ever constructed.
        std::optional<ReadOnlyFolder> readOnlyFolder;
        std::optional<PermissionBitsHold> hold; // also when the test runs as root
        if (wholeFolder) {
            readOnlyFolder.emplace(folder);
            // If the folder can still be written, the case cannot be shown on this system and the
            // test is skipped.
            if (!readOnlyFolder->holds())
                GTEST_SKIP() << "this system lets the test write into a read-only folder";
        } else {
            hold.emplace();
            ASSERT_TRUE(QFile::setPermissions(file, kReadOnlyFile));
            // Probes the file after dropping its write bits. If it still opens for writing, the
            // read-only case does not hold here and the test is skipped.
            if (QFile(file).open(QIODevice::ReadWrite))
                GTEST_SKIP() << "this system lets the test write a read-only file";
        }
        // Listing before opening, to prove afterwards that no file was added to the folder.
        const QStringList entries =
            QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

        openShoes(false);
        // The reason depends on the mode: the folder text for a read-only folder, the system's
        // "Permission denied" for a read-only file.
        const QString reason =
            wholeFolder
                ? QStringLiteral("no file can be made in its folder, where each save keeps its journal")
                : QStringLiteral("Permission denied");
        EXPECT_EQ(messages(),
                  QStringList(QStringLiteral("The ranking database of the project 'Shoes' cannot be "
                                             "written; its lookups stay disabled. The file '") +
                              file + QStringLiteral("' cannot be written: ") + reason + u'.'));
        EXPECT_EQ(log().count(QStringLiteral("clsVista_InitializeDB_Error: '") + file +
                              QStringLiteral("' cannot be written: ") + reason),
                  1)
            << log().toStdString();
        // What it holds is still shown.
        EXPECT_EQ(control<QComboBox>(QStringLiteral("cboReportDate"))->count(), 1);
        expectNoLookupOffered();
        EXPECT_EQ(server.requestCount(), 0);
        // The database bytes are unchanged.
        EXPECT_EQ(tree.readFile(file), bytes);
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), entries);
    }
};

// The database file itself has only read permissions.
TEST_F(UnwritableDatabaseTest, AFileTheUserCannotWrite) {
    opensOnlyForReading(false);
}

// The database's folder takes no new file.
TEST_F(UnwritableDatabaseTest, AFolderWhereNoJournalCanBeMade) {
    opensOnlyForReading(true);
}

// A due project not on show whose database cannot be written is skipped before any query, said once
// in the log, and keeps its next date; once the file can be written, the next tick runs it.
TEST_F(UnwritableDatabaseTest, AScheduledProjectIsSkippedAndKeepsItsDateUntilTheFileCanBeWritten) {
    // Both projects have databases. Only Tents is due, and it is not on show.
    addProjectWithDatabase(QStringLiteral("Shoes"), kShoesID);
    addProjectWithDatabase(QStringLiteral("Tents"), kTentsID);
    makeDue(kTentsID, vb::DateSerial(2025, 3, 10));
    const QString file = database(kTentsID);
    // The settings file's bytes are kept to prove that the skipped run did not write a new next
    // date.
    const QString setting = QFileInfo(file).absolutePath() + QStringLiteral("/Setting.dat");
    const QByteArray bytes = tree.readFile(file);
    const QByteArray settings = tree.readFile(setting);
    openShoes(false);
    // Clears the calls recorded while opening, so the message check sees only what the ticks did.
    tree.fakeUi.clear();
    {
        // The permission guard lives for this block. The stored rows are read after it.
        const PermissionBitsHold hold;
        ASSERT_TRUE(QFile::setPermissions(file, kReadOnlyFile));
        if (QFile(file).open(QIODevice::ReadWrite))
            GTEST_SKIP() << "this system lets the test write a read-only file";
        // Three ticks find Tents due and unwritable. Each log line appears once, no box is shown,
        // and neither file changes.
        for (int tick = 0; tick < 3; ++tick)
            frmMainTestAccess::schedulerTick(*window);
        EXPECT_FALSE(window->isAutoLookingUp());
        EXPECT_EQ(server.requestCount(), 0);
        EXPECT_EQ(log().count(QStringLiteral("clsVista_InitializeDB_Error: '") + file +
                              QStringLiteral("' cannot be written: Permission denied")),
                  1)
            << log().toStdString();
        EXPECT_EQ(
            log().count(QStringLiteral("Scheduler_Error: the ranking database of Tents cannot be written; "
                                       "its scheduled look up waits until it can be")),
            1);
        EXPECT_TRUE(messages().isEmpty()) << messages().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(tree.readFile(file), bytes);
        EXPECT_EQ(tree.readFile(setting), settings);
        // Write permission back for the owner. The next tick runs Tents.
        ASSERT_TRUE(QFile::setPermissions(file, kReadOnlyFile | QFile::WriteOwner));
        frmMainTestAccess::schedulerTick(*window);
        ASSERT_TRUE(waitFor([&] { return !window->isAutoLookingUp(); }));
    }
    EXPECT_EQ(storedToday(kTentsID).size(), 4);
    clsProject tents;
    tents.setID(kTentsID);
    tents.GetSettings();
    // After the run the settings file holds the next date, 3/10 plus 7 days.
    EXPECT_EQ(tents.NextLookup(), vb::DateSerial(2025, 3, 17));
}

// A scheduled run whose rankings could not be stored for another reason (here the database refuses
// the new day, as a full disk would) says so on the status bar as well as in the log.
TEST_F(MainLookupTest, AScheduledRunWhoseRankingsWereNotStoredSaysSoOnTheStatusBar) {
    // refuseNewDays makes Tents' database refuse the creation of a new day.
    addProjectWithDatabase(QStringLiteral("Shoes"), kShoesID);
    addProjectWithDatabase(QStringLiteral("Tents"), kTentsID);
    makeDue(kTentsID, vb::DateSerial(2025, 3, 10));
    refuseNewDays(kTentsID);
    openShoes(false);
    frmMainTestAccess::schedulerTick(*window);
    ASSERT_TRUE(waitFor([&] { return !window->isAutoLookingUp(); }));
    // All four pairs were still requested. The failure comes at the store, after the queries.
    EXPECT_EQ(server.requestCount(), 4);
    // The log explains that no report is mailed. The status bar names the project whose rankings
    // were not saved.
    EXPECT_TRUE(log().contains(QStringLiteral("frmMain_m_oAutoLookup_Completed error: the rankings of Tents "
                                              "were not stored; no report is mailed")));
    EXPECT_EQ(window->statusText(4), QStringLiteral("Rankings of 'Tents' not saved"));
}

// The project on show whose database could not be opened when it was opened: its scheduled run opens
// the database afresh at each due tick, so it goes once the database can be opened, without a box
// at any tick.
class DatabaseOnShowTest : public MainLookupTest {
protected:
    // Keeps a copy of the program's template database before any test spoils it, so the mend steps
    // can put a good file back.
    void SetUp() override {
        MainLookupTest::SetUp();
        ASSERT_TRUE(QFile::copy(programTemplate(), keptTemplate()));
    }
    // The program folder's Ranking.vdb, used as the template.
    QString programTemplate() const { return tree.programFolder() + QStringLiteral("/Ranking.vdb"); }
    // The kept copy, outside the program and project folders.
    QString keptTemplate() const { return tree.path("Ranking.vdb"); }
    // Path of Shoes' database in its project folder.
    QString database() const {
        clsProject project;
        project.setID(kShoesID);
        return project.GetPath() + QStringLiteral("/Ranking.vdb");
    }

    // `spoil` keeps the database from being opened or made, `mend` lets it be.
    void runsOnceMended(const std::function<void()>& spoil, const std::function<void()>& mend,
                        bool readOnly = false) {
        // Shoes is added without a database and made due on 3/10. After spoil() it opens with a
        // box saying its lookups stay disabled.
        addProject(QStringLiteral("Shoes"), kShoesID);
        makeDue(kShoesID, vb::DateSerial(2025, 3, 10));
        spoil();
        openShoes(false);
        ASSERT_FALSE(messages().isEmpty());
        EXPECT_TRUE(messages().last().startsWith(
            QStringLiteral("The ranking database of the project 'Shoes' cannot be ") +
            QLatin1String(readOnly ? "written" : "opened") + QStringLiteral("; its lookups stay disabled.")))
            << messages().join(QLatin1Char('|')).toStdString();
        // Clears the opening box, so the ticks below must show none.
        tree.fakeUi.clear();

        // Two due ticks start nothing and reach no engine while the database stays spoiled.
        for (int tick = 0; tick < 2; ++tick)
            frmMainTestAccess::schedulerTick(*window);
        EXPECT_FALSE(window->isAutoLookingUp());
        EXPECT_EQ(server.requestCount(), 0);
        EXPECT_TRUE(messages().isEmpty()) << messages().join(QLatin1Char('|')).toStdString();

        // Once mended, the next tick opens the database afresh and runs. The project on show then
        // takes 3/17 without any box.
        mend();
        frmMainTestAccess::schedulerTick(*window);
        EXPECT_TRUE(window->isAutoLookingUp());
        ASSERT_TRUE(waitFor([&] { return !window->isAutoLookingUp(); }));
        EXPECT_EQ(storedToday(kShoesID).size(), 4);
        EXPECT_EQ(window->currentProject()->NextLookup(), vb::DateSerial(2025, 3, 17));
        EXPECT_TRUE(messages().isEmpty()) << messages().join(QLatin1Char('|')).toStdString();
    }
};

// Junk in place of the database, later replaced by the kept good copy.
TEST_F(DatabaseOnShowTest, ADamagedFileReplacedByAGoodOne) {
    runsOnceMended([&] { tree.writeFile(database(), "junk"); },
                   [&] {
                       ASSERT_TRUE(QFile::remove(database()));
                       ASSERT_TRUE(QFile::copy(keptTemplate(), database()));
                   });
}

// A good database whose write bits are dropped, later given back.
TEST_F(DatabaseOnShowTest, AFileMadeWritableAgain) {
    // Declared outside the lambdas so the guard lives on through the whole run. It is created in
    // the spoil step, after the bits are dropped.
    std::optional<PermissionBitsHold> hold; // also when the test runs as root
    constexpr QFile::Permissions kReadable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    runsOnceMended(
        [&] {
            // The result is not checked, because a project added without a database may have no
            // file to remove.
            QFile::remove(database());
            ASSERT_TRUE(QFile::copy(keptTemplate(), database())) << database().toStdString();
            ASSERT_TRUE(QFile::setPermissions(database(), kReadable));
            hold.emplace();
        },
        [&] { ASSERT_TRUE(QFile::setPermissions(database(), kReadable | QFile::WriteOwner)); }, true);
}

// With the template gone and no database present, none can be made. Putting the kept template back
// lets the next tick make one.
TEST_F(DatabaseOnShowTest, ATemplatePutBack) {
    runsOnceMended(
        [&] {
            ASSERT_TRUE(QFile::remove(programTemplate()));
            QFile::remove(database());
        },
        [&] { ASSERT_TRUE(QFile::copy(keptTemplate(), programTemplate())); });
}

// When the day cannot be stored, every row reads "Not saved" instead of "Completed". A box and a
// log line say the same.
TEST_F(MainLookupTest, RowsWhoseRankingsCouldNotBeStoredNeverReadCompleted) {
    addProjectWithDatabase(QStringLiteral("Shoes"), kShoesID);
    // The database refuses a new day, so a lookup on today's day stores nothing.
    refuseNewDays(kShoesID);
    openShoes(false);
    tree.fakeUi.clear();
    runLookup(4);
    const Rows rows = gridRows();
    ASSERT_EQ(rows.size(), 4u);
    for (const auto& row : rows)
        EXPECT_EQ(row[2], QStringLiteral("Not saved")) << row[0].toStdString() << "/" << row[1].toStdString();
    EXPECT_TRUE(messages().contains(
        QStringLiteral("The rankings of this look up could not be saved into the ranking database.")));
    EXPECT_TRUE(log().contains(QStringLiteral("frmMain_SaveRankingData_Error: the rankings of Shoes")));
}

// A due project whose database cannot be opened keeps its date. Each tick tries again and the log
// says it once. The project runs as soon as the database can be made.
TEST_F(MainLookupTest, AScheduledRunWhoseDatabaseCannotBeOpenedKeepsItsDateAndRunsOnceItOpens) {
    addProjectWithDatabase(QStringLiteral("Shoes"), kShoesID);
    addProject(QStringLiteral("Tents"), kTentsID);
    makeDue(kTentsID, vb::DateSerial(2025, 3, 10));
    blockDatabase(kTentsID);
    openShoes(false);
    // Counts report calls, so a run that did not finish can be told from one that did.
    int mailed = 0;
    windowHooks().WriteSchedulerReport = [&](const ProjectPtr&, const std::shared_ptr<clsVista>&) {
        ++mailed;
    };
    const QString line = QStringLiteral("Scheduler_Error: the ranking database of Tents cannot be opened; "
                                        "its scheduled look up waits until it can be");
    const QString started = QStringLiteral("Scheduler...Auto Project name=Tents");
    // Reads Tents' settings afresh from its file each time, so the stored date is checked, not one
    // held in memory.
    const auto nextLookup = [] {
        clsProject tents;
        tents.setID(kTentsID);
        tents.GetSettings();
        return tents.NextLookup();
    };

    // Every tick tries again; the log tells it once.
    for (int tick = 0; tick < 3; ++tick)
        frmMainTestAccess::schedulerTick(*window);
    EXPECT_FALSE(window->isAutoLookingUp());
    EXPECT_EQ(log().count(line), 1) << log().toStdString();
    // The start line is logged once, although the three ticks each tried Tents.
    EXPECT_EQ(log().count(started), 1);
    EXPECT_EQ(mailed, 0);
    EXPECT_EQ(server.requestCount(), 0);
    // The date stays 3/10, so Tents stays due.
    EXPECT_EQ(nextLookup(), vb::DateSerial(2025, 3, 10));

    // The database can be made again: the next tick runs today's lookup.
    clsProject tents;
    tents.setID(kTentsID);
    // Removes what blockDatabase put at the database path, using QDir::removeRecursively. The
    // database can then be made from the template on the next open.
    ASSERT_TRUE(QDir(tents.GetPath() + QStringLiteral("/Ranking.vdb")).removeRecursively());
    frmMainTestAccess::schedulerTick(*window);
    EXPECT_TRUE(window->isAutoLookingUp());
    ASSERT_TRUE(waitFor([&] { return !window->isAutoLookingUp(); }));
    EXPECT_EQ(storedToday(kTentsID).size(), 4);
    EXPECT_EQ(mailed, 1);
    EXPECT_EQ(log().count(line), 1);
    // Two start lines: the first blocked attempt and this run. Both the start line and the error
    // line are logged once per stretch of blocking, not once per tick.
    EXPECT_EQ(log().count(started), 2);
    // The run moves the stored date a week on.
    EXPECT_EQ(nextLookup(), vb::DateSerial(2025, 3, 17));
}

// A project whose database cannot be opened does not stop the walk. The same tick starts the next
// due project.
TEST_F(MainLookupTest, AProjectWhoseDatabaseStaysShutDoesNotHoldUpTheProjectsAfterIt) {
    // A third project ID for Boots.
    const QString bootsID = QStringLiteral("00112233445566778899AABBCCDDEEFF");
    addProjectWithDatabase(QStringLiteral("Shoes"), kShoesID);
    addProject(QStringLiteral("Tents"), kTentsID);
    // Tents has no database and is blocked. Boots has one and is listed after it.
    addProjectWithDatabase(QStringLiteral("Boots"), bootsID);
    for (const QString& id : {kTentsID, bootsID})
        makeDue(id, vb::DateSerial(2025, 3, 10));
    blockDatabase(kTentsID);
    openShoes(false);

    frmMainTestAccess::schedulerTick(*window); // Tents cannot run: the same tick goes on to Boots
    EXPECT_TRUE(window->isAutoLookingUp());
    ASSERT_TRUE(waitFor([&] { return !window->isAutoLookingUp(); }));
    // Boots' run stored all four pairs.
    EXPECT_EQ(storedToday(bootsID).size(), 4);
}

// Unreadable lines in a project's URL.dat are logged at each scheduler reload, without a box.
// Opening the project by hand still shows the box.
TEST_F(MainLookupTest, TheSchedulersReloadsLogUnreadableLinesWithoutABox) {
    addProjectWithDatabase(QStringLiteral("Shoes"), kShoesID);
    addProject(QStringLiteral("Tents"), kTentsID);
    clsProject tents;
    tents.setID(kTentsID);
    // One good URL line, one line without the "#|#" separator and a blank line. Only the middle
    // line gives an error.
    tree.writeFile(tents.GetPath() + QStringLiteral("/URL.dat"), "www.own.com#|#0\r\nno separator\r\n\r\n");
    openShoes(false);
    tree.fakeUi.clear();
    frmMainTestAccess::schedulerTick(*window);
    // Two ticks, two reloads, two log lines.
    frmMainTestAccess::schedulerTick(*window);
    EXPECT_TRUE(tree.fakeUi.callsOf(QStringLiteral("MsgBox")).empty()) << messages().join('|').toStdString();
    EXPECT_EQ(
        log().count(QStringLiteral("clsProject_LoadURLs error: Type mismatch (URL.dat: \"no separator\")")),
        2);

    // The project the user opens still says so.
    auto* projects = control<QComboBox>(QStringLiteral("cboProjects"));
    // Choosing Tents in the project list and emitting activated opens it as a user would. This
    // time one box, titled "Open Project", appears.
    projects->setCurrentIndex(projects->findText(QStringLiteral("Tents")));
    emit projects->activated(projects->currentIndex());
    ASSERT_EQ(tree.fakeUi.callsOf(QStringLiteral("MsgBox")).size(), 1u);
    EXPECT_EQ(tree.fakeUi.callsOf(QStringLiteral("MsgBox"))[0].title, QStringLiteral("Open Project"));
}

// A settings file the program may read but not replace (copied from read-only media, say).
void makeSettingsReadOnly(const QString& id) {
    // Keeps only read bits on Setting.dat, so a new next date cannot be written there.
    clsProject project;
    project.setID(id);
    ASSERT_TRUE(QFile::setPermissions(project.GetPath() + QStringLiteral("/Setting.dat"),
                                      QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
}

// A project whose settings cannot be written runs once. It keeps its next date in memory for the
// rest of the program and says so once in the log.
TEST_F(MainLookupTest, AProjectWhoseNextDateCannotBeStoredRunsOnceAndSaysSoOnce) {
    addProjectWithDatabase(QStringLiteral("Shoes"), kShoesID);
    addProjectWithDatabase(QStringLiteral("Tents"), kTentsID);
    makeDue(kTentsID, vb::DateSerial(2025, 3, 10));
    makeSettingsReadOnly(kTentsID);
    openShoes(false);
    int mailed = 0;
    windowHooks().WriteSchedulerReport = [&](const ProjectPtr&, const std::shared_ptr<clsVista>&) {
        ++mailed;
    };
    const QString notice = QStringLiteral("Schedule of 'Tents' not saved");
    const QString logged = QStringLiteral("the schedule of the project 'Tents' cannot be saved");

    frmMainTestAccess::schedulerTick(*window);
    ASSERT_TRUE(window->isAutoLookingUp());
    ASSERT_TRUE(waitFor([&] { return !window->isAutoLookingUp(); }));
    // Requests after the run, used to prove that later ticks ask no engine again.
    const int requests = server.requestCount();
    EXPECT_EQ(requests, 4);
    EXPECT_EQ(mailed, 1);
    // Status field 4 names the project whose schedule was not saved.
    EXPECT_EQ(window->statusText(4), notice);
    // Tents is read from its file at every tick, which still holds today's date.
    for (const QTime time : {QTime(10, 1), QTime(10, 2), QTime(10, 3), QTime(15, 0), QTime(23, 59)}) {
        // Later times on 3/10 start nothing. The date held in memory, 3/17, wins over the 3/10
        // still in the file.
        now = QDateTime(QDate(2025, 3, 10), time);
        frmMainTestAccess::schedulerTick(*window);
        EXPECT_FALSE(window->isAutoLookingUp()) << time.toString().toStdString();
    }
    // The last minute before the kept date still runs nothing.
    now = QDateTime(QDate(2025, 3, 16), QTime(23, 59));
    frmMainTestAccess::schedulerTick(*window);
    frmMainTestAccess::schedulerTick(*window);
    EXPECT_FALSE(window->isAutoLookingUp());
    EXPECT_EQ(server.requestCount(), requests);
    EXPECT_EQ(mailed, 1);
    EXPECT_EQ(log().count(logged), 1) << log().toStdString();
    // The log line gives the kept date and says it holds only while the program runs.
    EXPECT_TRUE(log().contains(logged + QStringLiteral("; its next look up on 03/17/2025 holds only until "
                                                       "the program ends")));

    // Opened by the user, Tents shows the date it goes by.
    auto* projects = control<QComboBox>(QStringLiteral("cboProjects"));
    // Opening Tents by hand loads the project from its file, yet the status shows the kept 3/17,
    // not the file's 3/10.
    projects->setCurrentIndex(projects->findText(QStringLiteral("Tents")));
    emit projects->activated(projects->currentIndex());
    ASSERT_EQ(window->currentProject()->Name(), QStringLiteral("Tents"));
    frmMainTestAccess::showAutoRunState(*window);
    EXPECT_EQ(window->statusText(4), QStringLiteral("Next LookUp: 03/17/2025"));

    // The kept date comes: the run is due again, and the log does not repeat the notice.
    now = QDateTime(QDate(2025, 3, 17), QTime(9, 31));
    frmMainTestAccess::schedulerTick(*window);
    frmMainTestAccess::schedulerTick(*window);
    ASSERT_TRUE(waitFor([&] { return !window->isAutoLookingUp(); }));
    EXPECT_EQ(mailed, 2);
    // The notice is not logged a second time, although the settings are still read-only.
    EXPECT_EQ(log().count(logged), 1);
    // A further pair of ticks on the same day runs Tents no more.
    frmMainTestAccess::schedulerTick(*window);
    frmMainTestAccess::schedulerTick(*window);
    EXPECT_EQ(mailed, 2);
}

// Opening a project while its scheduled run goes on gives the opened project the next date that
// the run stores.
TEST_F(MainLookupTest, TheProjectOpenedWhileItsScheduledRunGoesOnTakesTheNextDate) {
    addProjectWithDatabase(QStringLiteral("Shoes"), kShoesID);
    addProjectWithDatabase(QStringLiteral("Tents"), kTentsID);
    makeDue(kTentsID, vb::DateSerial(2025, 3, 10));
    openShoes(false);
    int mailed = 0;
    windowHooks().WriteSchedulerReport = [&](const ProjectPtr&, const std::shared_ptr<clsVista>&) {
        ++mailed;
    };
    // Every Google answer is delayed by 500 ms, so the run is still going when Tents is opened.
    server.route("/Google", [](const TestHttpServer::Request&) {
        return Response::delayed(
            500, resultPage({{QStringLiteral("Own"), QStringLiteral("http://www.own.com/")}}));
    });

    frmMainTestAccess::schedulerTick(*window);
    ASSERT_TRUE(window->isAutoLookingUp());
    auto* projects = control<QComboBox>(QStringLiteral("cboProjects"));
    projects->setCurrentIndex(projects->findText(QStringLiteral("Tents")));
    emit projects->activated(projects->currentIndex());
    ASSERT_EQ(window->currentProject()->Name(), QStringLiteral("Tents"));
    // Guards the timing: if the run ended before the opening, the case would not be tested.
    ASSERT_TRUE(window->isAutoLookingUp()) << "the run ended before the project was opened";
    ASSERT_TRUE(waitFor([&] { return !window->isAutoLookingUp(); }));
    EXPECT_EQ(mailed, 1);
    // The project opened mid-run ends with 3/17, and the status bar shows that date.
    EXPECT_EQ(window->currentProject()->NextLookup(), vb::DateSerial(2025, 3, 17));
    EXPECT_EQ(window->statusText(4), QStringLiteral("Next LookUp: 03/17/2025"));

    // Later ticks that day start no second run, because the opened project does not carry the old
    // 3/10.
    now = QDateTime(QDate(2025, 3, 10), QTime(10, 1));
    for (int tick = 0; tick < 3; ++tick)
        frmMainTestAccess::schedulerTick(*window);
    EXPECT_FALSE(window->isAutoLookingUp());
    EXPECT_EQ(mailed, 1);
}

// Another running copy ran the project on show and stored its next date, while this copy still
// holds the date it loaded: the tick goes by the stored date, and takes nothing else from the file.
TEST_F(MainLookupTest, AProjectOnShowWhoseStoredNextDateAnotherCopyMovedOnIsNotLookedUpAgain) {
    // Another program copy stored a new next date for the project on show while this copy held the
    // date it loaded. The tick goes by the file's date and takes nothing else from the file.
    addProjectWithDatabase(QStringLiteral("Shoes"), kShoesID);
    makeDue(kShoesID, vb::DateSerial(2025, 3, 10));
    openShoes(false);
    int mailed = 0;
    windowHooks().WriteSchedulerReport = [&](const ProjectPtr&, const std::shared_ptr<clsVista>&) {
        ++mailed;
    };
    // Keeps the object on show, to check later that it is the same object, now with the new date.
    const ProjectPtr shown = window->currentProject();
    ASSERT_EQ(shown->NextLookup(), vb::DateSerial(2025, 3, 10));
    // An unsaved edit in this copy. It must survive the date taken from the file.
    shown->setSubject(QStringLiteral("Being edited here"));
    {
        // A separate clsProject object acts as the other copy. It saves its own subject and then
        // stores a next date computed from today, which the checks below read as 3/17.
        clsProject other;
        other.setID(kShoesID);
        ASSERT_TRUE(other.GetSettings());
        other.setSubject(QStringLiteral("Saved by the other copy"));
        ASSERT_TRUE(other.SaveSettings());
        ASSERT_TRUE(other.SetNextLookupDate(vb::Today()));
    }

    // Three ticks at 3/10. None runs, because the stored date has moved past today.
    for (int tick = 0; tick < 3; ++tick) {
        frmMainTestAccess::schedulerTick(*window);
        EXPECT_FALSE(window->isAutoLookingUp()) << tick;
    }
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(mailed, 0);
    // Only the next date is taken into the object on show. The subject keeps this copy's edit, and
    // the object is not replaced.
    EXPECT_EQ(shown->NextLookup(), vb::DateSerial(2025, 3, 17));
    EXPECT_EQ(window->statusText(4), QStringLiteral("Next LookUp: 03/17/2025"));
    EXPECT_EQ(shown->Subject(), QStringLiteral("Being edited here"));
    EXPECT_EQ(window->currentProject(), shown);

    // The stored date comes: the project on show runs.
    now = QDateTime(QDate(2025, 3, 17), QTime(10, 0));
    frmMainTestAccess::schedulerTick(*window);
    EXPECT_TRUE(window->isAutoLookingUp());
    ASSERT_TRUE(waitFor([&] { return !window->isAutoLookingUp(); }));
    EXPECT_EQ(mailed, 1);
    EXPECT_EQ(storedToday(kShoesID).size(), 4);
    EXPECT_EQ(shown->NextLookup(), vb::DateSerial(2025, 3, 24));
}

} // namespace
