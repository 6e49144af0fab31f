/*
 * Tests the main window's history chart (tab 1) and ranking score chart (tab 2) through the
 * ChartTabsTest fixture. The fixture's helpers click lists, select keywords, show tabs and read
 * the ChartSurface a view draws into. After each user step the tests check bars, series, labels
 * and titles. They cover the mainCharts caption texts, how the series follow the engine, URL,
 * keyword and compare choices, and the inputs each compare kind brings. They also cover the
 * right-click compare menu and redrawing on resize. ProjectSwitchChartsTest adds a project Beta
 * whose database path is a folder, and captures everything on show as a ShownDays value, so whole
 * states can be compared with ==.
 */
#include "ChartTabsFixture.h"
#include "platform/widgets/ChartView.h"

#include "mainwindow/MainCharts.h"
#include "platform/documents/ChartSurface.h"
#include "platform/grid/GridTable.h"
#include "platform/vb/VbDate.h"
#include "platform/widgets/GridTableView.h"
#include "projects/clsVista.h"
#include "support/HeldFolder.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <optional>
#include <ostream>

// Each case gives a compare kind, the two compare texts and the exact caption
// HistoryCompareCaption must build. The cases fix the spacing and the handling of "<None>", blank
// and empty texts for each kind. For example, a URL compare with " " as its second text drops it
// and leaves no space after the colon.
TEST(MainChartCaptions, CompareCaptionsByKind) {
    using namespace mainCharts;
    struct Case {
        int kind;
        const char* t1;
        const char* t2;
        const char* caption;
    };
    const Case cases[] = {
        {CompareByURL, "<None>", "<none>", "Compare URL: <None>"},
        {CompareByURL, "www.a.com", " ", "Compare URL:www.a.com"},
        {CompareByURL, "www.a.com", "<None>", "Compare URL:www.a.com, <None>"},
        {CompareByEngine, "<None>", "<None>", "Compare Engine:<None>"},
        {CompareByEngine, "Google", "<None>", "Compare Engine: Google, <None>"},
        {CompareByKeyword, "", "", "Compare Keyword: None"},
        {CompareByKeyword, "red", "", "Compare Keyword: red"},
        {CompareByKeyword, "", "blue", "Compare Keyword: , blue"},
        {CompareByKeyword, "red", "blue", "Compare Keyword: red, blue"},
    };
    // The two texts are streamed so a failure names its case.
    for (const Case& c : cases)
        EXPECT_EQ(HistoryCompareCaption(c.kind, QString::fromUtf8(c.t1), QString::fromUtf8(c.t2)),
                  QString::fromUtf8(c.caption))
            << c.t1 << "|" << c.t2;
    // DateRangeText puts the two days' short dates after "Date Range: " and " To: ".
    EXPECT_EQ(DateRangeText(kFirstDay, kSecondDay), QStringLiteral("Date Range: 1/1/2025 To: 1/8/2025"));
}

TEST_F(ChartTabsTest, HistoryChartFollowsTheEngineKeywordAndCompareLists) {
    addAlpha();
    loadWindow();
    click(list("lvwEngines"), QStringLiteral("Google"));
    click(list("lvwURLs"), QStringLiteral("www.own.com"));
    selectKeyword(QStringLiteral("red shoes"));
    // The project's URLs in both compare lists, "<None>" chosen.
    ASSERT_EQ(combo("cboCompare1")->count(), 3);
    EXPECT_EQ(combo("cboCompare2")->currentText(), QStringLiteral("<None>"));

    showTab(1);
    EXPECT_EQ(label("lblSelect1Value"), QStringLiteral("Google"));
    EXPECT_EQ(label("lblSelect2Value"), QStringLiteral("red shoes"));
    EXPECT_EQ(label("lblSelect3"), QStringLiteral("Selected URLs"));
    // The title puts the keyword after "Keyword:" and three spaces.
    EXPECT_EQ(chart("drwGraph").title, QStringLiteral("Keyword:   red shoes"));
    // Positions 4 and 2, the largest 4: drawn as 1 and 3.
    EXPECT_EQ(series(0), (std::vector<double>{1, 3}));
    // Comparison 1 is "<None>", so its series is zero on both days.
    EXPECT_EQ(series(1), (std::vector<double>{0, 0}));

    // Another engine: Yahoo's positions 8 and 6.
    click(list("lvwEngines"), QStringLiteral("Yahoo"));
    EXPECT_EQ(label("lblSelect1Value"), QStringLiteral("Yahoo"));
    // With Yahoo's largest position 8, the positions map as 8-8+1=1 and 8-6+1=3, the same series
    // as Google's; the first value-axis label is 8.
    EXPECT_EQ(series(0), (std::vector<double>{1, 3}));
    EXPECT_EQ(chart("drwGraph").yLabels().front().text, QStringLiteral("8"));

    // Another keyword on Google: blue shoes at 2 and 7.
    click(list("lvwEngines"), QStringLiteral("Google"));
    selectKeyword(QStringLiteral("blue shoes"));
    EXPECT_EQ(label("lblSelect2Value"), QStringLiteral("blue shoes"));
    // The largest is now 7: position 2 draws as 7-2+1=6 and position 7 as 7-7+1=1.
    EXPECT_EQ(series(0), (std::vector<double>{6, 1}));

    // The rival as comparison 1 on red shoes: 1 and 3, the largest now 4.
    selectKeyword(QStringLiteral("red shoes"));
    combo("cboCompare1")->setCurrentIndex(2);
    // Rival 1 and 3 beside own 4 and 2, largest 4: 4-1+1=4 and 4-3+1=2.
    EXPECT_EQ(series(1), (std::vector<double>{4, 2}));
    bool found = false;
    // The compare caption is one of the texts drawn on the chart, so every text is searched for
    // it.
    for (const auto& text : chart("drwGraph").texts())
        found = found || text.text == QStringLiteral("Compare URL:www.rival.com, <None>");
    EXPECT_TRUE(found);

    // Line type: the same rankings as points.
    combo("cboChartType")->setCurrentIndex(1);
    // Index 1 of the chart type list draws lines instead of bars.
    EXPECT_EQ(chart("drwGraph").kind, ChartSurface::Lines);
    EXPECT_FALSE(chart("drwGraph").points().empty());
    // No log entry may contain "_Error" after all these steps.
    EXPECT_FALSE(log().contains(QStringLiteral("_Error"))) << log().toStdString();
}

TEST_F(ChartTabsTest, CompareKindsSetTheirInputs) {
    addAlpha();
    loadWindow();
    click(list("lvwEngines"), QStringLiteral("Google"));
    click(list("lvwURLs"), QStringLiteral("www.own.com"));
    selectKeyword(QStringLiteral("red shoes"));
    showTab(1);

    // The first compare kind offers engines in the compare lists and labels the selection
    // "Keyword:".
    control<QRadioButton>(QStringLiteral("optCompareSetting1"))->click();
    ASSERT_EQ(combo("cboCompare1")->count(), 3);
    EXPECT_EQ(combo("cboCompare1")->itemText(2), QStringLiteral("Yahoo"));
    EXPECT_EQ(label("lblSelect1"), QStringLiteral("Keyword:"));
    combo("cboCompare2")->setCurrentIndex(2); // Yahoo: 8 and 6, the largest 8
    // Comparison 2 is Yahoo, 8 and 6 with largest 8, so 1 and 3. The own site's Google positions 4
    // and 2 are rescaled against 8: 8-4+1=5 and 8-2+1=7.
    EXPECT_EQ(series(2), (std::vector<double>{1, 3}));
    EXPECT_EQ(series(0), (std::vector<double>{5, 7}));

    // The keyword kind swaps the compare combos for text boxes and a Draw button.
    control<QRadioButton>(QStringLiteral("optCompareSetting2"))->click();
    auto* draw = control<QPushButton>(QStringLiteral("cmdGraph"));
    auto* text2 = control<QLineEdit>(QStringLiteral("txtCompare2"));
    EXPECT_FALSE(draw->isHidden());
    EXPECT_FALSE(text2->isHidden());
    EXPECT_TRUE(combo("cboCompare1")->isHidden());
    EXPECT_EQ(label("lblSelect3"), QStringLiteral("Selected Keyword:"));
    // The Compare menu copies the grid's current keyword; typing draws nothing until "Draw".
    selectKeyword(QStringLiteral("blue shoes"));
    action(QStringLiteral("mnuCompareItem2"))->trigger();
    EXPECT_EQ(text2->text(), QStringLiteral("blue shoes"));
    // The copied keyword is not drawn yet, so comparison 2 stays at zero.
    EXPECT_EQ(series(2), (std::vector<double>{0, 0}));
    // The grid goes back to red shoes before Draw, so blue shoes in the text box is drawn as the
    // comparison to red shoes.
    selectKeyword(QStringLiteral("red shoes"));
    draw->click();
    EXPECT_EQ(series(2), (std::vector<double>{6, 1})); // blue shoes 2 and 7 beside red shoes 4 and 2
}

TEST_F(ChartTabsTest, ScoreChartByProjectEngineAndUrl) {
    addAlpha();
    loadWindow();
    click(list("lvwEngines"), QStringLiteral("Yahoo"));
    showTab(2);
    ChartSurface& score = chart("drwScore");
    // Index 0 of sstScore scores the whole project.
    EXPECT_EQ(score.title, QStringLiteral("Ranking score for project: Alpha"));
    // Both sites on all engines: day 1 27+30+23+29, day 2 29+28+25+24.
    ASSERT_GE(score.bars().size(), 2u);
    EXPECT_EQ(score.bars()[0].value, 109);
    EXPECT_EQ(score.bars()[1].value, 106);
    // The value axis is labelled with scores from 0 up.
    ASSERT_FALSE(score.yLabels().empty());
    EXPECT_EQ(score.yLabels().front().text, QStringLiteral("0"));

    auto* kinds = control<QTabBar>(QStringLiteral("sstScore"));
    // Index 1 scores the engine chosen in lvwEngines, Yahoo here, and follows later clicks on that
    // list.
    kinds->setCurrentIndex(1);
    EXPECT_EQ(score.title, QStringLiteral("Ranking score for Yahoo"));
    EXPECT_EQ(score.bars()[0].value, 23);
    click(list("lvwEngines"), QStringLiteral("Google"));
    EXPECT_EQ(score.title, QStringLiteral("Ranking score for Google"));

    // Index 2 scores one date: the date pickers are hidden, cboDateScore picks the day, and the
    // bars are named by URL.
    kinds->setCurrentIndex(2);
    EXPECT_TRUE(control<QDateEdit>(QStringLiteral("dtpScoreFrom"))->isHidden());
    EXPECT_FALSE(combo("cboDateScore")->isHidden());
    EXPECT_EQ(score.title, QStringLiteral("Date: ") + combo("cboDateScore")->currentText());
    EXPECT_EQ(score.bars()[0].name, QStringLiteral("www.own.com"));

    // Line type on the score chart.
    control<QComboBox>(QStringLiteral("cboScoreChartType"))->setCurrentIndex(1);
    EXPECT_EQ(score.kind, ChartSurface::Lines);
    EXPECT_FALSE(log().contains(QStringLiteral("_Error"))) << log().toStdString();
}

TEST_F(ChartTabsTest, RightButtonOnTheKeywordsOffersCompareOnlyForTheKeywordKind) {
    addAlpha();
    loadWindow();
    // The window is shown so the popup menu can become visible on the right press.
    window->show();
    showTab(1);
    QWidget* grid = control<GridTableView>(QStringLiteral("grdKeywords"))->viewport();
    auto* menu = window->findChild<QMenu*>(QStringLiteral("mnuCompare"));
    ASSERT_NE(menu, nullptr);
    // Sends a right-button press at (5,5) of the keyword grid's viewport and reports whether
    // mnuCompare showed. It then hides the menu, so each call starts with the menu closed.
    const auto rightPress = [&] {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), grid->mapToGlobal(QPointF(5, 5)),
                          Qt::RightButton, Qt::RightButton, Qt::NoModifier);
        QCoreApplication::sendEvent(grid, &press);
        const bool shown = menu->isVisible();
        menu->hide();
        return shown;
    };
    EXPECT_FALSE(rightPress()); // compare kind URL
    control<QRadioButton>(QStringLiteral("optCompareSetting2"))->click();
    // The keyword compare kind offers the menu.
    EXPECT_TRUE(rightPress());
    showTab(0);
    // On the ranking tab the menu stays closed even with the keyword kind chosen.
    EXPECT_FALSE(rightPress());
}

// Both charts fill their tab again when the window is resized or maximised, not only when the tab is
// shown again.
TEST_F(ChartTabsTest, ChartsAreDrawnAnewForTheWindowsNewSize) {
    addAlpha();
    loadWindow();
    // An 800x600 start, so both the larger size and the return to it are real size changes.
    window->resize(800, 600);
    QCoreApplication::processEvents();
    for (const auto& [tab, name] : {std::pair{1, "drwGraph"}, std::pair{2, "drwScore"}}) {
        SCOPED_TRACE(name);
        showTab(tab);
        auto* view = control<QWidget>(QString::fromLatin1(name));
        ASSERT_FALSE(chart(name).image().isNull());
        QSize before = chart(name).image().size();
        EXPECT_EQ(before, view->size());
        // Larger (maximised), then back.
        for (const QSize& size : {QSize(1000, 740), QSize(800, 600)}) {
            window->resize(size);
            QCoreApplication::processEvents();
            // Guards against a resize that leaves the view's size unchanged, after which the image
            // check would prove nothing.
            EXPECT_NE(view->size(), before);
            // The chart image matches the view's new size without the tab being shown again.
            EXPECT_EQ(chart(name).image().size(), view->size());
            before = view->size();
        }
    }
    EXPECT_FALSE(log().contains(QStringLiteral("_Error"))) << log().toStdString();
}

const QString kBetaID = QStringLiteral("FEDCBA9876543210FEDCBA9876543210");

// The days, rows and chart series the window shows of its open project.
struct ShownDays {
    QString project;
    // Item texts of cboReportDate, cboCompare, cboDateScore, cboCompare1 and cboCompare2.
    QStringList reportDates, compareDates, scoreDates, compare1, compare2;
    QStringList pickers;    // ISO dates
    QStringList reportGrid; // every cell under the caption row, row by row
    // Number of top-level items in lvwRanking.
    int lastResults = 0;
    QStringList history, score; // "name=value" of every bar drawn
    // The defaulted == compares every field, so one EXPECT_EQ checks a whole shown state.
    bool operator==(const ShownDays&) const = default;
};

// GoogleTest calls this to print a ShownDays in a failed comparison; the lists are comma-joined on
// one line.
void PrintTo(const ShownDays& shown, std::ostream* out) {
    *out << '{' << shown.project.toStdString() << " | dates " << shown.reportDates.join(',').toStdString()
         << " / " << shown.compareDates.join(',').toStdString() << " / "
         << shown.scoreDates.join(',').toStdString() << " | compare "
         << shown.compare1.join(',').toStdString() << " / " << shown.compare2.join(',').toStdString()
         << " | pickers " << shown.pickers.join(',').toStdString() << " | grid "
         << shown.reportGrid.join(',').toStdString() << " | last " << shown.lastResults << " | history "
         << shown.history.join(',').toStdString() << " | score " << shown.score.join(',').toStdString()
         << '}';
}

class ProjectSwitchChartsTest : public ChartTabsTest {
protected:
    // Beta: an engine, keyword and site of its own, and a folder where its ranking database belongs.
    void addBetaWithoutDatabase() {
        clsProject project;
        project.setID(kBetaID);
        project.setName(QStringLiteral("Beta"));
        project.Engines()->Add(QStringLiteral("MSN"), QStringLiteral("MSN"));
        auto keyword = std::make_shared<clsKeyword>();
        keyword->setKeyword(QStringLiteral("tents"));
        project.Keywords()->Add(keyword, keyword->Keyword());
        auto site = std::make_shared<clsURL>();
        site->setURL(QStringLiteral("www.beta.com"));
        project.URLs()->Add(site, site->URL());
        ASSERT_TRUE(project.SaveSettings());
        // The save put a database in place: a folder takes its name.
        ASSERT_TRUE(QFile::remove(database(kBetaID)));
        ASSERT_TRUE(QDir().mkpath(database(kBetaID)));
        // Appends Beta to project.dat as name, "#|#" and ID, ending in CRLF, so the window lists
        // Beta beside Alpha.
        QFile list(paths::join(g_sWorkingFolder, QStringLiteral("project.dat")));
        ASSERT_TRUE(list.open(QIODevice::Append));
        list.write((QStringLiteral("Beta#|#") + kBetaID + QStringLiteral("\r\n")).toUtf8());
    }
    // The project's folder from GetPath with "/Ranking.vdb" added.
    static QString database(const QString& id) {
        clsProject project;
        project.setID(id);
        return project.GetPath() + QStringLiteral("/Ranking.vdb");
    }
    void choose(const QString& name) const {
        QComboBox* projects = combo("cboProjects");
        projects->setCurrentIndex(projects->findText(name));
        // setCurrentIndex does not emit activated, so the pick is emitted as a user's.
        emit projects->activated(projects->currentIndex());
    }
    static QStringList items(const QComboBox* list) {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->itemText(i);
        return texts;
    }
    static QStringList drawn(const ChartSurface& chart) {
        QStringList bars;
        for (const ChartSurface::Bar& bar : chart.bars())
            bars << bar.name + QLatin1Char('=') + QString::number(bar.value);
        return bars;
    }
    // Each tab is shown in turn, so the charts are drawn as the user would see them.
    ShownDays shown() const {
        ShownDays result;
        result.project = combo("cboProjects")->currentText();
        result.reportDates = items(combo("cboReportDate"));
        result.compareDates = items(combo("cboCompare"));
        result.scoreDates = items(combo("cboDateScore"));
        result.compare1 = items(combo("cboCompare1"));
        result.compare2 = items(combo("cboCompare2"));
        // The four date pickers, in the order listed, as ISO dates.
        for (const char* name : {"dtpFrom", "dtpTo", "dtpScoreFrom", "dtpScoreTo"})
            result.pickers << control<QDateEdit>(QString::fromLatin1(name))->date().toString(Qt::ISODate);
        result.lastResults = list("lvwRanking")->topLevelItemCount();
        // The lists and pickers are read before any tab is shown; then tabs 1 and 2 are shown so
        // their charts draw. The call always leaves tab 0 on show.
        showTab(1);
        result.history = drawn(chart("drwGraph"));
        showTab(2);
        result.score = drawn(chart("drwScore"));
        showTab(0);
        QCoreApplication::processEvents(); // a fill of the ranking grid may finish from the event loop
        GridTable& grid = control<GridTableView>(QStringLiteral("grdReport"))->grid();
        // Rows from FixedRows on, every column, row by row.
        for (int row = grid.FixedRows(); row < grid.Rows(); ++row)
            for (int col = 0; col < grid.Cols(); ++col)
                result.reportGrid << grid.TextMatrix(row, col);
        return result;
    }
    // A bar of one of Alpha's days, or with a value, on either chart surface as it is now.
    bool chartsShowADay() const {
        for (const char* name : {"drwGraph", "drwScore"})
            for (const ChartSurface::Bar& bar : chart(name).bars())
                if (bar.value != 0 || bar.name.contains(QStringLiteral("Jan")))
                    return true;
        return false;
    }
};

// A project whose ranking database cannot be opened shows what a project with an empty database
// shows: today as its only date, its own rows with empty cells, empty charts. Nothing of the project
// shown before stays, whichever tab is on show at the switch, also on the chart tabs not on show.
TEST_F(ProjectSwitchChartsTest, AProjectWhoseDatabaseCannotBeOpenedShowsNoDayOfTheProjectBefore) {
    addAlpha();
    addBetaWithoutDatabase();
    // The clock returns noon of 10 March 2025, so the window's today is that date whatever the
    // real date is.
    const vb::Date today = vb::DateSerial(2025, 3, 10);
    vb::setClock([today] { return vb::toQDateTime(today + 0.5); });
    loadWindow();
    const QString alphaDays[] = {vb::ShortDate(kSecondDay), vb::ShortDate(kFirstDay)};

    std::optional<ShownDays> withoutDatabase;
    // Each round starts from Alpha and switches to Beta with a different tab on show: 1, 2, 0,
    // then 3.
    for (int tab : {1, 2, 0, 3}) {
        SCOPED_TRACE(tab);
        choose(QStringLiteral("Alpha"));
        const ShownDays alpha = shown();
        ASSERT_EQ(alpha.reportDates, QStringList(std::begin(alphaDays), std::end(alphaDays)));
        ASSERT_TRUE(chartsShowADay());
        showTab(tab);
        // Cleared before the switch, so the message check below sees only what the switch raised.
        tree.fakeUi.clear();
        choose(QStringLiteral("Beta"));
        EXPECT_EQ(messages(),
                  QStringList{QStringLiteral("The ranking database of the project 'Beta' cannot be "
                                             "opened; its lookups stay disabled.")});
        ASSERT_TRUE(window->currentProject());
        EXPECT_EQ(window->currentProject()->ID(), kBetaID);
        // No vista is open for Beta, as its database cannot be opened.
        EXPECT_FALSE(window->currentVista());
        EXPECT_FALSE(chartsShowADay());
        const ShownDays beta = shown();
        EXPECT_EQ(beta.project, QStringLiteral("Beta"));
        // Today is the only report and score date; the compare date list is empty.
        EXPECT_EQ(beta.reportDates, QStringList{vb::ShortDate(today)});
        EXPECT_TRUE(beta.compareDates.isEmpty());
        EXPECT_EQ(beta.scoreDates, QStringList{vb::ShortDate(today)});
        EXPECT_EQ(beta.compare1, (QStringList{"<None>", "www.beta.com"}));
        EXPECT_EQ(beta.compare2, beta.compare1);
        EXPECT_EQ(beta.pickers, QStringList(4, QStringLiteral("2025-03-10")));
        EXPECT_EQ(beta.lastResults, 0);
        // Beta's own keyword row is in the grid, while no cell may still show Alpha's keywords or
        // site.
        EXPECT_TRUE(beta.reportGrid.contains(QStringLiteral("tents")))
            << beta.reportGrid.join(',').toStdString();
        for (const QString& cell : beta.reportGrid)
            EXPECT_FALSE(cell.contains(QStringLiteral("shoes")) || cell.contains(QStringLiteral("own.com")))
                << cell.toStdString();
        EXPECT_FALSE(beta.history.isEmpty());
        EXPECT_FALSE(beta.score.isEmpty());
        // Every round after the first must show exactly what the round before showed, whichever
        // tab was on show at the switch.
        if (withoutDatabase)
            EXPECT_EQ(beta, *withoutDatabase);
        withoutDatabase = beta;
    }
    // Only the database's copy failed; the views read nothing that is not there.
    QString logged = log();
    // The one error expected is the failed copy of the database over the folder.
    logged.remove(QStringLiteral("clsProject_CreateDBFile_Error: Path/File access error"));
    EXPECT_FALSE(logged.contains(QStringLiteral("_Error"))) << logged.toStdString();

    // With an empty database in its place Beta looks the same.
    ASSERT_TRUE(QDir(database(kBetaID)).removeRecursively());
    choose(QStringLiteral("Alpha"));
    tree.fakeUi.clear();
    choose(QStringLiteral("Beta"));
    ASSERT_TRUE(window->currentVista());
    EXPECT_TRUE(messages().isEmpty()) << messages().join(QLatin1Char('|')).toStdString();
    // An empty database shows the same as one that cannot be opened.
    EXPECT_EQ(shown(), *withoutDatabase);
}

// The commands of the window that are disabled.
QStringList disabledCommands(const QWidget& window) {
    // Collects disabled "mnu" actions that are not separators, disabled "ToolBarButton" tool
    // buttons, and cboProjects if it is disabled. The sort makes the result independent of
    // findChildren's order.
    QStringList disabled;
    for (const QAction* action : window.findChildren<QAction*>())
        if (action->objectName().startsWith(QStringLiteral("mnu")) && !action->isSeparator() &&
            !action->isEnabled())
            disabled << action->objectName();
    for (const QToolButton* button : window.findChildren<QToolButton*>())
        if (button->objectName().startsWith(QStringLiteral("ToolBarButton")) && !button->isEnabled())
            disabled << button->objectName();
    if (!window.findChild<QComboBox*>(QStringLiteral("cboProjects"))->isEnabled())
        disabled << QStringLiteral("cboProjects");
    disabled.sort();
    return disabled;
}

// A project that cannot be opened when none is open (the working folder changed to one whose only
// project another running copy holds) leaves no project on show: the commands are as at a start
// without projects, whatever the project shown before left them as, and the charts show nothing of it.
TEST_F(ProjectSwitchChartsTest, NoProjectAfterAFailedOpenHasTheCommandsOfAStartWithoutProjects) {
    // EditProject returns false, so the start with no projects opens none, and its disabled
    // commands become the reference atStart.
    windowHooks().EditProject = [](QWidget*, const std::shared_ptr<clsProject>&, bool,
                                   const std::shared_ptr<clsMain>&) { return false; };
    loadWindow();
    ASSERT_FALSE(window->currentProject());
    const QStringList atStart = disabledCommands(*window);
    // The reference window is destroyed before the projects are added.
    window.reset();

    addAlpha();
    addBetaWithoutDatabase();
    // Another working folder whose one project, Gamma, another running copy holds.
    const QString first = g_sWorkingFolder;
    const QString other = tree.path(QStringLiteral("other"));
    const QString gammaID = QStringLiteral("00112233445566778899AABBCCDDEEFF");
    QString gammaFolder;
    {
        // The globals point at the other folder only while Gamma is saved there, then go back.
        g_sWorkingFolder = other;
        paths::setWorkingFolder(other);
        clsProject gamma;
        gamma.setID(gammaID);
        gamma.setName(QStringLiteral("Gamma"));
        ASSERT_TRUE(gamma.SaveSettings());
        gammaFolder = gamma.GetPath();
        // The other folder's project list names only Gamma.
        tree.writeFile(paths::join(other, QStringLiteral("project.dat")),
                       "Gamma#|#" + gammaID.toUtf8() + "\r\n");
        g_sWorkingFolder = first;
        paths::setWorkingFolder(first);
    }

    for (const QString& before : {QStringLiteral("Alpha"), QStringLiteral("Beta")}) {
        SCOPED_TRACE(before.toStdString());
        // Each round begins in the first folder.
        g_oPreference->setWorkingFolder(first);
        loadWindow();
        choose(before);
        ASSERT_EQ(window->currentProject()->Name(), before);
        shown(); // both charts drawn
        showTab(1);
        // An open project enables commands, so matching atStart later shows the failed open reset
        // them.
        ASSERT_NE(disabledCommands(*window), atStart);

        // The preference dialog stub sets the other folder with a trailing slash; the check below
        // expects g_sWorkingFolder without it.
        preferenceDialog() = [&](QWidget*) { g_oPreference->setWorkingFolder(other + QLatin1Char('/')); };
        {
            // Gamma's folder is held for the whole command, so its open fails as if another
            // running copy held it.
            HeldFolder holder(gammaFolder);
            ASSERT_TRUE(holder.held());
            action(QStringLiteral("mnuFileItem9"))->trigger();
        }
        ASSERT_EQ(g_sWorkingFolder, other);
        EXPECT_FALSE(window->currentProject());
        // -1: no project is chosen in the list.
        EXPECT_EQ(combo("cboProjects")->currentIndex(), -1);
        EXPECT_EQ(disabledCommands(*window), atStart);
        for (const char* name : {"drwGraph", "drwScore"}) {
            EXPECT_TRUE(chart(name).bars().empty()) << name;
            EXPECT_TRUE(chart(name).image().isNull()) << name;
        }
        for (const char* name : {"lblSelect1Value", "lblSelect2Value", "lblSelect3Value"})
            EXPECT_TRUE(label(name).isEmpty()) << name;
        for (const char* name : {"cboReportDate", "cboCompare", "cboDateScore", "cboCompare1", "cboCompare2"})
            EXPECT_EQ(combo(name)->count(), 0) << name;

        // The window is destroyed and the globals restored, so the next round starts as this one
        // did.
        window.reset();
        g_sWorkingFolder = first;
        paths::setWorkingFolder(first);
    }
}
