// The program ends (the tray's Exit) while a box or modal window waits for the person: what comes
// back from it returns at once. Each case runs in a child process of its own, so that touching what
// the shutdown released (a null project list, a deleted window) shows as a crash of that child.
#include "MainWindowFixture.h"

#include "keywords/KeywordWindows.h"
#include "lookupwindows/EngineWindows.h"
#include "mainwindow/StartUp.h"
#include "news/NewsWindows.h"
#include "optimizer/OptimizerWindows.h"
#include "platform/grid/GridTable.h"
#include "platform/vb/VbDate.h"
#include "platform/widgets/GridTableView.h"
#include "platform/widgets/UiServicesQt.h"
#include "projectdialogs/ProjectWindows.h"
#include "projects/clsVista.h"
#include "reports/ReportContext.h"
#include "reports/ReportWindows.h"
#include "support/StoredRanking.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>
#include <algorithm>
#include <csignal>
#include <functional>
#include <unistd.h>

namespace {

const QString kAlphaID = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
const QString kBetaID = QStringLiteral("FEDCBA9876543210FEDCBA9876543210");
const vb::Date kLookupDay = vb::DateSerial(2025, 3, 10);

// Every file below `root` with a digest of its bytes: what the program wrote after the shutdown.
QStringList treeState(const QString& root) {
    QStringList state;
    QDirIterator files(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        QByteArray digest;
        if (file.open(QIODevice::ReadOnly))
            digest = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex();
        state.append(file.fileName() + QLatin1Char(' ') + QString::fromLatin1(digest));
    }
    state.sort();
    return state;
}

// A modeless window the main window opened, by its object name.
QWidget* openWindow(const char* name) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String(name))
            return widget;
    return nullptr;
}

// The user picks a new row of `list` in the open window `name` and deletes it with `command` (a
// button or a menu item).
void deleteNewRow(const char* name, const char* list, const char* command) {
    QWidget* window = openWindow(name);
    auto* row = new QTreeWidgetItem(window->findChild<QTreeWidget*>(QLatin1String(list)),
                                    {QStringLiteral("red shoes")});
    row->setSelected(true);
    if (auto* button = window->findChild<QAbstractButton*>(QLatin1String(command))) {
        button->setEnabled(true);
        button->click();
    } else if (auto* item = window->findChild<QAction*>(QLatin1String(command))) {
        item->setEnabled(true);
        item->trigger();
    }
}

// Clicks a toolbar button of a window, enabled or not (the state it has once its page has loaded).
void clickToolOf(QWidget* window, int index) {
    auto* button = window->findChild<QToolButton*>(QStringLiteral("ToolBarButton%1").arg(index));
    button->setEnabled(true);
    button->click();
}

void clickTool(const char* window, int index) {
    clickToolOf(openWindow(window), index);
}

// Runs `step` inside the modal window that `open` shows.
void insideModal(const std::function<void()>& open, const std::function<void()>& step) {
    QTimer::singleShot(0, step);
    open();
}

// A modal window of another library, standing in as a box of its name.
std::function<void(QWidget*)> standIn(const QString& name) {
    return [name](QWidget*) { ui().MsgBox(name); };
}

clsProject savedProject(const QString& id) {
    clsProject project;
    project.setID(id);
    project.GetSettings();
    return project;
}

// One lookup day in Alpha's ranking database, so that the report window has a date to show.
void storeAlphaLookupDay() {
    clsProject alpha = savedProject(kAlphaID);
    clsVista vista;
    ASSERT_TRUE(vista.InitializeDB(alpha.GetPath()));
    vb::setClock([] { return vb::toQDateTime(kLookupDay + 0.5); });
    auto rankings = std::make_shared<RankingCollection>();
    const auto ranking = storedRanking("Google", "red shoes", "www.own.com", kLookupDay, {3});
    rankings->Add(ranking, ranking->Key());
    bool created = false;
    EXPECT_TRUE(vista.SaveRankingData(rankings, created));
    vb::setClock({});
}

// Alpha's URL summary of that day, as the report window names it.
QString alphaSummary(reports::ReportFormat format) {
    clsProject alpha = savedProject(kAlphaID);
    reports::ReportChoices choices;
    choices.kind = reports::ReportKind::URL;
    choices.format = format;
    choices.reportDate = kLookupDay;
    return reports::ReportFolderOf(alpha) + reports::ReportRelativePath(choices);
}

// How the child ends: 0 when the code returned at once after the shutdown.
enum CaseEnd {
    Clean = 0,
    NoShutdown = 2,
    BoxAfterShutdown = 3,
    WroteAfterShutdown = 4,
    WindowLeftShown = 5,
    DeletedUnderItsCode = 6,
    WindowKept = 7,
    StepNotReached = 8,
    NoWindow = 9
};

class ShutdownUnderModalTest : public MainWindowTest {
protected:
    struct Case {
        const char* place;
        std::function<void()> arrange;
        std::function<void()> command;
        // The box (prompt or title) during which the program ends; empty: the first one.
        QString box;
        // Set: the program ends in the first loop of this kind ("Yield", "Wait") that lets events
        // run once that box was shown (or once the command began, no box named); "event": in the
        // first event any loop lets through, a real nested event loop included.
        QString loop;
        // Runs before the main window loads (for the projects it lists).
        std::function<void()> beforeLoad;
    };

    void SetUp() override {
        MainWindowTest::SetUp();
        addProject(QStringLiteral("Alpha"), kAlphaID);
        installProjectWindows();
        installKeywordWindows();
        installOptimizerWindows();
    }

    QString v4() const { return tree.path(QStringLiteral("v4")); }
    void writeV4(const QByteArray& list, const QStringList& projects) const {
        tree.writeFile(v4() + QStringLiteral("/project.dat"), list);
        for (const QString& name : projects)
            tree.writeFile(v4() + QStringLiteral("/Projects/") + name + QLatin1Char('/') + name +
                               QStringLiteral(".dat"),
                           "[Schedler]\r\nSchedlerEnable=0\r\n[Engine]\r\nNumEngine=1\r\n1=Google\r\n");
    }
    void trigger(const char* name) { action(QString::fromLatin1(name))->trigger(); }

    // Runs one case in this (child) process and ends the process with what it saw.
    [[noreturn]] void runCase(const Case& c) {
        ::alarm(60); // a case that hangs ends in SIGALRM, which fails like a crash
        if (c.beforeLoad)
            c.beforeLoad();
        loadWindow();
        window->setEndProcess([] { QCoreApplication::exit(0); }); // as in the program
        if (c.arrange)
            c.arrange();
        bool shutDown = false;
        bool boxShown = c.box.isEmpty();
        size_t callsBefore = 0;
        QStringList written;
        const auto shutDownNow = [&] {
            shutDown = true;
            window->close(); // what the tray's Exit does
            callsBefore = tree.fakeUi.calls.size();
            written = treeState(tree.root());
        };
        tree.fakeUi.whileShown = [&](const FakeUiServices::Call& call) {
            if (shutDown || (!call.text.contains(c.box) && !call.title.contains(c.box)))
                return;
            boxShown = true;
            if (c.loop.isEmpty())
                shutDownNow();
        };
        tree.fakeUi.whileLooping = [&](const QString& kind) {
            if (!shutDown && boxShown && kind == c.loop)
                shutDownNow();
        };
        if (c.loop == QLatin1String("event"))
            QTimer::singleShot(0, [&] {
                if (!shutDown)
                    shutDownNow();
            });
        c.command();
        // Boxes, dialogs and pages handed to the desktop once the program had ended.
        const auto shownAfter = [&] {
            for (size_t i = callsBefore; i < tree.fakeUi.calls.size(); ++i)
                if (tree.fakeUi.calls[i].kind != QLatin1String("SetBusy") &&
                    tree.fakeUi.calls[i].kind != QLatin1String("Wait"))
                    return true;
            return false;
        };
        CaseEnd end = Clean;
        if (!shutDown || !window->isUnloaded())
            end = NoShutdown;
        else if (shownAfter())
            end = BoxAfterShutdown;
        else if (treeState(tree.root()) != written)
            end = WroteAfterShutdown;
        else if (const QWidgetList windows = QApplication::topLevelWidgets(); std::any_of(
                     windows.cbegin(), windows.cend(), [](const QWidget* w) { return w->isVisible(); }))
            end = WindowLeftShown;
        QDir(tree.root()).removeRecursively();
        ::_exit(end);
    }

    // A child of its own per case, started afresh; freed memory is overwritten there, so a window
    // the shutdown deleted and that is still used fails as surely as a released object does.
    void runCases(const std::vector<Case>& cases) {
        inChildren([&] {
            for (const Case& c : cases)
                EXPECT_EXIT(runCase(c), testing::ExitedWithCode(Clean), "") << c.place;
        });
    }
    static void inChildren(const std::function<void()>& run) {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        const QByteArray tunables = qgetenv("GLIBC_TUNABLES");
        qputenv("GLIBC_TUNABLES", "glibc.malloc.tcache_count=0:glibc.malloc.perturb=165");
        run();
        if (tunables.isEmpty())
            qunsetenv("GLIBC_TUNABLES");
        else
            qputenv("GLIBC_TUNABLES", tunables);
    }

    // The user closes an open window while its own code runs.
    struct CloseCase {
        const char* place;
        std::function<void()> arrange;
        const char* window;
        std::function<void()> command;
        // Steps are counted from this box on (it is step 0); empty: from the command's start.
        QString box;
        // How many steps are tried: more than the command reaches (its waits for the browser vary).
        int steps = 5;
    };

    // Runs one close case in this (child) process: the close comes at step `step` of the command,
    // a step being the command's start or a Yield or Wait (the close then comes in the next loop
    // that lets events run), or a box or dialog shown (whose own loop lets it through at once).
    [[noreturn]] void runClose(const CloseCase& c, int step) {
        ::alarm(60);
        loadWindow();
        window->setEndProcess([] { QCoreApplication::exit(0); });
        if (c.arrange)
            c.arrange();
        const QPointer<QWidget> closing = openWindow(c.window);
        if (!closing || !closing->isVisible())
            ::_exit(NoWindow);
        bool inCommand = false;
        bool deletedUnderItsCode = false;
        QObject::connect(closing, &QObject::destroyed, [&] { deletedUnderItsCode = inCommand; });
        bool counting = c.box.isEmpty();
        int reached = -1;
        bool posted = false;
        const auto nextStep = [&](bool boxLoop) {
            if (!inCommand || !counting || posted || ++reached != step || !closing)
                return;
            posted = true;
            // As the window system sends it: to the native window, from the running event loop.
            QCoreApplication::postEvent(closing->windowHandle(), new QCloseEvent);
            if (boxLoop) // the box's own loop runs until the user answers
                for (int pass = 0; pass < 3; ++pass)
                    QCoreApplication::processEvents();
        };
        tree.fakeUi.whileShown = [&](const FakeUiServices::Call& call) {
            if (call.text.contains(c.box) || call.title.contains(c.box))
                counting = true;
            nextStep(true);
        };
        tree.fakeUi.whileLooping = [&](const QString&) { nextStep(false); };
        inCommand = true;
        nextStep(false); // step 0 without a box: the close waits for the command's first loop
        c.command();
        inCommand = false;
        CaseEnd end = Clean;
        if (deletedUnderItsCode)
            end = DeletedUnderItsCode;
        else if (!posted)
            end = StepNotReached;
        else {
            // A close refused during a build is carried out once the build has ended.
            for (int i = 0; i < 20 && closing; ++i) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the program's loop
            }
            if (closing)
                end = WindowKept;
        }
        QDir(tree.root()).removeRecursively();
        ::_exit(end);
    }

    // Each case at every step its command reaches, one child per step. The children run the test
    // again up to their own step, so the number of steps tried is fixed for each case.
    void runCloseCases(const std::vector<CloseCase>& cases) {
        inChildren([&] {
            for (const CloseCase& c : cases) {
                int reached = 0;
                bool lastReached = false;
                for (int step = 0; step < c.steps; ++step) {
                    int code = -1;
                    EXPECT_EXIT(
                        runClose(c, step),
                        [&code](int status) {
                            code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                            return code == Clean || code == StepNotReached;
                        },
                        "")
                        << c.place << ", step " << step;
                    reached += code == Clean ? 1 : 0;
                    lastReached = code == Clean;
                }
                EXPECT_GT(reached, 0) << c.place << ": the command reached no step";
                EXPECT_FALSE(lastReached) << c.place << ": more steps than tried";
            }
        });
    }
};

TEST_F(ShutdownUnderModalTest, CodeComingBackFromABoxOrWindowReturnsAtOnce) {
    const std::vector<Case> cases = {
        {"delete project question", [this] { tree.fakeUi.msgBoxAnswers = {UiServices::vbYes}; },
         [this] { trigger("mnuFileItem3"); }, QStringLiteral("Remove Project")},
        {"delete keywords question",
         [this] { control<GridTableView>(QStringLiteral("grdKeywords"))->grid().selectAllRows(); },
         [this] { trigger("mnuKeywordsItem2"); }, QStringLiteral("Delete Keyword")},
        {"import: name clash question",
         [this] {
             writeV4("[Accounts]\r\nLast=2\r\n1=alpha\r\n2=Beta\r\n", {"alpha", "Beta"});
             tree.fakeUi.folderAnswers = {v4()};
             tree.fakeUi.msgBoxAnswers = {UiServices::vbYes};
         },
         [this] { trigger("mnuFileItem8"); }, QStringLiteral("Import Project")},
        {"import: old project list missing", [this] { tree.fakeUi.folderAnswers = {tree.path("empty")}; },
         [this] { trigger("mnuFileItem8"); }, QStringLiteral("not found")},
        {"import: what came over",
         [this] {
             writeV4("[Accounts]\r\nLast=1\r\n1=Beta\r\n", {"Beta"});
             tree.fakeUi.folderAnswers = {v4()};
         },
         [this] { trigger("mnuFileItem8"); }, QStringLiteral("Import Porjects")},
        {"export keywords: save dialog",
         [this] { tree.fakeUi.fileDialogAnswers = {tree.path("keywords.txt")}; },
         [this] { trigger("mnuKeywordsItem7"); }, QString()},
        {"configuration window", [] { preferenceDialog() = standIn(QStringLiteral("Configuration")); },
         [this] { trigger("mnuFileItem9"); }, QStringLiteral("Configuration")},
        {"engine builder window",
         [] { windowHooks().ShowEngineBuilder = standIn(QStringLiteral("Engine Builder")); },
         [this] { trigger("mnuFileItem6"); }, QStringLiteral("Engine Builder")},
        {"engine data update window",
         [] { windowHooks().ShowEngineDataUpdate = standIn(QStringLiteral("Engine Update")); },
         [this] { trigger("mnuFileItem5"); }, QStringLiteral("Engine Update")},
        {"keyword builder: delete results question", [this] { trigger("mnuToolsItems1"); },
         [] { deleteNewRow("frmKeywordBuilder", "lvwKeywordAdv", "cmdDelete"); },
         QStringLiteral("remove selected Keywords")},
        {"keyword builder: delete relevant keywords question", [this] { trigger("mnuToolsItems1"); },
         [] { deleteNewRow("frmKeywordBuilder", "lvwKeywords", "mnuDeleteItem2"); },
         QStringLiteral("Relevant keywords")},
        {"optimizer: page file dialog",
         [this] {
             trigger("mnuToolsItems2");
             auto* source = openWindow("frmOptimizer")->findChild<QComboBox*>(QStringLiteral("cboWebSite"));
             source->setCurrentIndex(1); // a local file
             emit source->activated(1);
         },
         [] {
             openWindow("frmOptimizer")
                 ->findChild<QAbstractButton*>(QStringLiteral("cmdFileLocation"))
                 ->click();
         },
         QString()},
    };
    runCases(cases);
}

// The program ends while a window's own code waits in a loop that lets events run (a box, a modal
// window, Yield, a real nested event loop): the window only hides, and what comes back returns.
TEST_F(ShutdownUnderModalTest, AWindowWhoseCodeWaitsInALoopHidesAndItsCodeReturnsAtOnce) {
    const auto openReportWindow = [this] {
        installReportWindows();
        storeAlphaLookupDay();
        trigger("mnuReportItems1");
        QCoreApplication::processEvents(); // the page comes up
    };
    const auto writeSummary = [](reports::ReportFormat format) {
        QFile page(alphaSummary(format));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("<html><body>URL summary</body></html>");
    };
    const auto engineBuilder = [this](const QByteArray& engines) {
        installEngineWindows();
        tree.writeFile(tree.workingFolder() + QStringLiteral("/Engines.dat"),
                       "[Markets]\r\n1=US/Global\r\n[US/Global]\r\n" + engines);
    };
    const auto inEngineBuilder = [this](const std::function<void(QWidget*)>& step) {
        insideModal([this] { trigger("mnuFileItem6"); }, [step] { step(openWindow("frmEngineBuilder")); });
    };
    const auto addBeta = [this] {
        addProject(QStringLiteral("Beta"), kBetaID);
        QFile::remove(savedProject(kBetaID).GetPath() + QStringLiteral("/Ranking.vdb"));
    };
    const std::vector<Case> cases = {
        {.place = "report window: the first summary of a new window is about to be built",
         .arrange =
             [] {
                 installReportWindows();
                 storeAlphaLookupDay();
             },
         .command = [this] { trigger("mnuReportItems1"); },
         .loop = QStringLiteral("Yield")},
        {.place = "report window: DeleteReport waits for the browser",
         .arrange =
             [&] {
                 writeSummary(reports::ReportFormat::HTML);
                 openReportWindow();
                 tree.fakeUi.msgBoxAnswers = {UiServices::vbYes};
             },
         .command = [] { clickTool("frmReport", 8); },
         .box = QStringLiteral("Are you sure you want to delete the file"),
         .loop = QStringLiteral("Yield")},
        {.place = "report window: ShowReportFile waits for the browser before a workbook",
         .arrange =
             [&] {
                 writeSummary(reports::ReportFormat::HTML);
                 writeSummary(reports::ReportFormat::Excel);
                 openReportWindow();
             },
         .command = [] { clickTool("frmReport", 2); },
         .loop = QStringLiteral("Yield")},
        {.place = "report window: a summary being built lets events run",
         .arrange =
             [&] {
                 QDir().mkpath(tree.programFolder() + QStringLiteral("/templates"));
                 QFile::copy(QStringLiteral(VT_SOURCE_DIR "/templates/engkwdsummary.html"),
                             tree.programFolder() + QStringLiteral("/templates/engkwdsummary.html"));
                 writeSummary(reports::ReportFormat::HTML);
                 openReportWindow();
             },
         .command = [] { clickTool("frmReport", 4); }, // Refresh builds the shown summary again
         .loop = QStringLiteral("Yield")},
        {.place = "keyword builder: DoGet lets events run before its request",
         .arrange =
             [this] {
                 g_oPreference->setKeywordToolHost(QStringLiteral("127.0.0.1:1"));
                 trigger("mnuToolsItems1");
                 openWindow("frmKeywordBuilder")
                     ->findChild<QPlainTextEdit*>(QStringLiteral("txtKeyword"))
                     ->setPlainText(QStringLiteral("red shoes"));
             },
         .command =
             [] {
                 openWindow("frmKeywordBuilder")
                     ->findChild<QAbstractButton*>(QStringLiteral("cmdGetAdv"))
                     ->click();
             },
         .loop = QStringLiteral("Yield")},
        {.place = "scheduler: Ranking.vdb is missing for a scheduled project",
         .arrange = [this] { QFile::remove(tree.programFolder() + QStringLiteral("/Ranking.vdb")); },
         .command = [this] { frmMainTestAccess::schedulerTick(*window); },
         .box = QStringLiteral("Ranking.vdb is missing"),
         .beforeLoad =
             [&] {
                 addBeta();
                 vb::setClock([] { return vb::toQDateTime(kLookupDay + 0.5); });
                 clsProject beta = savedProject(kBetaID);
                 beta.setSchedulerEnable(true);
                 beta.setStartDate(kLookupDay - 30);
                 beta.setStartTime(vb::TimeSerial(9, 30, 0));
                 beta.setNextLookup(kLookupDay);
                 ASSERT_TRUE(beta.SaveSettings());
                 QFile::remove(beta.GetPath() + QStringLiteral("/Ranking.vdb"));
             }},
        {.place = "engine builder: a warning of Save",
         .arrange = [&] { engineBuilder("1=Custom\r\n[Custom]\r\nSubmitMethod=Get\r\n"); },
         .command = [&] { inEngineBuilder([](QWidget* builder) { clickToolOf(builder, 2); }); },
         .box = QStringLiteral("The Engine Key is empty")},
        {.place = "engine builder: the delete question",
         .arrange =
             [&] {
                 engineBuilder("1=Custom\r\n2=Other\r\n[Custom]\r\nEngineKey=custom.test\r\n"
                               "[Other]\r\nEngineKey=other.test\r\n");
                 tree.fakeUi.msgBoxAnswers = {UiServices::vbYes};
             },
         .command =
             [&] {
                 inEngineBuilder([](QWidget* builder) {
                     // "Custom" is shown with a name typed that it cannot take; the keyboard has
                     // moved the list to "Other", which is deleted.
                     builder->findChild<QLineEdit*>(QStringLiteral("txtEngineName"))->setText("Bad=Name");
                     auto* list = builder->findChild<QTreeWidget*>(QStringLiteral("lvwEngines"));
                     list->setCurrentItem(list->topLevelItem(1));
                     list->topLevelItem(1)->setSelected(true);
                     clickToolOf(builder, 3);
                 });
             },
         .box = QStringLiteral("Are you sure to Delete?")},
        {.place = "OpenProject: files left from a save",
         .command =
             [this] {
                 auto* list = control<QComboBox>(QStringLiteral("cboProjects"));
                 list->setCurrentIndex(list->findText(QStringLiteral("Beta")));
                 emit list->activated(list->currentIndex());
             },
         .box = QStringLiteral("files left from a save"),
         .beforeLoad =
             [&] {
                 addBeta();
                 // A save cut short whose new "notes.dat" cannot be taken away again.
                 const QString folder = savedProject(kBetaID).GetPath();
                 QFile::remove(folder + QStringLiteral("/notes.dat"));
                 tree.writeFile(folder + QStringLiteral("/notes.dat/kept"), "x");
                 tree.writeFile(folder + QStringLiteral("/.save-journal"),
                                "file group journal 1\n1\n9 0 0 0\nnotes.dat\nend\n");
             }},
        {.place = "edit project: the chart lists let events run after the editor's OK",
         .arrange =
             [] {
                 windowHooks().EditProject = [](QWidget*, const ProjectPtr&, bool, const MainPtr&) {
                     return true;
                 };
             },
         .command = [this] { trigger("mnuFileItem2"); },
         .loop = QStringLiteral("Yield")},
        {.place = "support window: its first page lets events run",
         .arrange =
             [] {
                 installNewsWindows();
                 g_oPreference->setVendorServerURL(QStringLiteral("http://127.0.0.1:1"));
             },
         .command = [this] { trigger("mnuHelpItem9"); },
         .loop = QStringLiteral("Yield")},
        {.place = "optimizer: a run waits for its worker in an event loop of its own",
         .arrange =
             [this] {
                 QDir().mkpath(tree.programFolder() + QStringLiteral("/templates"));
                 QFile::copy(QStringLiteral(VT_SOURCE_DIR "/templates/Optimizer.html"),
                             tree.programFolder() + QStringLiteral("/templates/Optimizer.html"));
                 tree.writeFile(tree.path(QStringLiteral("site/page.htm")),
                                "<html><head><title>Shoes</title></head><body>red shoes</body></html>");
                 trigger("mnuToolsItems2");
                 openWindow("frmOptimizer")
                     ->findChild<QComboBox*>(QStringLiteral("cboSiteURL"))
                     ->setEditText(tree.path(QStringLiteral("site/page.htm")));
             },
         .command =
             [] {
                 openWindow("frmOptimizer")
                     ->findChild<QAbstractButton*>(QStringLiteral("cmdRenovator"))
                     ->click();
             },
         .loop = QStringLiteral("event")},
    };
    runCases(cases);
}

// The user closes a window (its close box) while the window's own code waits in a box, a dialog or a
// loop that lets events run: the window is never deleted under that code and is gone once it has
// returned.
TEST_F(ShutdownUnderModalTest, AReportWindowTheUserClosesUnderItsOwnLoopGoesOnlyOnceItsCodeHasReturned) {
    const auto openReportWindow = [this] {
        installReportWindows();
        storeAlphaLookupDay();
        QDir().mkpath(tree.programFolder() + QStringLiteral("/templates"));
        for (const char* name : {"engkwdsummary.html", "kwdsummary.html"})
            QFile::copy(QStringLiteral(VT_SOURCE_DIR "/templates/") + QLatin1String(name),
                        tree.programFolder() + QStringLiteral("/templates/") + QLatin1String(name));
        QFile page(alphaSummary(reports::ReportFormat::HTML));
        QDir().mkpath(QFileInfo(page).absolutePath());
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("<html><body>URL summary</body></html>");
        page.close();
        trigger("mnuReportItems1");
        QCoreApplication::processEvents(); // the page comes up
    };
    const std::vector<CloseCase> cases = {
        {.place = "report window: Delete",
         .arrange =
             [&] {
                 openReportWindow();
                 tree.fakeUi.msgBoxAnswers = {UiServices::vbYes};
             },
         .window = "frmReport",
         .command = [] { clickTool("frmReport", 8); },
         .box = QStringLiteral("Are you sure you want to delete the file"),
         .steps = 8},
        {.place = "report window: a report chosen in the list bar is built",
         .arrange = openReportWindow,
         .window = "frmReport",
         .command =
             [] {
                 openWindow("frmReport")->findChild<QToolButton*>(QStringLiteral("ctListBarItem2"))->click();
             },
         .steps = 8},
        {.place = "report window: the main window opens reports again",
         .arrange =
             [&] {
                 openReportWindow();
                 QFile::remove(alphaSummary(reports::ReportFormat::HTML)); // Prepare builds it again
             },
         .window = "frmReport",
         .command = [this] { trigger("mnuReportItems1"); },
         .steps = 8},
    };
    runCloseCases(cases);
}

TEST_F(ShutdownUnderModalTest, OtherWindowsTheUserClosesUnderTheirOwnLoopGoOnlyOnceTheirCodeHasReturned) {
    const std::vector<CloseCase> cases = {
        {.place = "news window: Delete",
         .arrange =
             [this] {
                 installNewsWindows();
                 tree.writeFile(tree.workingFolder() + QStringLiteral("/News/News.dat"),
                                "[IDs]\r\nNumNews=2\r\n1=N1\r\n2=N2\r\n"
                                "[N1]\r\nDate=3/9/2026\r\nSubject=First news\r\nStatus=0\r\n"
                                "[N2]\r\nDate=3/8/2026\r\nSubject=Second news\r\nStatus=0\r\n");
                 trigger("mnuHelpItem8");
                 QCoreApplication::processEvents();
                 tree.fakeUi.msgBoxAnswers = {UiServices::vbYes};
             },
         .window = "frmNews",
         .command = [] { clickTool("frmNews", 5); },
         .box = QStringLiteral("Are you sure to Delete?")},
        {.place = "support window: Refresh shows its waiting page",
         .arrange =
             [this] {
                 installNewsWindows();
                 g_oPreference->setVendorServerURL(QString());
                 trigger("mnuHelpItem9");
                 QCoreApplication::processEvents();
             },
         .window = "frmSupport",
         .command = [] { clickTool("frmSupport", 4); }},
        {.place = "optimizer: page file dialog",
         .arrange =
             [this] {
                 trigger("mnuToolsItems2");
                 auto* source =
                     openWindow("frmOptimizer")->findChild<QComboBox*>(QStringLiteral("cboWebSite"));
                 source->setCurrentIndex(1); // a local file
                 emit source->activated(1);
             },
         .window = "frmOptimizer",
         .command =
             [] {
                 openWindow("frmOptimizer")
                     ->findChild<QAbstractButton*>(QStringLiteral("cmdFileLocation"))
                     ->click();
             }},
    };
    runCloseCases(cases);
}

TEST_F(ShutdownUnderModalTest, SigtermUnderARealQuestionOfAWindowTheShutdownClosesEndsCleanly) {
    // The desktop's own message box, a child of the keyword builder, which the shutdown closes.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::alarm(60);
            loadWindow();
            window->setEndProcess([] { QCoreApplication::exit(0); });
            modStartUp::InstallTerminationHandlers();
            trigger("mnuToolsItems1");
            UiServicesQt desktop;
            setUi(&desktop);
            QApplication::setActiveWindow(
                openWindow("frmKeywordBuilder")); // the box's parent, as on a desktop
            QTimer question;
            QObject::connect(&question, &QTimer::timeout, [&question] {
                if (qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    question.stop();
                    ::raise(SIGTERM);
                }
            });
            question.start(10);
            deleteNewRow("frmKeywordBuilder", "lvwKeywordAdv", "cmdDelete");
            const bool ended = window->isUnloaded();
            QDir(tree.root()).removeRecursively();
            ::_exit(ended ? Clean : NoShutdown);
        },
        testing::ExitedWithCode(Clean), "");
}

} // namespace
