#include "reports/ReportWindows.h"

#include "corewindows/modCommonUi.h"
#include "projects/WindowHooks.h"
#include "reports/frmReport.h"

#include <QPointer>

namespace {

QPointer<frmReport>& reportWindow() {
    static QPointer<frmReport> window;
    return window;
}

} // namespace

frmReport* userReportWindow() {
    return reportWindow().data();
}

void installReportWindows() {
    WindowHooks& hooks = windowHooks();
    hooks.ShowReportWindow = [](QWidget* parent, const std::shared_ptr<clsProject>& project,
                                const std::shared_ptr<clsVista>& vista) {
        QPointer<frmReport>& window = reportWindow();
        if (window && window->Generating()) {
            window->raise(); // a build is running: it keeps its project until it ends
            return;
        }
        if (!window || modCommon::WindowClosed(window)) {
            // A window the user closed while its code was still running goes once that code
            // returns: a new one takes its place.
            window = new frmReport(parent);
            window->setAttribute(Qt::WA_DeleteOnClose);
        }
        window->setProject(project);
        window->setVista(vista);
        window->show();
        window->Prepare();
        if (!window || modCommon::WindowClosed(window))
            return; // the program ended, or the user closed the window, while its first report was shown
        window->raise();
        window->activateWindow();
    };
    hooks.UnloadWindows.push_back([] {
        QPointer<frmReport>& window = reportWindow();
        modCommon::ReleaseWindow(window); // a build or a wait of its own may be under way
        window = nullptr;
    });
}
