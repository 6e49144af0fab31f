/*
 * Drives the main window through the MainWindowTest fixture. Each test seeds projects,
 * preferences, registry values or hook functions, calls loadWindow(), then triggers actions or
 * clicks named controls. It then checks the widgets, the log, the calls recorded by tree.fakeUi
 * and the files or registry values written. windowHooks() and preferenceDialog() take the place of
 * the dialogs, and tree.fakeUi hands back queued answers in order. Setup must come before
 * loadWindow(), because loading reads the project list, the dealer ID and the kept position, and
 * tests that load more than once reset window in between. The help document test reads the shipped
 * file directly, without the fixture.
 */
#include "MainWindowFixture.h"

#include "core/RegistryAPI.h"
#include "mainwindow/MainFormPosition.h"
#include "mainwindow/frmTrayIcon.h"
#include "platform/grid/GridTable.h"
#include "platform/widgets/CollapsiblePanel.h"
#include "platform/widgets/GridTableView.h"
#include "support/TestHttpServer.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <optional>

namespace {

// Two distinct project IDs; tests compare currentProject()->ID() against them to tell which
// project the window opened.
const QString kAlphaID = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
const QString kBetaID = QStringLiteral("FEDCBA9876543210FEDCBA9876543210");

TEST_F(MainWindowTest, LoadOpensTheFirstProjectInStepOrder) {
    addProject(QStringLiteral("Alpha"), kAlphaID);
    addProject(QStringLiteral("Beta"), kBetaID);
    loadWindow();

    const QString text = log();
    // The log uses CRLF line ends, and indexOf returns -1 for a missing line, so the GE/GT pair
    // checks that both lines exist and that start comes before completion.
    const auto start = text.indexOf(QStringLiteral("frmMain_Load start ...\r\n"));
    const auto done = text.indexOf(QStringLiteral("frmMain_Load successfully\r\n"));
    EXPECT_GE(start, 0);
    EXPECT_GT(done, start);
    EXPECT_FALSE(text.contains(QStringLiteral("FrmMain_load_Error")));
    // messages() collects message-box texts; joining them into the failure output shows any
    // unexpected box.
    EXPECT_TRUE(messages().isEmpty()) << messages().join(QLatin1Char('|')).toStdString();

    auto* projects = control<QComboBox>(QStringLiteral("cboProjects"));
    // Both seeded projects are listed, and the first one added, Alpha, is the one opened.
    ASSERT_EQ(projects->count(), 2);
    EXPECT_EQ(projects->currentText(), QStringLiteral("Alpha"));
    ASSERT_TRUE(window->currentProject());
    EXPECT_EQ(window->currentProject()->ID(), kAlphaID);
    EXPECT_TRUE(window->currentVista());
    EXPECT_EQ(control<QTreeWidget>(QStringLiteral("lvwEngines"))->topLevelItemCount(), 2);
    EXPECT_EQ(control<QTreeWidget>(QStringLiteral("lvwURLs"))->topLevelItemCount(), 1);
    // Only the keywords marked for optimisation are in the grid; panel 3 counts them.
    GridTable& keywords = control<GridTableView>(QStringLiteral("grdKeywords"))->grid();
    // The project also holds a third keyword, "old shoes", that is not marked for optimisation
    // (the delete test shows it stays in the file), so only two rows appear.
    ASSERT_EQ(keywords.Rows(), 2);
    EXPECT_EQ(keywords.TextMatrix(0, 0), QStringLiteral("red shoes"));
    EXPECT_EQ(keywords.TextMatrix(1, 0), QStringLiteral("blue shoes"));
    EXPECT_EQ(window->statusText(3), QStringLiteral("2 keywords"));

    EXPECT_FALSE(window->isLoading());
    EXPECT_TRUE(window->isVisible());
    // After loading, the first tab is current and the search progress bar is hidden. With the
    // scheduler preference left off, only the news timer runs.
    EXPECT_EQ(control<QTabWidget>(QStringLiteral("smtMain"))->currentIndex(), 0);
    EXPECT_FALSE(control<QProgressBar>(QStringLiteral("pbrSearch"))->isVisible());
    EXPECT_EQ(window->statusText(4), QStringLiteral("Scheduler off"));
    EXPECT_EQ(window->statusText(5), QStringLiteral("News"));
    EXPECT_FALSE(control<QTimer>(QStringLiteral("tmrScheduler"))->isActive());
    EXPECT_TRUE(control<QTimer>(QStringLiteral("tmrNewsUpdate"))->isActive());
}

TEST_F(MainWindowTest, SchedulerSettingArmsTheTimer) {
    addProject(QStringLiteral("Alpha"), kAlphaID);
    // The preference is set before loading because the load reads it to arm tmrScheduler and to
    // fill status panel 4.
    g_oPreference->setSchedulerEnable(true);
    loadWindow();
    EXPECT_EQ(window->statusText(4), QStringLiteral("Scheduler On"));
    auto* scheduler = control<QTimer>(QStringLiteral("tmrScheduler"));
    EXPECT_TRUE(scheduler->isActive());
    // 60000 ms, so the scheduler timer fires once a minute.
    EXPECT_EQ(scheduler->interval(), 60000);
}

TEST_F(MainWindowTest, EmptyListAsksForANewProjectAndStillLoads) {
    std::vector<bool> asked;
    // Records the isNew flag of each call; the expectation below shows that an empty list makes
    // the load ask exactly once, for a new project.
    windowHooks().EditProject = [&](QWidget*, const std::shared_ptr<clsProject>&, bool isNew,
                                    const std::shared_ptr<clsMain>&) {
        asked.push_back(isNew);
        return false; // the user cancels
    };
    loadWindow();
    EXPECT_EQ(asked, std::vector<bool>{true});
    EXPECT_TRUE(log().contains(QStringLiteral("frmMain_Load successfully")));
    // No project is a state of its own, not an error.
    EXPECT_FALSE(log().contains(QStringLiteral("error"), Qt::CaseInsensitive)) << log().toStdString();
    // Cancelling leaves no project: the list is empty and currentProject() is null, yet the window
    // is shown.
    EXPECT_EQ(control<QComboBox>(QStringLiteral("cboProjects"))->count(), 0);
    EXPECT_FALSE(window->currentProject());
    EXPECT_TRUE(window->isVisible());
}

TEST_F(MainWindowTest, NewProjectFromTheEmptyListIsOpened) {
    // The hook fills the fresh project and saves it, and its return value tells the window whether
    // the project was accepted.
    windowHooks().EditProject = [&](QWidget*, const std::shared_ptr<clsProject>& project, bool,
                                    const std::shared_ptr<clsMain>&) {
        project->setID(kBetaID);
        project->setName(QStringLiteral("Fresh"));
        return project->SaveSettings();
    };
    loadWindow();
    EXPECT_EQ(control<QComboBox>(QStringLiteral("cboProjects"))->currentText(), QStringLiteral("Fresh"));
    ASSERT_TRUE(window->currentProject());
    EXPECT_EQ(window->currentProject()->ID(), kBetaID);
    // The project list file in the working folder now holds the name followed by the #|# field
    // separator.
    EXPECT_TRUE(
        tree.readFile(paths::join(g_sWorkingFolder, QStringLiteral("project.dat"))).contains("Fresh#|#"));
}

TEST_F(MainWindowTest, MenusAndToolbarCarryTheirCaptionsAndIndexes) {
    loadWindow();
    // Each menu action is looked up by object name, and the expected captions keep their &
    // accelerator markers.
    const std::pair<const char*, const char*> items[] = {
        {"mnuFileItem1", "&New Project"},
        {"mnuFileItem2", "&Edit Project"},
        {"mnuFileItem3", "&Delete Project"},
        {"mnuFileItem5", "&Update Engine Data File"},
        {"mnuFileItem6", "Engine &Builder"},
        {"mnuFileItem8", "&Import Projects from previous version"},
        {"mnuFileItem9", "&Configuration"},
        {"mnuFileItem11", "E&xit"},
        {"mnuKeywordsItem1", "Add key&words"},
        {"mnuKeywordsItem2", "Delete keywords"},
        {"mnuKeywordsItem7", "&Export keywords"},
        {"mnuLookupItem1", "Look up &selected keywords and engine"},
        {"mnuLookupItem2", "Look up all &keywords in selected engine"},
        {"mnuLookupItem3", "Look up selected keywords in all &engines"},
        {"mnuLookupItem4", "Look up &all keywords in all engines"},
        {"mnuLookupItem6", "St&op"},
        {"mnuReportItems1", "&Create Report"},
        {"mnuReportItems2", "&Mail Reports"},
        {"mnuToolsItems1", "Keyword &Builder"},
        {"mnuToolsItems2", "&Optimizer"},
        {"mnuToolsItems3", "Quorvane"},
        {"mnuHelpItem0", "&Contents"},
        {"mnuHelpItem1", "User &Manual(PDF)"},
        {"mnuHelpItem7", "&Tell a friend"},
        {"mnuHelpItem8", "Show &News"},
        {"mnuHelpItem9", "&Support"},
        {"mnuHelpItem10", "&Software on the web"},
        {"mnuHelpItem12", "&About Veltrosa"},
        {"mnuCreateRankingReport", "Create Ranking Report"},
    };
    for (const auto& [name, caption] : items) {
        QAction* item = action(QString::fromLatin1(name));
        ASSERT_TRUE(item) << name;
        EXPECT_EQ(item->text(), QString::fromLatin1(caption)) << name;
    }
    // The numbering skips these names because they are separators, so an item's index counts
    // separators as menu positions.
    for (const char* separator : {"mnuFileItem4", "mnuFileItem7", "mnuFileItem10", "mnuKeywordsItem3",
                                  "mnuLookupItem5", "mnuHelpItem2", "mnuHelpItem6", "mnuHelpItem11"})
        EXPECT_TRUE(action(QString::fromLatin1(separator))->isSeparator()) << separator;
    // The menu bar, in order.
    QStringList bar;
    for (QAction* menu : window->menuBar()->actions())
        bar << menu->text();
    EXPECT_EQ(bar,
              (QStringList{QStringLiteral("&File"), QStringLiteral("&Keyword"), QStringLiteral("&LookUp"),
                           QStringLiteral("&Report"), QStringLiteral("&Tools"), QStringLiteral("&Help")}));

    // Toolbar buttons are named ToolBarButton<index>. Index 11 has no button, as checked below, so
    // Help sits at 12.
    const std::tuple<int, const char*, const char*> buttons[] = {
        {0, "Tell A Friend", "Tell A Friend"},
        {1, "New", "Create a new project"},
        {2, "Edit", "Edit a project"},
        {3, "Add KW", "Add new keywords"},
        {4, "LookUp", "Look Up selected keywords"},
        {5, "LookUpAll", "Look Up all keywords"},
        {6, "Stop", "Stop"},
        {7, "Report", "View Ranking Report"},
        {8, "KW Builder", "Keyword Suggestion Tool"},
        {9, "Optimize", "Web site optimizer"},
        {10, "Stats", "Live site statistic tracking"},
        {12, "Help", "Help"},
    };
    for (const auto& [index, caption, tip] : buttons) {
        auto* button = control<QToolButton>(QStringLiteral("ToolBarButton%1").arg(index));
        ASSERT_TRUE(button) << index;
        EXPECT_EQ(button->text(), QString::fromLatin1(caption));
        EXPECT_EQ(button->toolTip(), QString::fromLatin1(tip));
    }
    EXPECT_FALSE(control<QToolButton>(QStringLiteral("ToolBarButton11")));
}

TEST_F(MainWindowTest, UpdateUIFollowsTheManualLookup) {
    addProject(QStringLiteral("Alpha"), kAlphaID);
    loadWindow();
    // enabled() reads a menu action's state; button() finds a toolbar button by its index.
    auto enabled = [&](const char* name) { return action(QString::fromLatin1(name))->isEnabled(); };
    auto button = [&](int index) {
        return control<QToolButton>(QStringLiteral("ToolBarButton%1").arg(index));
    };

    // Idle: the first keyword is current, so "Delete keywords" is on; without a selection it goes off
    // at the next UpdateUI. Stop is off.
    EXPECT_TRUE(enabled("mnuKeywordsItem2"));
    EXPECT_FALSE(enabled("mnuLookupItem6"));
    EXPECT_FALSE(button(6)->isEnabled());
    // The enabled states are read after an explicit UpdateUI, which picks up the cleared
    // selection.
    control<GridTableView>(QStringLiteral("grdKeywords"))->grid().clearSelection();
    window->UpdateUI();
    EXPECT_FALSE(enabled("mnuKeywordsItem2"));
    // Selecting row 1, column 0 makes a keyword current again, so deleting keywords is enabled
    // again.
    control<GridTableView>(QStringLiteral("grdKeywords"))->grid().setRowCol(1, 0);
    window->UpdateUI();
    EXPECT_TRUE(enabled("mnuKeywordsItem2"));

    // frmMainTestAccess sets the looking-up flag directly, so UpdateUI's lookup state can be
    // checked without running a search.
    frmMainTestAccess::setLookingUp(*window, true);
    window->UpdateUI();
    // During a lookup, the commands that change projects or keywords, or that start another
    // lookup, are all disabled.
    for (const char* off : {"mnuFileItem1", "mnuFileItem2", "mnuFileItem3", "mnuFileItem5",
                            "mnuKeywordsItem1", "mnuKeywordsItem2", "mnuKeywordsItem7", "mnuLookupItem1",
                            "mnuLookupItem2", "mnuLookupItem3", "mnuLookupItem4"})
        EXPECT_FALSE(enabled(off)) << off;
    // Stop, Engine Builder, import, configuration, reports, Keyword Builder and the help items
    // stay enabled.
    for (const char* on :
         {"mnuLookupItem6", "mnuFileItem6", "mnuFileItem8", "mnuFileItem9", "mnuReportItems1",
          "mnuReportItems2", "mnuToolsItems1", "mnuHelpItem0", "mnuHelpItem12"})
        EXPECT_TRUE(enabled(on)) << on;
    // The project combo is disabled as well, so the open project cannot be switched during a
    // lookup.
    EXPECT_FALSE(control<QComboBox>(QStringLiteral("cboProjects"))->isEnabled());
    for (int index : {1, 2, 3, 4, 5})
        EXPECT_FALSE(button(index)->isEnabled()) << index;
    for (int index : {0, 6, 7, 8, 9, 10, 12})
        EXPECT_TRUE(button(index)->isEnabled()) << index;
    EXPECT_TRUE(control<QProgressBar>(QStringLiteral("pbrSearch"))->isVisible());

    // Clearing the flag and updating again brings back the idle state and hides the progress bar.
    frmMainTestAccess::setLookingUp(*window, false);
    window->UpdateUI();
    EXPECT_TRUE(enabled("mnuLookupItem1"));
    EXPECT_FALSE(enabled("mnuLookupItem6"));
    EXPECT_FALSE(control<QProgressBar>(QStringLiteral("pbrSearch"))->isVisible());
}

TEST_F(MainWindowTest, DealerZVEHidesTellAFriendNewsAndSupport) {
    // The dealer ID is matched after trimming and regardless of case: "  zve " and "ZVE" hide the
    // items, while the prefix "ZV" and another ID do not.
    const std::pair<const char*, bool> cases[] = {
        {"  zve ", true}, {"ZVE", true}, {"ZV", false}, {"QXJ", false}};
    for (const auto& [dealer, hidden] : cases) {
        g_oRegister->setDealerID(QString::fromLatin1(dealer));
        loadWindow();
        for (const char* item : {"mnuHelpItem7", "mnuHelpItem8", "mnuHelpItem9"})
            EXPECT_EQ(action(QString::fromLatin1(item))->isVisible(), !hidden) << dealer << " " << item;
        // Toolbar button 0 (Tell A Friend) is checked through its action, ToolBarButtonAction0.
        // The web link mnuHelpItem10 stays visible for every dealer.
        EXPECT_EQ(action(QStringLiteral("ToolBarButtonAction0"))->isVisible(), !hidden) << dealer;
        EXPECT_TRUE(action(QStringLiteral("mnuHelpItem10"))->isVisible());
        // Each case loads a fresh window, because the dealer ID is read when the window loads.
        window.reset();
    }
}

TEST_F(MainWindowTest, ConfigurationWithAnotherWorkingFolderReloadsTheProjectList) {
    addProject(QStringLiteral("Alpha"), kAlphaID);
    loadWindow();
    const QString other = tree.path(QStringLiteral("other"));
    int shown = 0;
    // Stands in for the preferences dialog and changes preferences as a user would. The folder is
    // given with a trailing slash, while g_sWorkingFolder is expected without it below.
    preferenceDialog() = [&](QWidget*) {
        ++shown;
        g_oPreference->setWorkingFolder(other + QLatin1Char('/'));
        g_oPreference->setSchedulerEnable(true);
    };
    bool askedForNewProject = false;
    windowHooks().EditProject = [&](QWidget*, const std::shared_ptr<clsProject>&, bool,
                                    const std::shared_ptr<clsMain>&) {
        askedForNewProject = true;
        return false;
    };
    // mnuFileItem9 is Configuration.
    action(QStringLiteral("mnuFileItem9"))->trigger();

    EXPECT_EQ(shown, 1);
    EXPECT_EQ(g_sWorkingFolder, other);
    EXPECT_TRUE(QDir(other).exists());
    // The new folder has no projects, so the list and engine view are empty. Unlike a first load
    // with no projects, no new-project dialog is offered.
    EXPECT_EQ(control<QComboBox>(QStringLiteral("cboProjects"))->count(), 0);
    EXPECT_EQ(control<QTreeWidget>(QStringLiteral("lvwEngines"))->topLevelItemCount(), 0);
    EXPECT_FALSE(askedForNewProject);
    // The scheduler preference set in the dialog takes effect on return: it arms the timer and
    // updates panel 4.
    EXPECT_TRUE(control<QTimer>(QStringLiteral("tmrScheduler"))->isActive());
    EXPECT_EQ(window->statusText(4), QStringLiteral("Scheduler On"));

    // Back to the first folder: its projects come back.
    preferenceDialog() = [&](QWidget*) { g_oPreference->setWorkingFolder(tree.workingFolder()); };
    // Switching back to the original folder reloads its list, and its first project opens again.
    action(QStringLiteral("mnuFileItem9"))->trigger();
    EXPECT_EQ(control<QComboBox>(QStringLiteral("cboProjects"))->currentText(), QStringLiteral("Alpha"));
}

TEST_F(MainWindowTest, ConfigurationWithAFolderThatCannotBeMadeKeepsTheOldOne) {
    loadWindow();
    preferenceDialog() = [&](QWidget*) {
        // A path whose parent folders don't exist; the test expects creating it to fail.
        g_oPreference->setWorkingFolder(tree.path(QStringLiteral("missing/parent/work")));
    };
    action(QStringLiteral("mnuFileItem9"))->trigger();
    // The old working folder stays, and the failure is logged under the click handler's error
    // prefix.
    EXPECT_EQ(g_sWorkingFolder, tree.workingFolder());
    EXPECT_TRUE(log().contains(QStringLiteral("frmMain_mnuFileItem_Click error: ")));
}

TEST_F(MainWindowTest, ConfigurationWithoutThePreferencesDialogSaysSo) {
    loadWindow();
    // With the fake UI cleared, no preferences dialog is available, so the command shows the
    // not-available message instead.
    tree.fakeUi.clear();
    action(QStringLiteral("mnuFileItem9"))->trigger();
    EXPECT_EQ(messages(), QStringList{QStringLiteral("This function is not available yet.")});
    EXPECT_EQ(g_sWorkingFolder, tree.workingFolder());
}

TEST_F(MainWindowTest, ReportCommandsNeedAnOpenProject) {
    // Counts calls to the two report hooks; the report hook also expects a project and a vista to
    // be passed.
    int reportWindows = 0, mailDialogs = 0;
    windowHooks().ShowReportWindow = [&](QWidget*, const std::shared_ptr<clsProject>& project,
                                         const std::shared_ptr<clsVista>& vista) {
        EXPECT_TRUE(project && vista);
        ++reportWindows;
    };
    windowHooks().ShowSendReport = [&](QWidget*, const std::shared_ptr<clsProject>&,
                                       const std::shared_ptr<clsVista>&) { ++mailDialogs; };
    // EditProject declines, so the list stays empty after load and no project is open.
    windowHooks().EditProject = [](QWidget*, const std::shared_ptr<clsProject>&, bool,
                                   const std::shared_ptr<clsMain>&) { return false; };
    loadWindow();
    action(QStringLiteral("mnuReportItems1"))->trigger();
    action(QStringLiteral("mnuReportItems2"))->trigger();
    EXPECT_EQ(reportWindows + mailDialogs, 0);
    // Each command shows the refusal once, so two triggers give two messages.
    EXPECT_EQ(messages().count(QStringLiteral("Please create or open a project first.")), 2);
    window.reset();

    // With a project open, toolbar button 7 and the cmdViewReport push button each open the report
    // window, and mnuReportItems2 opens the mail dialog.
    addProject(QStringLiteral("Alpha"), kAlphaID);
    loadWindow();
    control<QToolButton>(QStringLiteral("ToolBarButton7"))->click();
    control<QPushButton>(QStringLiteral("cmdViewReport"))->click();
    action(QStringLiteral("mnuReportItems2"))->trigger();
    EXPECT_EQ(reportWindows, 2);
    EXPECT_EQ(mailDialogs, 1);
}

TEST_F(MainWindowTest, CommandsOfWindowsStillToComeSaySo) {
    loadWindow();
    for (const char* item : {"mnuToolsItems2", "mnuHelpItem7", "mnuHelpItem8", "mnuHelpItem9",
                             "mnuHelpItem12", "mnuFileItem5", "mnuFileItem6"}) {
        // Clearing before each item makes that item's message the only one recorded.
        tree.fakeUi.clear();
        action(QString::fromLatin1(item))->trigger();
        EXPECT_EQ(messages(), QStringList{QStringLiteral("This function is not available yet.")}) << item;
    }
}

TEST_F(MainWindowTest, HelpFilesOpenWhenPresentAndAreReportedWhenMissing) {
    addProject(QStringLiteral("Alpha"), kAlphaID);
    // Neither help file exists yet in the program folder, so both commands report the missing
    // file.
    loadWindow();
    action(QStringLiteral("mnuHelpItem0"))->trigger();
    action(QStringLiteral("mnuHelpItem1"))->trigger();
    const auto boxes = tree.fakeUi.callsOf(QStringLiteral("MsgBox"));
    // The first box names the full help file path and the second names the manual; both share the
    // same title and information flag.
    ASSERT_EQ(boxes.size(), 2u);
    const QString help = paths::join(tree.programFolder(), QStringLiteral("veltrosa-help.html"));
    EXPECT_EQ(boxes[0].text,
              QStringLiteral("Cannot find the '") + help +
                  QStringLiteral("' Help file. Please check to see whether the file exists on your disk "
                                 "or not. If it doesn't, you need to reinstall the program and try "
                                 "again."));
    EXPECT_TRUE(boxes[1].text.contains(QStringLiteral("' user manual file. Please check")));
    for (const auto& box : boxes) {
        EXPECT_EQ(box.title, QStringLiteral("Help Contents"));
        EXPECT_EQ(box.flags, UiServices::vbInformation);
    }

    tree.fakeUi.clear();
    const QString pdf = paths::join(tree.programFolder(), QStringLiteral("veltrosa50.pdf"));
    // Once veltrosa50.pdf exists, the manual command opens it directly without any message.
    tree.writeFile(pdf, "%PDF");
    action(QStringLiteral("mnuHelpItem1"))->trigger();
    const auto opened = tree.fakeUi.callsOf(QStringLiteral("OpenUrl"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].text, pdf);
    EXPECT_TRUE(messages().isEmpty());

    // The program's own help document opens in the desktop browser for Help Contents (and for the
    // manual when no other manual is installed).
    QFile::remove(pdf);
    tree.writeFile(help, "<html></html>");
    tree.fakeUi.clear();
    action(QStringLiteral("mnuHelpItem0"))->trigger();
    action(QStringLiteral("mnuHelpItem1"))->trigger();
    const auto openedHelp = tree.fakeUi.callsOf(QStringLiteral("OpenUrl"));
    ASSERT_EQ(openedHelp.size(), 2u);
    EXPECT_EQ(openedHelp[0].text, help);
    EXPECT_EQ(openedHelp[1].text, help);
    EXPECT_TRUE(messages().isEmpty());
}

// When no desktop program can be started, the help and web commands say so and name what to open.
TEST_F(MainWindowTest, HelpAndWebCommandsSayWhatTheDesktopCouldNotOpen) {
    // Each case opens through a toolbar button or a menu action and expects one failed OpenUrl
    // call followed by one message naming the target.
    addProject(QStringLiteral("Alpha"), kAlphaID);
    loadWindow();
    const QString help = paths::join(tree.programFolder(), QStringLiteral("veltrosa-help.html"));
    tree.writeFile(help, "<html></html>");
    const struct {
        const char* command;
        QString target;
        QString title;
    } cases[] = {
        {"mnuHelpItem0", help, QStringLiteral("Help Contents")},
        {"mnuHelpItem1", help, QStringLiteral("Help Contents")},
        {"ToolBarButton12", help, QStringLiteral("Help Contents")},
        {"mnuToolsItems3", g_oRegister->QuorvaneURL(), modGlobals::AppTitle()},
        {"ToolBarButton10", g_oRegister->QuorvaneURL(), modGlobals::AppTitle()},
        {"mnuHelpItem10", g_oRegister->DealerURL(), modGlobals::AppTitle()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        tree.fakeUi.clear();
        // openUrlAnswers queues false, so the fake desktop reports that the open failed.
        tree.fakeUi.openUrlAnswers = {false};
        const QString name = QString::fromLatin1(c.command);
        // Names starting with ToolBarButton are clicked as widgets; the others are triggered as
        // menu actions.
        if (name.startsWith(QLatin1String("ToolBarButton")))
            control<QToolButton>(name)->click();
        else
            action(name)->trigger();
        const auto opened = tree.fakeUi.callsOf(QStringLiteral("OpenUrl"));
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].text, c.target);
        const auto boxes = tree.fakeUi.callsOf(QStringLiteral("MsgBox"));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, QStringLiteral("The desktop could not open '") + c.target +
                                     QStringLiteral("'. Please open it yourself, for example in your web "
                                                    "browser."));
        // Help commands title the message "Help Contents"; the web commands use the application
        // title.
        EXPECT_EQ(boxes[0].title, c.title);
        EXPECT_EQ(boxes[0].flags, UiServices::vbInformation);
    }
}

TEST(HelpDocumentTest, IsShippedInTheProgramFolderAndOpensThere) {
    // VT_PROGRAM_DIR is a macro naming the folder the help document ships in, joined here with
    // kHelpDocumentName.
    const QString shipped = QStringLiteral(VT_PROGRAM_DIR "/") + QLatin1String(kHelpDocumentName);
    QFile file(shipped);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << shipped.toStdString();
    const QString text = QString::fromUtf8(file.readAll());
    // Topic headings the shipped document must contain.
    for (const char* topic : {"Where engines come from", "Engine Builder", "Mail Reports", "New Project"})
        EXPECT_TRUE(text.contains(QLatin1String(topic))) << topic;
    // What a user needs to make an engine of their own find and score anything.
    for (const char* advice :
         {"the keyword is appended after the query string",
          "mark the keyword's place with <code>&lt;keyword&gt;</code>", "finds no site at all",
          "they count 0 in the score", "<b>File › Configuration</b>, tab <b>Score</b>"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(advice))) << advice;
    // The program folder is global state, so it is set only for the openableTarget check and
    // cleared afterwards.
    paths::setProgramFolder(QStringLiteral(VT_PROGRAM_DIR));
    EXPECT_TRUE(openableTarget(shipped).has_value());
    paths::setProgramFolder(QString());
}

TEST_F(MainWindowTest, UnloadSavesThePositionStopsAndEndsOnce) {
    addProject(QStringLiteral("Alpha"), kAlphaID);
    loadWindow();
    // Moves and resizes before exit so the kept size is known: 700x520 pixels.
    window->move(30, 40);
    window->resize(700, 520);
    int closedByHook = 0;
    // Functions in UnloadWindows run during unload; the counter shows this one runs exactly once.
    windowHooks().UnloadWindows.push_back([&] { ++closedByHook; });

    action(QStringLiteral("mnuFileItem11"))->trigger(); // E&xit
    EXPECT_TRUE(window->isUnloaded());
    EXPECT_EQ(processEnds, 1);
    EXPECT_EQ(closedByHook, 1);
    EXPECT_FALSE(window->currentProject());
    // Unloading releases the global preference and register objects.
    EXPECT_FALSE(g_oPreference);
    EXPECT_FALSE(g_oRegister);

    const QString saved = RegistryAPI::GetRegistryString(RegistryAPI::HKEY_CURRENT_USER, g_sRegPreference,
                                                         QStringLiteral("MainFormPos"));
    const QStringList parts = saved.split(QLatin1Char(','));
    ASSERT_EQ(parts.size(), 4) << saved.toStdString();
    // Sizes are kept in twips at 15 per pixel: 700*15 = 10500 and 520*15 = 7800.
    EXPECT_EQ(parts[2], QStringLiteral("10500"));
    EXPECT_EQ(parts[3], QStringLiteral("7800"));

    // Closing after the unload must not end the process a second time.
    window->close();
    EXPECT_EQ(processEnds, 1);
}

TEST_F(MainWindowTest, SavedPositionIsRestoredOnLoad) {
    // The key is created first so the value can be written into it.
    RegistryAPI::CreateRegistryKey(RegistryAPI::HKEY_CURRENT_USER, g_sRegPreference);
    RegistryAPI::SetRegistryString(RegistryAPI::HKEY_CURRENT_USER, g_sRegPreference,
                                   QStringLiteral("MainFormPos"), QStringLiteral("1500,1200,9000,6000"));
    loadWindow();
    // Twips divided by 15: "1500,1200,9000,6000" gives position 100,80 and size 600x400.
    EXPECT_EQ(window->size(), QSize(600, 400));
    EXPECT_EQ(window->pos(), QPoint(100, 80));

    window.reset();
    RegistryAPI::SetRegistryString(RegistryAPI::HKEY_CURRENT_USER, g_sRegPreference,
                                   QStringLiteral("MainFormPos"), QStringLiteral("left,top,9000,6000"));
    loadWindow();
    // A value that doesn't parse is logged and ignored, and the load still completes.
    EXPECT_TRUE(log().contains(QStringLiteral("frmMain_SetWindowPos_Error: MainFormPos ignored")));
    EXPECT_TRUE(log().contains(QStringLiteral("frmMain_Load successfully")));
}

// Writes the kept position string and the maximised flag into the preference key; tests call it
// before loadWindow().
void keepPosition(const QString& position, const QString& maximized) {
    RegistryAPI::CreateRegistryKey(RegistryAPI::HKEY_CURRENT_USER, g_sRegPreference);
    RegistryAPI::SetRegistryString(RegistryAPI::HKEY_CURRENT_USER, g_sRegPreference,
                                   QStringLiteral("MainFormPos"), position);
    RegistryAPI::SetRegistryString(RegistryAPI::HKEY_CURRENT_USER, g_sRegPreference,
                                   QString::fromLatin1(mainformpos::kMaximizedValue), maximized);
}

// Reads a value back from the same preference key after the window has exited.
QString keptValue(const char* name) {
    return RegistryAPI::GetRegistryString(RegistryAPI::HKEY_CURRENT_USER, g_sRegPreference,
                                          QString::fromLatin1(name));
}

// A window kept maximised opens maximised; a kept place and size are fitted to the screen the window
// opens on, leaving room for the frame the window manager adds, so the status bar stays in reach.
TEST_F(MainWindowTest, KeptPositionsAreFittedToTheScreenItOpensOn) {
    // The screen's available area; every rectangle checked below must fit inside it.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QMargins frame = mainformpos::kFrameAllowance;
    // Only "fits" fixes the exact place, 100,80 at 600x400. The other cases need only fit on
    // screen, and an empty maximised flag counts as not maximised.
    const struct {
        const char* name;
        QString position;
        QString maximized;
        bool opensMaximized;
        std::optional<QRect> normal; // the place it opens at, or returns to from maximised
    } cases[] = {
        {"fits", QStringLiteral("1500,1200,9000,6000"), QStringLiteral("0"), false, QRect(100, 80, 600, 400)},
        {"maximised on a larger screen", QStringLiteral("300,300,24000,15000"), QStringLiteral("1"), true,
         std::nullopt},
        {"larger than the screen", QStringLiteral("-60,-60,28800,16200"), QString(), false, std::nullopt},
        {"off-screen", QStringLiteral("40000,30000,9000,6000"), QStringLiteral("0"), false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        keepPosition(c.position, c.maximized);
        loadWindow();
        // Processing events lets the window state and geometry settle before they are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(window->isMaximized(), c.opensMaximized);
        const QRect frameRect = window->frameGeometry();
        // When the window is maximised, its normal geometry is the place it would be restored to.
        const QRect normal =
            window->isMaximized() ? window->normalGeometry() : QRect(window->pos(), window->size());
        if (c.normal) {
            EXPECT_EQ(normal, *c.normal);
        }
        EXPECT_TRUE(available.contains(frameRect));
        // The normal place, grown by the frame allowance, must also fit, so restoring keeps the
        // frame on screen.
        EXPECT_TRUE(available.contains(QRect(normal.topLeft(), normal.size().grownBy(frame))));
        auto* status = control<QWidget>(QStringLiteral("stbStatus"));
        // The status bar's global rectangle must lie inside the available area.
        EXPECT_TRUE(available.contains(QRect(status->mapToGlobal(QPoint(0, 0)), status->size())));

        // Kept again at the exit: maximised or not, and the place shown in normal state; a window
        // never shown in normal state keeps the place it read, for the larger screen it came from.
        action(QStringLiteral("mnuFileItem11"))->trigger();
        EXPECT_EQ(keptValue(mainformpos::kMaximizedValue),
                  c.opensMaximized ? QStringLiteral("1") : QStringLiteral("0"));
        // A window that opened maximised was never shown in normal state, so the string it read is
        // kept unchanged. Otherwise the normal rectangle is stored in twips: for example,
        // 100,80,600,400 becomes 1500,1200,9000,6000.
        EXPECT_EQ(keptValue("MainFormPos"),
                  c.opensMaximized ? c.position
                                   : mainformpos::format(QRect(normal.topLeft() * 15, normal.size() * 15)));
        window.reset();
    }
}

// The kept place moves only when the user moves the window: the window tells it where it is shown
// in normal state, whether it opened maximised or was maximised later.
TEST_F(MainWindowTest, TheKeptPlaceMovesOnlyWithTheWindow) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Exits, then drops the window so the next loadWindow() starts fresh.
    const auto exitProgram = [this] {
        action(QStringLiteral("mnuFileItem11"))->trigger();
        window.reset();
    };

    // Kept as maximised, with a normal place of 100,80 at 600x400 written in twips.
    keepPosition(QStringLiteral("1500,1200,9000,6000"), QStringLiteral("1"));
    for (int run = 0; run < 3; ++run) {
        loadWindow();
        // waitUntil polls until the maximised frame has been applied; checking straight away could
        // see the earlier size.
        ASSERT_TRUE(TestHttpServer::waitUntil([&] { return window->frameGeometry() == available; }));
        exitProgram();
        // Each run opens maximised and exits without a normal state, and the kept place never
        // drifts.
        EXPECT_EQ(keptValue("MainFormPos"), QStringLiteral("1500,1200,9000,6000")) << run;
        EXPECT_EQ(keptValue(mainformpos::kMaximizedValue), QStringLiteral("1"));
    }

    // Restored, moved and maximised again by the user: the place it was moved to.
    loadWindow();
    // Restoring shows the kept normal size, 600x400; the test then moves the window to 300,200 and
    // maximises it again.
    window->setWindowState(Qt::WindowNoState);
    ASSERT_TRUE(TestHttpServer::waitUntil([&] { return window->size() == QSize(600, 400); }));
    window->move(300, 200);
    ASSERT_TRUE(
        TestHttpServer::waitUntil([&] { return window->frameGeometry().topLeft() == QPoint(300, 200); }));
    window->setWindowState(Qt::WindowMaximized);
    ASSERT_TRUE(TestHttpServer::waitUntil([&] { return window->frameGeometry() == available; }));
    exitProgram();
    // 300*15 = 4500 and 200*15 = 3000: the kept place follows the move, while the size stays
    // 9000,6000.
    EXPECT_EQ(keptValue("MainFormPos"), QStringLiteral("4500,3000,9000,6000"));
    EXPECT_EQ(keptValue(mainformpos::kMaximizedValue), QStringLiteral("1"));
}

TEST_F(MainWindowTest, AFirstStartOpensOnAGoodShareOfTheScreen) {
    loadWindow(); // no stored position
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // With no kept value, the window takes at least four fifths of the available width and 17/20
    // of the height, less one pixel for rounding, and fits the screen.
    EXPECT_GE(window->width(), available.width() * 4 / 5 - 1);
    EXPECT_GE(window->height(), std::min(available.height() * 17 / 20, available.height()) - 1);
    EXPECT_TRUE(available.contains(window->geometry())) << window->geometry().width();
}

TEST_F(MainWindowTest, TrayMenuOpensAboutAndExits) {
    addProject(QStringLiteral("Alpha"), kAlphaID);
    int abouts = 0;
    // ShowAbout counts the About requests made from the tray.
    windowHooks().ShowAbout = [&](QWidget*) { ++abouts; };
    loadWindow();
    frmTrayIcon* tray = window->trayForm();
    ASSERT_TRUE(tray);
    QStringList captions;
    for (QAction* item : tray->mnuPopup()->actions())
        captions << (item->isSeparator() ? QStringLiteral("-") : item->text());
    EXPECT_EQ(captions, (QStringList{QStringLiteral("O&pen"), QStringLiteral("&About Veltrosa"),
                                     QStringLiteral("-"), QStringLiteral("&Exit")}));
    // mnuPopupItem counts from 1 in the order Open, About, separator, Exit; item 2, About, is the
    // default action.
    EXPECT_EQ(tray->mnuPopup()->defaultAction(), tray->mnuPopupItem(2));

    // A left double-click brings a minimised window back; a single click does nothing.
    window->showMinimized();
    // cTray_OnIcon takes an event code: 2 leaves the window minimised and 3 restores it.
    tray->cTray_OnIcon(2);
    EXPECT_TRUE(window->isMinimized());
    tray->cTray_OnIcon(3);
    EXPECT_FALSE(window->isMinimized());

    tray->mnuPopupItem(2)->trigger();
    EXPECT_EQ(abouts, 1);
    // Exit from the tray unloads the window and ends the process once, like File › Exit.
    tray->mnuPopupItem(4)->trigger();
    EXPECT_TRUE(window->isUnloaded());
    EXPECT_EQ(processEnds, 1);
}

TEST_F(MainWindowTest, CollapsingTheEnginePanelMovesTheKeywordPanelUp) {
    addProject(QStringLiteral("Alpha"), kAlphaID);
    loadWindow();
    auto* engines = control<CollapsiblePanel>(QStringLiteral("xpPanelFrmEng"));
    // Layout tops are in twips, so the engine panel's expanded height is converted from pixels.
    const int keywordTop = window->layoutModel().xpPanelFrmKW.Top;
    const int expanded = engines->height() * kTwipsPerPixel;
    engines->setCollapsed(true);
    // The keyword panel rises by the expanded height less the header that stays visible. For
    // example, a 200-pixel panel with a 20-pixel header moves it up 3000 - 300 = 2700 twips.
    EXPECT_EQ(window->layoutModel().xpPanelFrmKW.Top, keywordTop - (expanded - engines->headerHeight() * 15));
    // The widget's y is the model's Top converted back to pixels, so the model and the widget
    // agree.
    EXPECT_EQ(control<QWidget>(QStringLiteral("xpPanelFrmKW"))->y(),
              mainlayout::toPixels(window->layoutModel().xpPanelFrmKW.Top));
    engines->setCollapsed(false);
    // Expanding again restores the original Top.
    EXPECT_EQ(window->layoutModel().xpPanelFrmKW.Top, keywordTop);
}

TEST_F(MainWindowTest, EditRenamesTheListEntryAndDeleteOpensTheNextProject) {
    addProject(QStringLiteral("Alpha"), kAlphaID);
    addProject(QStringLiteral("Beta"), kBetaID);
    // The edit hook renames the project to Gamma and accepts; isNew must be false for an existing
    // project.
    windowHooks().EditProject = [](QWidget*, const std::shared_ptr<clsProject>& project, bool isNew,
                                   const std::shared_ptr<clsMain>&) {
        EXPECT_FALSE(isNew);
        project->setName(QStringLiteral("Gamma"));
        return true;
    };
    loadWindow();
    action(QStringLiteral("mnuFileItem2"))->trigger();
    auto* projects = control<QComboBox>(QStringLiteral("cboProjects"));
    EXPECT_EQ(projects->itemText(0), QStringLiteral("Gamma"));
    // The project list file now begins with the new name.
    EXPECT_TRUE(
        tree.readFile(paths::join(g_sWorkingFolder, QStringLiteral("project.dat"))).startsWith("Gamma#|#"));

    // The answers are used in order: No for the first delete, then Yes for the next two.
    tree.fakeUi.msgBoxAnswers = {UiServices::vbNo, UiServices::vbYes, UiServices::vbYes};
    const QString shown = projects->currentText();
    action(QStringLiteral("mnuFileItem3"))->trigger(); // No: nothing goes
    EXPECT_EQ(projects->count(), 2);
    action(QStringLiteral("mnuFileItem3"))->trigger();
    // The first confirmed delete removes the open project, Gamma, and opens the next one, Beta.
    EXPECT_EQ(projects->count(), 1);
    ASSERT_TRUE(window->currentProject());
    EXPECT_EQ(window->currentProject()->ID(), kBetaID);
    action(QStringLiteral("mnuFileItem3"))->trigger();
    EXPECT_EQ(projects->count(), 0);
    // Deleting the last project leaves none open and empties the engine list.
    EXPECT_FALSE(window->currentProject());
    EXPECT_EQ(control<QTreeWidget>(QStringLiteral("lvwEngines"))->topLevelItemCount(), 0);
    // The project folders stay on disk.
    EXPECT_TRUE(QDir(paths::join(g_sWorkingFolder, QStringLiteral("Projects/") + kAlphaID)).exists());
    // The first recorded box is the question from the first delete, which was answered No.
    const auto question = tree.fakeUi.callsOf(QStringLiteral("MsgBox"))[0];
    EXPECT_EQ(question.title, QStringLiteral("Remove Project"));
    // The question names the project it deletes, and No is the default answer.
    EXPECT_EQ(question.text, QStringLiteral("Are you sure you want to delete selected project \"") + shown +
                                 QStringLiteral("\"?"));
    // The flags add up to a question icon, Yes/No buttons and the second default button.
    EXPECT_EQ(question.flags, UiServices::vbQuestion + UiServices::vbYesNo + UiServices::vbDefaultButton2);
}

TEST_F(MainWindowTest, SelectedKeywordsAreRemovedAndTheGridExported) {
    addProject(QStringLiteral("Alpha"), kAlphaID);
    loadWindow();
    GridTable& keywords = control<GridTableView>(QStringLiteral("grdKeywords"))->grid();
    // Row 0 is selected so it is the keyword deleted, and the single queued Yes confirms the
    // delete.
    keywords.setRowCol(0, 0); // "red shoes"
    tree.fakeUi.msgBoxAnswers = {UiServices::vbYes};
    action(QStringLiteral("mnuKeywordsItem2"))->trigger();
    ASSERT_EQ(keywords.Rows(), 1);
    EXPECT_EQ(keywords.TextMatrix(0, 0), QStringLiteral("blue shoes"));
    // Panel 3 follows the row count without a singular form: "1 keywords".
    EXPECT_EQ(window->statusText(3), QStringLiteral("1 keywords"));
    // Saved: the keyword file no longer holds it (the one not marked for optimisation stays).
    const QByteArray saved =
        tree.readFile(paths::join(window->currentProject()->GetPath(), QStringLiteral("Keywords.dat")));
    EXPECT_FALSE(saved.contains("red shoes"));
    EXPECT_TRUE(saved.contains("old shoes"));

    const QString file = tree.path(QStringLiteral("export.txt"));
    tree.fakeUi.fileDialogAnswers = {file};
    action(QStringLiteral("mnuKeywordsItem7"))->trigger();
    // The export writes the remaining keyword with CRLF line ends; the exact bytes, including the
    // final blank line, are checked.
    EXPECT_EQ(tree.readFile(file), QByteArray("blue shoes\r\n\r\n"));
}

} // namespace
