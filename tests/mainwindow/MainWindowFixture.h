#pragma once

#include "core/QStringPrinter.h" // tests/core
#include "core/RegistryAPI.h"
#include "core/clsPreference.h"
#include "core/clsRegister.h"
#include "core/modGlobals.h"
#include "corewindows/modCommonUi.h"
#include "lookup/clsEngine.h"
#include "mainwindow/PreferenceDialog.h"
#include "mainwindow/frmMain.h"
#include "platform/storage/Paths.h"
#include "projects/WindowHooks.h"
#include "projects/clsMain.h"
#include "projects/clsProject.h"
#include "support/TempTree.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTimer>
#include <gtest/gtest.h>

// Reaches state that no control sets (a running lookup), for the command-state tests.
struct frmMainTestAccess {
    static void setLookingUp(frmMain& window, bool lookingUp) { window.m_bLookingUp = lookingUp; }
    static void schedulerTick(frmMain& window) { window.tmrScheduler_Timer(); }
    // Fires tmrKeptDates as its interval would; false, with nothing done, while it is not running.
    static bool keptDatesTick(frmMain& window) {
        auto* timer = window.findChild<QTimer*>(QStringLiteral("tmrKeptDates"));
        return timer && timer->isActive() &&
               QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
    }
    static void showAutoRunState(frmMain& window) { window.ShowAutoRunState(); }
    static void populateLastResult(frmMain& window) { window.PopulateLastResult(); }
    static void lastResultDoubleClick(frmMain& window) { window.lvwRanking_DblClick(); }
};

// The engine table of the tests: one market, three engines, in this order.
inline const QByteArray kMainWindowEngineData =
    "[Markets]\r\n1=US/Global\r\n[US/Global]\r\n1=Google\r\n2=Yahoo\r\n3=MSN\r\n"
    "[Google]\r\nEngineURL=http://www.google.test\r\n[Yahoo]\r\nEngineURL=http://www.yahoo.test\r\n"
    "[MSN]\r\nEngineURL=http://www.msn.test\r\n";

// Settings, dealer profile and engines in the test's own tree; projects are added with addProject;
// loadWindow makes the real main window the way start-up does (clsMain::New, then Display).
class MainWindowTest : public TempTreeTest {
protected:
    void SetUp() override {
        // The ranking-database template that new projects copy.
        QFile::copy(QStringLiteral(VT_PROGRAM_DIR "/Ranking.vdb"),
                    tree.programFolder() + QStringLiteral("/Ranking.vdb"));
        modGlobals::BuildStartupPaths();
        g_sWorkingFolder = tree.workingFolder();
        paths::setWorkingFolder(g_sWorkingFolder);
        tree.writeFile(g_sEngineDataFile, kMainWindowEngineData);
        auto table = std::make_unique<clsEngine>();
        ASSERT_TRUE(table->loadEngineData(g_sEngineDataFile, g_sWorkingFolder));
        g_oEngine = std::move(table);
        g_oRegister = std::make_unique<clsRegister>();
        g_oRegister->GetSettings();
        g_oPreference = std::make_unique<clsPreference>();
        g_oPreference->setWorkingFolder(g_sWorkingFolder);
        // Lookups unpaced (nothing stored means the settings' 5 seconds between queries).
        RegistryAPI::CreateRegistryKey(RegistryRoot::CurrentUser, g_sRegPreference);
        RegistryAPI::SetRegistryString(RegistryRoot::CurrentUser, g_sRegPreference,
                                       QStringLiteral("TimeDelay"), QStringLiteral("0"));
    }

    void TearDown() override {
        modCommon::DeleteReleasedObjects(); // as once the program's event loop has ended
        window.reset();
        setMainWindowHost(nullptr);
        preferenceDialog() = {};
        windowHooks() = WindowHooks{};
        g_oEngine = nullptr;
        modGlobals::ReleaseGlobals();
        g_sWorkingFolder.clear();
    }

    // A saved project with engines, keywords (the last one not marked for optimisation) and sites.
    void addProject(const QString& name, const QString& id) {
        clsProject project;
        project.setID(id);
        project.setName(name);
        for (const QString& engine : {QStringLiteral("Google"), QStringLiteral("Yahoo")})
            project.Engines()->Add(engine, engine);
        const QStringList keywords{QStringLiteral("red shoes"), QStringLiteral("blue shoes"),
                                   QStringLiteral("old shoes")};
        for (const QString& text : keywords) {
            auto keyword = std::make_shared<clsKeyword>();
            keyword->setKeyword(text);
            keyword->setOptimize(text == keywords.last() ? 0 : 1);
            project.Keywords()->Add(keyword, text);
        }
        auto own = std::make_shared<clsURL>();
        own->setURL(QStringLiteral("www.own.com"));
        project.URLs()->Add(own, own->URL());
        ASSERT_TRUE(project.SaveSettings());
        QFile list(paths::join(g_sWorkingFolder, QStringLiteral("project.dat")));
        ASSERT_TRUE(list.open(QIODevice::Append));
        list.write((name + QStringLiteral("#|#") + id + QStringLiteral("\r\n")).toUtf8());
    }

    void loadWindow() {
        window = std::make_unique<frmMain>();
        window->setEndProcess([this] { ++processEnds; });
        setMainWindowHost(window.get());
        clsMain::New()->Display();
    }

    template <typename T = QWidget> T* control(const QString& name) const {
        return window->findChild<T*>(name);
    }
    QAction* action(const QString& name) const { return window->findChild<QAction*>(name); }
    QString log() const { return QString::fromUtf8(tree.errorLog()); }
    QStringList messages() const { return tree.fakeUi.messages(); }

    std::unique_ptr<frmMain> window;
    int processEnds = 0;
};
