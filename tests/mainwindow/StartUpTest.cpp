/*
 * Tests the program's start-up against a temporary tree of files and a fake user-interface layer.
 * The plain tests check the helpers in isolation: the error-log trim, the start record, the splash
 * logo rule, the main-window geometry helpers and the tray icon's codes. The run tests call
 * modStartUp::Main end to end, then look at the main window, the boxes shown, the engines loaded
 * and the error log. A 20 ms timer notes and rejects any modal window so a start never blocks, and
 * TearDown undoes the globals, hooks and engine windows that Main and SetUp leave behind.
 */
#include "mainwindow/StartUp.h"
#include "core/RegistryAPI.h"
#include "core/clsPreference.h"
#include "core/clsRegister.h"
#include "core/modCommon.h"
#include "core/modGlobals.h"
#include "lookup/EngineLoadWindows.h"
#include "lookup/clsEngine.h"
#include "lookupwindows/EngineWindows.h"
#include "mainwindow/MainFormPosition.h"
#include "mainwindow/TrayIcon.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmSplash.h"
#include "news/clsNewsProcess.h"
#include "optimizer/OptimizerReport.h"
#include "platform/storage/RegistryStore.h"
#include "platform/vb/VbDate.h"
#include "platform/widgets/UiServicesQt.h"
#include "projects/WindowHooks.h"
#include "projects/clsProject.h"
#include "support/ShownDialogs.h"
#include "support/TempTree.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTimer>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Fixture for tests that need only the temporary tree, not a running start.
class StartUpTest : public TempTreeTest {};

// Whole start-ups through modStartUp::Main on a later start (not the first on the machine): the
// real splash, engine data update and main windows; message boxes answered by the fake.
class StartUpRunTest : public TempTreeTest {
protected:
    // The working folder is written to the registry preference before GetSettings runs, so Main
    // finds it and treats this as a later start.
    void SetUp() override {
        modGlobals::BuildStartupPaths();
        ASSERT_TRUE(QDir().mkpath(tree.workingFolder()));
        RegistryAPI::CreateRegistryKey(RegistryRoot::CurrentUser, g_sRegPreference);
        RegistryAPI::SetRegistryValue(RegistryRoot::CurrentUser, g_sRegPreference,
                                      QStringLiteral("WorkingFolder"), 1, tree.workingFolder());
        clsRegister().GetSettings(); // records the first start
        // Cleared here and in TearDown so each test starts with the missing-file notice unsent;
        // the run tests expect that note exactly once.
        clsEngine::ResetMissingFileNotice();
        installEngineWindows();
        // No project yet: the new-project dialog is cancelled.
        windowHooks().EditProject = [](QWidget*, const std::shared_ptr<clsProject>&, bool,
                                       const std::shared_ptr<clsMain>&) { return false; };
        // Every modal window that opens is noted (with the boxes shown before it) and closed.
        QObject::connect(&closer, &QTimer::timeout, [this] {
            // Each tick looks at the active modal window and records its title with the number of
            // fake message boxes shown so far, then rejects it so Main can go on.
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                windows.append(dialog->windowTitle() +
                               QStringLiteral(" after %1 boxes").arg(tree.fakeUi.messages().size()));
                dialog->reject();
            }
        });
        closer.start(20);
    }
    // Stops the timer first so no dialog is rejected while End and the resets run, then clears
    // every global and hook the start set.
    void TearDown() override {
        closer.stop();
        modStartUp::End();
        windowHooks() = WindowHooks{};
        setEngineLoadWindows(nullptr);
        g_oEngine = nullptr;
        modGlobals::ReleaseGlobals();
        g_sWorkingFolder.clear();
        clsEngine::ResetMissingFileNotice();
    }
    QTimer closer;
    QStringList windows;
};

TEST_F(StartUpTest, ErrorLogAbove50000BytesIsDeletedAtStart) {
    const QString log = tree.programFolder() + QStringLiteral("/Error.log");
    // Each pair is a log size and whether the file should survive: 50000 bytes stays, 50001 is
    // deleted.
    const std::pair<int, bool> cases[] = {{50000, true}, {50001, false}};
    for (const auto& [size, kept] : cases) {
        tree.writeFile(log, QByteArray(size, 'x'));
        modStartUp::TrimErrorLog();
        EXPECT_EQ(QFile::exists(log), kept) << size;
    }
    // The start record then begins a new file.
    modCommon::WriteLog(modStartUp::StartRecord(QStringLiteral("/data")));
    // The 50001-byte file was deleted, so the start record is now the first text in a new log.
    EXPECT_TRUE(tree.errorLog().startsWith("\r\nVeltrosa - Version: "));
}

TEST_F(StartUpTest, StartRecordGivesVersionTimeAndPath) {
    // A fixed clock makes the time in the record predictable.
    vb::setClock([] { return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)); });
    const QString record = modStartUp::StartRecord(QStringLiteral("/home/u/work"));
    // The fixed clock is cleared right after the call so no later code sees it.
    vb::setClock({});
    // The revision is padded to two digits, so a revision of 7 shows as 07.
    const QString version = QStringLiteral("%1.%2.%3")
                                .arg(modGlobals::VersionMajor())
                                .arg(modGlobals::VersionMinor())
                                .arg(modGlobals::VersionRevision(), 2, 10, QLatin1Char('0'));
    // 14:07:09 on 5 March shows as month/day/year with a 12-hour time: 3/5/2024 2:07:09 PM.
    EXPECT_EQ(record,
              QStringLiteral("\r\nVeltrosa - Version: ") + version +
                  QStringLiteral("\r\n Time: 3/5/2024 2:07:09 PM\r\n------------------------------------"
                                 "\r\nPath: /home/u/work"));
}

// Only a custom engine file is written, with one market holding one engine, and no engine data
// file.
TEST_F(StartUpRunTest, CustomEnginesAloneStartWithoutAskingForTheEngineDataFile) {
    tree.writeFile(tree.workingFolder() + QStringLiteral("/Engines.dat"),
                   "[Markets]\r\n1=Mine\r\n[Mine]\r\n1=Local\r\n"
                   "[Local]\r\nEngineURL=http://127.0.0.1:9\r\nQueryKeyword1=/?q=\r\n");
    modStartUp::Main();
    ASSERT_TRUE(frmMain::instance());
    EXPECT_TRUE(frmMain::instance()->isVisible());
    EXPECT_EQ(windows, QStringList());
    EXPECT_EQ(tree.fakeUi.messages(), QStringList());
    ASSERT_TRUE(g_oEngine);
    EXPECT_EQ(g_oEngine->GetEngineIndex(QStringLiteral("Local")), 1);
    const QByteArray log = tree.errorLog();
    // The missing data file is logged once, not once per load.
    EXPECT_EQ(log.count("vlteng4.dat is missing; only the custom engines are loaded"), 1)
        << log.toStdString();
    // The settings know the custom engine's weight.
    EXPECT_TRUE(g_oPreference->EngineWeight().Contains(QStringLiteral("Local")));
}

// With neither a custom file nor a data file, the start shows a box and opens the update window,
// which the timer rejects, then shows a second box.
TEST_F(StartUpRunTest, WithNoEngineAtAllTheStartStillAsksForTheEngineDataFile) {
    modStartUp::Main();
    ASSERT_TRUE(frmMain::instance());
    EXPECT_EQ(windows, QStringList{QStringLiteral("Engine Data Update after 1 boxes")});
    const QStringList boxes = tree.fakeUi.messages();
    ASSERT_EQ(boxes.size(), 2) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Engine data file is not found.")));
    EXPECT_TRUE(boxes[1].startsWith(QStringLiteral("Engine data file is corrupted or missing")));
    EXPECT_EQ(g_oEngine->GetEngineCount(), 0);
}

TEST_F(StartUpRunTest, LeftOverTemporariesOfTheProgramsFilesGoAtStart) {
    const auto lastChanged = [](const QString& path, int secondsAgo) {
        const qint64 when = QDateTime::currentSecsSinceEpoch() - secondsAgo;
        // Access and modification times are both set back; AT_SYMLINK_NOFOLLOW dates the link
        // itself, so ageing the link later does not change notes.txt.
        const timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
    };
    const QString hive = QFileInfo(RegistryStore::filePath(RegistryRoot::CurrentUser)).path();
    const QString work = tree.workingFolder();
    const QString news = work + QStringLiteral("/News/");
    const QString reports = work + QStringLiteral("/Optimizer/");
    // Builds a hidden temporary name, e.g. ("/w/News/", "N7.html", "abcdef") gives
    // "/w/News/.N7.html.vt-tmp-abcdef".
    const auto temporaryOf = [](const QString& folder, const QString& name, const char* letters) {
        return folder + QLatin1Char('.') + name + QStringLiteral(".vt-tmp-") + QLatin1String(letters);
    };
    // News item pages and optimizer reports are named by what they hold: the names their writes give.
    const QStringList leftOver{
        hive + QStringLiteral("/.HKCU.reg.vt-tmp-k1LL3d"),
        work + QStringLiteral("/.project.dat.vt-tmp-Ab12Cd"),
        temporaryOf(news, QFileInfo(clsNewsProcess::ContentFile(QStringLiteral("N1042"))).fileName(),
                    "q7W3e9"),
        temporaryOf(news, QStringLiteral("s_x-9.html"), "Ab12Cd"),
        temporaryOf(
            reports,
            OptimizerReport::ReportFileName(QStringLiteral("http://www.example.com/news.asp?id=7"), false),
            "r2D2c3"),
        temporaryOf(reports, OptimizerReport::ReportFileName(QStringLiteral("/home/u/My Page.htm"), true),
                    "ZZ9zz9"),
        temporaryOf(reports, OptimizerReport::ReportFileName(QString(), true), "opt000"),
        temporaryOf(reports,
                    OptimizerReport::ReportFileName(
                        QStringLiteral("http://example.com/") + QString(300, u'a'), false),
                    "l0ng00")};
    // Files that must survive: fresh temporaries, other suffixes, names the program would not
    // give, seven-letter tails, and temporaries outside the News and Optimizer folders or in their
    // subfolders.
    const QStringList kept{
        work + QStringLiteral("/.project.dat.vt-tmp-n0wN0w"), work + QStringLiteral("/project.dat.old"),
        hive + QStringLiteral("/HKCU.reg.backup"),
        // Written just now, by another running copy.
        temporaryOf(news, QStringLiteral("N7.html"), "n0wN0w"),
        // The user's files, and names the program never gives a page or report there.
        news + QStringLiteral("N7.html"), news + QStringLiteral("notes.txt"),
        temporaryOf(news, QStringLiteral("notes.txt"), "abcdef"),
        temporaryOf(news, QStringLiteral("X7.html"), "abcdef"),
        temporaryOf(news, QStringLiteral("N7.htm"), "abcdef"),
        temporaryOf(news, QStringLiteral("N7.html"), "abcdefg"),
        temporaryOf(reports, QStringLiteral("my report.html"), "abcdef"),
        temporaryOf(reports, QStringLiteral("report.html.bak"), "abcdef"),
        temporaryOf(reports, QString(196, u'a') + QStringLiteral(".html"), "abcdef"),
        // Other folders and subfolders are not swept.
        temporaryOf(work + QLatin1Char('/'), QStringLiteral("N7.html"), "abcdef"),
        temporaryOf(work + QStringLiteral("/Results/"), QStringLiteral("N7.html"), "abcdef"),
        temporaryOf(news + QStringLiteral("old/"), QStringLiteral("N7.html"), "abcdef"),
        temporaryOf(reports + QStringLiteral("old/"), QStringLiteral("a_.html"), "abcdef")};
    // Every file is aged one hour except those with the n0wN0w tail, which stay at the current
    // time as if just written.
    for (const QString& path : leftOver + kept) {
        tree.writeFile(path, "x");
        lastChanged(path, path.contains(QStringLiteral("n0wN0w")) ? 0 : 3600);
    }
    // Only plain files go: a link with a temporary's name stays, and so does what it names.
    const QString link = temporaryOf(news, QStringLiteral("N8.html"), "link00");
    // A link named like a temporary and aged like one; it and its target must both stay.
    ASSERT_TRUE(QFile::link(news + QStringLiteral("notes.txt"), link));
    lastChanged(link, 3600);
    // A folder with a temporary's name must not be removed either.
    const QString folder = temporaryOf(reports, QStringLiteral("b_.html"), "fold00");
    ASSERT_TRUE(QDir().mkpath(folder));
    lastChanged(folder, 3600);

    modStartUp::Main();
    ASSERT_TRUE(frmMain::instance());
    for (const QString& path : leftOver)
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
    for (const QString& path : kept)
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // The removal entry is cut at its line end and split on ", "; sorting both sides means the
    // test checks that each removed file is logged once and nothing else, in any order.
    const QString log = QString::fromUtf8(tree.errorLog());
    const QString entry = QStringLiteral("modStartUp_Main: left-over files removed: ");
    const qsizetype at = log.indexOf(entry);
    ASSERT_GE(at, 0) << log.toStdString();
    QStringList logged =
        log.mid(at + entry.size()).section(QStringLiteral("\r\n"), 0, 0).split(QStringLiteral(", "));
    logged.sort();
    QStringList expected = leftOver;
    expected.sort();
    EXPECT_EQ(logged, expected);
}

// The real boxes of a start whose project has no ranking database and no template to make one
// from: the first shows while the splash is up, which closes on its timer meanwhile and is deleted.
// The box waits for its answer, and the start goes on once it is given.
TEST_F(StartUpRunTest, ABoxShownWhileTheSplashIsUpWaitsPastItsClosing) {
    // With the timer stopped, the boxes below are answered only by the person handler.
    closer.stop(); // the boxes are answered below, as a person would
    tree.writeFile(tree.workingFolder() + QStringLiteral("/Engines.dat"),
                   "[Markets]\r\n1=Mine\r\n[Mine]\r\n1=Local\r\n"
                   "[Local]\r\nEngineURL=http://127.0.0.1:9\r\nQueryKeyword1=/?q=\r\n");
    // Saved with the template at hand, which then goes, with the database made from it.
    const QString databaseTemplate = tree.programFolder() + QStringLiteral("/Ranking.vdb");
    ASSERT_TRUE(QFile::copy(QStringLiteral(VT_PROGRAM_DIR "/Ranking.vdb"), databaseTemplate));
    // Set before saving so the project is written under the test's working folder.
    g_sWorkingFolder = tree.workingFolder();
    clsProject project;
    project.setID(QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
    project.setName(QStringLiteral("Shoes"));
    ASSERT_TRUE(project.SaveSettings());
    ASSERT_TRUE(QFile::remove(databaseTemplate));
    ASSERT_TRUE(QFile::remove(project.GetPath() + QStringLiteral("/Ranking.vdb")));
    // Points the start at the saved project by name and ID.
    tree.writeFile(tree.workingFolder() + QStringLiteral("/project.dat"),
                   "Shoes#|#0123456789ABCDEF0123456789ABCDEF\r\n");

    QStringList boxes;
    bool splashUpAtFirstBox = false;
    bool waitedPastSplash = false;
    // Message boxes get their OK button clicked; any other dialog is rejected.
    const auto answer = [](QDialog& box) {
        if (auto* message = qobject_cast<QMessageBox*>(&box))
            message->button(QMessageBox::Ok)->click();
        else
            box.reject();
    };
    // Runs for each dialog shown: records its text or title, and for the first notes whether the
    // splash was still up.
    const ShownDialogs person([&](QDialog& box) {
        const auto* message = qobject_cast<QMessageBox*>(&box);
        boxes.append(message ? message->text() : box.windowTitle());
        frmSplash* splash = frmSplash::current();
        if (boxes.size() == 1)
            splashUpAtFirstBox = splash != nullptr;
        // Without a splash the box is answered at once.
        if (!splash) {
            answer(box);
            return;
        }
        // The box is the receiver, so if it goes first the handler is dropped.
        QObject::connect(
            splash, &QObject::destroyed, &box,
            [&, shown = &box] {
                // Answers only if the box is still showing after the splash is gone, which is what
                // the test is about.
                waitedPastSplash = shown->isVisible();
                if (waitedPastSplash)
                    answer(*shown);
            },
            Qt::QueuedConnection);
        // A zero interval makes the splash's timer fire on the next pass, closing and deleting it
        // while the box waits.
        splash->Timer1()->start(0); // its time is up
    });
    // Real services, so real modal boxes appear; the guard puts the fake back even when an
    // assertion leaves the test early.
    UiServicesQt real;
    setUi(&real);
    const auto fakeAgain = qScopeGuard([&] { setUi(&tree.fakeUi); });
    modStartUp::Main();

    ASSERT_TRUE(frmMain::instance());
    EXPECT_TRUE(frmMain::instance()->isVisible());
    // The splash is gone once the start is done.
    EXPECT_EQ(frmSplash::current(), nullptr);
    EXPECT_TRUE(splashUpAtFirstBox);
    EXPECT_TRUE(waitedPastSplash);
    ASSERT_EQ(boxes.size(), 2) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("The file Ranking.vdb is missing.")));
    EXPECT_TRUE(
        boxes[1].startsWith(QStringLiteral("The ranking database of the project 'Shoes' cannot be opened")));
    EXPECT_TRUE(tree.errorLog().contains("frmMain_Load successfully"));
}

// The logo shows when the maker's name appears in any case anywhere in the dealer name; a spaced
// spelling or an empty name does not count.
TEST(SplashTest, MakerLogoShowsExactlyForOrlenwoodDealers) {
    const std::pair<const char*, bool> cases[] = {{"Orlenwood Software", true}, {"the orlenwood shop", true},
                                                  {"ORLENWOOD", true},          {"Orlen wood", false},
                                                  {"Acme Search", false},       {"", false}};
    for (const auto& [name, shown] : cases)
        EXPECT_EQ(frmSplash::showsMakerLogo(QString::fromLatin1(name)), shown) << name;
}

// Four comma-separated numbers are needed; negative corners become 0 and exponent form is read as
// a number.
TEST(MainFormPosTest, ParsesFourNumbersAndRaisesNegativeCorners) {
    const std::tuple<const char*, bool, QRect> cases[] = {
        {"1200,930,11520,9180", true, QRect(1200, 930, 11520, 9180)},
        {"-60,-60,15480,11220", true, QRect(0, 0, 15480, 11220)},
        {"1.2E+03,930,11520,9180", true, QRect(1200, 930, 11520, 9180)},
        {"", false, {}},
        {"1,2,3", false, {}},
        {"1,2,3,4,5", false, {}},
        {"a,2,3,4", false, {}},
    };
    for (const auto& [text, valid, rect] : cases) {
        QString error;
        const auto parsed = mainformpos::parse(QString::fromLatin1(text), &error);
        ASSERT_EQ(parsed.has_value(), valid) << text;
        if (valid)
            EXPECT_EQ(*parsed, rect) << text;
        else if (*text)
            EXPECT_FALSE(error.isEmpty()) << text;
    }
    // Formatting gives back the same comma list the parser reads.
    EXPECT_EQ(mainformpos::format(QRect(1200, 930, 11520, 9180)), QStringLiteral("1200,930,11520,9180"));
}

// A window that would run off the screen is moved so its right and bottom edges meet the screen's:
// 1280-600 = 680, 1000-400 = 600.
TEST(MainFormPosTest, KeepsTheWindowOnTheAvailableScreen) {
    const QRect screen(0, 0, 1280, 1000);
    const std::pair<QRect, QRect> cases[] = {
        {QRect(100, 80, 600, 400), QRect(100, 80, 600, 400)},     // fits: unchanged
        {QRect(3000, 2000, 600, 400), QRect(680, 600, 600, 400)}, // saved on a monitor now gone
        {QRect(0, 0, 1032, 748), QRect(0, 0, 1032, 748)},
        {QRect(50, 50, 2000, 1500), QRect(0, 0, 1280, 1000)}, // larger than the screen
    };
    for (const auto& [window, expected] : cases)
        EXPECT_EQ(mainformpos::clampToScreen(window, screen), expected);

    // With room for a frame of 8 at the sides and bottom and 40 at the top.
    const QMargins frame(8, 40, 8, 8);
    const std::pair<QRect, QRect> framed[] = {
        {QRect(100, 80, 600, 400), QRect(100, 80, 600, 400)},
        {QRect(0, 0, 1280, 1000), QRect(0, 0, 1264, 952)},        // the whole screen
        {QRect(3000, 2000, 600, 400), QRect(664, 552, 600, 400)}, // the frame ends at the screen's edge
        {QRect(50, 50, 2000, 1500), QRect(0, 0, 1264, 952)},
    };
    for (const auto& [window, expected] : framed) {
        const QRect fitted = mainformpos::clampToScreen(window, screen, frame);
        EXPECT_EQ(fitted, expected);
        // The window plus its frame, placed from its top-left, must lie inside the screen.
        EXPECT_TRUE(screen.contains(QRect(fitted.topLeft(), fitted.size().grownBy(frame))));
    }
}

// The expected sizes come to 80% of the width and 85% of the height, centred: 1600x1000 gives
// 1280x850 at (160, 75).
TEST(MainFormPosTest, AFirstStartTakesAGoodShareOfTheScreen) {
    const QSize design(760, 610);
    // On an 800x600 screen 80% is narrower than the 760 design width, so the design width is used,
    // and the 610 design height is cut to the 600 screen height.
    const std::tuple<QRect, QRect> cases[] = {
        {QRect(0, 0, 1600, 1000), QRect(160, 75, 1280, 850)},
        {QRect(0, 30, 1920, 1050), QRect(192, 109, 1536, 892)},
        {QRect(0, 0, 800, 600), QRect(20, 0, 760, 600)}, // small: the design width, the whole height
    };
    for (const auto& [screen, expected] : cases)
        EXPECT_EQ(mainformpos::firstStartGeometry(design, screen), expected);
}

// Unknown activations map to 0, and CallEvent raises no OnIcon signal for them.
TEST(TrayIconTest, ActivationsBecomeTheProgramsMessageCodes) {
    EXPECT_EQ(TrayIcon::messageFor(QSystemTrayIcon::Trigger), 2);
    EXPECT_EQ(TrayIcon::messageFor(QSystemTrayIcon::DoubleClick), 3);
    EXPECT_EQ(TrayIcon::messageFor(QSystemTrayIcon::Context), 5);
    EXPECT_EQ(TrayIcon::messageFor(QSystemTrayIcon::Unknown), 0);

    TrayIcon icon;
    std::vector<int> raised;
    QObject::connect(&icon, &TrayIcon::OnIcon, [&](int msg) { raised.push_back(msg); });
    icon.CallEvent(QSystemTrayIcon::DoubleClick);
    icon.CallEvent(QSystemTrayIcon::Unknown);
    EXPECT_EQ(raised, std::vector<int>{3});

    // A 70-character tooltip is cut to 63 characters.
    icon.setToolTipText(QString(70, QLatin1Char('x')));
    EXPECT_EQ(icon.ToolTipText().size(), 63);
}

} // namespace
