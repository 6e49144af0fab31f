#include "mainwindow/StartUp.h"

#include "core/clsPreference.h"
#include "core/clsRegister.h"
#include "core/modCommon.h"
#include "core/modGlobals.h"
#include "corewindows/modCommonUi.h"
#include "lookup/EngineDataFile.h"
#include "lookup/EngineLoadWindows.h"
#include "lookup/clsEngine.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmSplash.h"
#include "news/clsNewsProcess.h"
#include "optimizer/OptimizerHistory.h"
#include "optimizer/OptimizerReport.h"
#include "platform/storage/FileGroup.h"
#include "platform/storage/FileIO.h"
#include "platform/storage/Paths.h"
#include "platform/storage/RegistryStore.h"
#include "platform/ui/UiServices.h"
#include "platform/vb/VbDate.h"
#include "platform/vb/VbError.h"
#include "projects/WindowHooks.h"
#include "projects/clsMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <csignal>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace modStartUp {

namespace {

// The windows the engine table touches while it loads.
class StartUpEngineWindows : public EngineLoadWindows {
public:
    void CloseSplash() override { frmSplash::Unload(); }
    void ShowEngineDataUpdate() override { callWindowHook(windowHooks().ShowEngineDataUpdate, nullptr); }
};

StartUpEngineWindows g_engineWindows;
std::unique_ptr<frmMain> g_mainWindow;
bool g_inStartUp = false;
bool g_startUpAbandoned = false;

// Marks the run of Main, so a termination request knows that start-up is still going.
struct StartUpScope {
    StartUpScope() { g_inStartUp = true; }
    ~StartUpScope() { g_inStartUp = false; }
};

// A kill between an atomic write and its rename leaves the write's temporary beside the file.
// Project folders sweep theirs under their lock; the program's files outside them are swept here,
// with those of the news item pages and optimizer reports, which are named by what they hold.
void RemoveStrayTemporaries(const QString& workingFolder) {
    const auto now = std::chrono::system_clock::now();
    QStringList removed = fileio::removeStrayTemporariesOf(
        {RegistryStore::filePath(RegistryRoot::CurrentUser),
         RegistryStore::filePath(RegistryRoot::LocalMachine), g_sEngineDataFile,
         paths::join(workingFolder, QStringLiteral("project.dat")),
         paths::join(workingFolder, QLatin1String(EngineDataFile::kCustomEnginesFileName)),
         OptimizerHistory::FilePath(workingFolder), paths::join(workingFolder, QStringLiteral("temp.txt")),
         clsNewsProcess::StoreFile()},
        now);
    const std::pair<QString, bool (*)(const QString&)> namedFolders[] = {
        {clsNewsProcess::NewsFolder(), clsNewsProcess::IsContentFileName},
        {OptimizerReport::ReportFolder(workingFolder), OptimizerReport::IsReportFileName}};
    for (const auto& [folder, isWrittenName] : namedFolders)
        for (const QString& name : fileio::removeStrayTemporariesWhere(folder, isWrittenName, now))
            removed << paths::join(folder, name);
    if (!removed.isEmpty())
        modCommon::WriteLog(QStringLiteral("modStartUp_Main: left-over files removed: ") +
                            removed.join(QStringLiteral(", ")));
}

} // namespace

void TrimErrorLog() {
    try {
        const QString folder = paths::dataFolder();
        const QString path = paths::findCaseInsensitive(folder, QStringLiteral("Error.log"));
        const QFileInfo info(path);
        if (info.isFile() && info.size() > 50000) {
            modCommon::CloseLog();
            QFile::remove(path);
        }
    } catch (...) {
        // Errors of this step are ignored.
    }
}

QString StartRecord(const QString& workingFolder) {
    const QString crlf = QStringLiteral("\r\n");
    return crlf + modGlobals::AppTitle() + QStringLiteral(" - ") + QStringLiteral("Version: ") +
           QString::number(modGlobals::VersionMajor()) + QLatin1Char('.') +
           QString::number(modGlobals::VersionMinor()) + QLatin1Char('.') +
           QStringLiteral("%1").arg(modGlobals::VersionRevision(), 2, 10, QLatin1Char('0')) + crlf +
           QStringLiteral(" Time: ") + vb::GeneralDate(vb::Now()) + crlf +
           QStringLiteral("------------------------------------") + crlf + QStringLiteral("Path: ") +
           workingFolder;
}

bool StartUpAbandoned() {
    return g_startUpAbandoned;
}

void Main() {
    const StartUpScope scope;
    TrimErrorLog();
    try {
        modGlobals::BuildStartupPaths();

        g_oRegister = std::make_unique<clsRegister>();
        g_oRegister->GetSettings();

        // The engine data update window is offered once on a first start, before the engines load.
        // Until its window exists there is nothing to offer, so a first start goes on quietly.
        if (g_oRegister->FirstTime() && windowHooks().ShowEngineDataUpdate) {
            windowHooks().ShowEngineDataUpdate(nullptr);
            clsEngine::NoteEngineDataUpdateOffered();
        }
        if (g_startUpAbandoned)
            return;

        frmSplash::Show();

        if (!engineLoadWindows())
            setEngineLoadWindows(&g_engineWindows);
        g_oEngine = std::make_unique<clsEngine>();
        // Without the engine data file the user's own engines may still serve. They live in the
        // working folder, known only once the settings are read: the table loads (and tells what
        // is missing, when nothing is known at all) then.
        const bool engineDataFound = paths::fileExists(g_sEngineDataFile);
        if (engineDataFound)
            g_oEngine->loadEngineData();
        if (g_startUpAbandoned) {
            frmSplash::Unload();
            return;
        }

        g_oPreference = std::make_unique<clsPreference>();
        g_oPreference->GetSettings();

        g_sWorkingFolder = modCommon::GetWorkingFolder();
        if (g_sWorkingFolder.isEmpty()) {
            // Paths built from an empty folder would land in the current directory.
            g_sWorkingFolder = paths::defaultWorkingFolder();
            modCommon::WriteLog(
                QStringLiteral("modStartUp_Main: the working folder could not be had, using ") +
                g_sWorkingFolder);
        }
        paths::setWorkingFolder(g_sWorkingFolder);
        RemoveStrayTemporaries(g_sWorkingFolder);

        if (!engineDataFound ||
            paths::fileExists(paths::findCaseInsensitive(g_sWorkingFolder, QStringLiteral("Engines.dat"))))
            g_oEngine->loadEngineData();
        if (g_startUpAbandoned) {
            frmSplash::Unload();
            return;
        }

        modCommon::WriteLog(StartRecord(g_sWorkingFolder));

        ui().Yield();
        if (g_startUpAbandoned) {
            frmSplash::Unload();
            return;
        }
        ui().SetBusy(true);

        g_mainWindow = std::make_unique<frmMain>();
        setMainWindowHost(g_mainWindow.get());
        const MainPtr projectList = clsMain::New();
        projectList->Display();
    } catch (const std::exception& e) {
        frmSplash::Unload();
        ui().SetBusy(false);
        ui().MsgBox(QStringLiteral("An error has occured when the program started: ") + vb::describe(e) +
                        QStringLiteral("\r\nPlease re-install the program and try again."),
                    UiServices::vbCritical, modGlobals::AppTitle());
        modCommon::WriteLog(QStringLiteral("modStartUp_Main error:  ") + vb::describe(e));
        if (!g_mainWindow || !g_mainWindow->isVisible())
            QCoreApplication::exit(1);
    }
}

void End() {
    setMainWindowHost(nullptr);
    if (engineLoadWindows() == &g_engineWindows)
        setEngineLoadWindows(nullptr);
    // The event loop has ended: no code of the windows the unload kept can run any more.
    modCommon::DeleteReleasedObjects();
    g_mainWindow.reset();
}

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int) {
    // Seen by code that waits without running events (a project folder another copy holds).
    filegroup::requestEnd();
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
}

// Ends every open dialog and event loop of start-up; later loops return at once, so no dialog of
// the rest of start-up waits for an answer.
void abandonStartUp() {
    g_startUpAbandoned = true;
    QCoreApplication::exit(0);
}

void endThroughMainWindow() {
    if (g_inStartUp)
        abandonStartUp();
    else if (frmMain* window = frmMain::instance(); window && !window->isUnloaded())
        window->close();
    else
        QCoreApplication::exit(0);
}

// The unload at the end of the session, never for a start-up that was ended half-way.
void unloadMainWindow() {
    if (g_inStartUp || g_startUpAbandoned)
        return;
    if (frmMain* window = frmMain::instance(); window && !window->isUnloaded())
        window->Form_Unload();
}

void armSignalHandlers() {
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

} // namespace

void InstallTerminationHandlers() {
    if (g_signalPipe[0] >= 0) {
        // Armed again: a test in this process may have put the signals' earlier actions back.
        armSignalHandlers();
        return;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    auto* notifier =
        new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte;
        [[maybe_unused]] const auto read = ::read(g_signalPipe[0], &byte, 1);
        endThroughMainWindow();
    });
    armSignalHandlers();

    // The session manager ends the program: the same unload as the close box, no question asked.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QObject::connect(app, &QGuiApplication::commitDataRequest, app, [](QSessionManager&) {
            if (g_inStartUp)
                abandonStartUp();
            else
                unloadMainWindow();
        });
    }
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                     [] { unloadMainWindow(); });
}

} // namespace modStartUp
