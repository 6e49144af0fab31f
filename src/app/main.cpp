/*
 * Starts the desktop program: it builds the Qt application and its UI services, fills the window
 * hooks of the feature libraries, then runs start-up and chooses the exit code from how start-up
 * ended. The hooks must be set before modStartUp::Main, and modStartUp::End runs on every path
 * before main returns.
 */
#include "keywords/KeywordWindows.h"
#include "lookupwindows/EngineWindows.h"
#include "mail/MailWindows.h"
#include "mainwindow/PreferenceDialog.h"
#include "mainwindow/Resources.h"
#include "mainwindow/StartUp.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmPreference.h"
#include "news/NewsWindows.h"
#include "optimizer/OptimizerWindows.h"
#include "platform/widgets/UiServicesQt.h"
#include "projectdialogs/ProjectWindows.h"
#include "reports/ReportWindows.h"

#include <QApplication>
#include <memory>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // Installed before start-up so that message boxes raised during start-up have a UI to use.
    setStandardUi(std::make_unique<UiServicesQt>());
    QApplication::setApplicationName(QStringLiteral("Veltrosa V5"));
    QApplication::setOrganizationName(QStringLiteral("Orlenwood"));
    QApplication::setWindowIcon(programIcon());
    // The main window's unload ends the program; a window hidden to the tray keeps it running.
    QApplication::setQuitOnLastWindowClosed(false);

    // Libraries that build windows of their own fill their window hooks here, before start-up.
    installEngineWindows();
    installProjectWindows();
    installReportWindows();
    installKeywordWindows();
    installMailWindows();
    installNewsWindows();
    installOptimizerWindows();
    preferenceDialog() = [](QWidget* parent) { showPreferenceDialog(parent); };

    // Installed before Main so that an abnormal end during start-up is also handled.
    modStartUp::InstallTerminationHandlers();
    modStartUp::Main();
    // Abandoned start-up gives 0. A live main window runs the event loop. A main window that was
    // already unloaded gives 0. With no main window at all, the result stays 1.
    int result = 1;
    if (modStartUp::StartUpAbandoned())
        result = 0;
    else if (frmMain* window = frmMain::instance(); window && !window->isUnloaded())
        result = app.exec();
    else if (frmMain::instance())
        result = 0;
    modStartUp::End();
    return result;
}
