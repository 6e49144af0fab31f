#include "keywords/KeywordWindows.h"

#include "corewindows/modCommonUi.h"
#include "keywords/frmKeywordBuilder.h"
#include "projects/MainWindowHost.h"
#include "projects/WindowHooks.h"

#include <QPointer>

namespace {

// The main window keeps one builder beside itself for its open project.
QPointer<frmKeywordBuilder>& mainWindowBuilder() {
    static QPointer<frmKeywordBuilder> window;
    return window;
}

void showKeywordBuilder(QWidget* parent, const std::shared_ptr<clsProject>& project, bool modal,
                        std::function<void()> refreshCallingForm) {
    if (modal) {
        frmKeywordBuilder window(parent);
        window.setOpenedModal(true);
        window.setRefreshCallback(std::move(refreshCallingForm));
        window.setProject(project);
        window.Prepare();
        if (!programShuttingDown()) // the program may end under a box of the preparation
            window.exec();
        return;
    }
    QPointer<frmKeywordBuilder>& window = mainWindowBuilder();
    if (!window) {
        window = new frmKeywordBuilder(parent);
        window->setProject(project);
        window->Prepare();
    } else if (window->Project() != project) {
        window->setProject(project);
        window->Prepare();
    }
    if (programShuttingDown())
        return; // the program ended under a box of the preparation: the unload took the window
    window->setRefreshCallback(std::move(refreshCallingForm));
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

void installKeywordWindows() {
    WindowHooks& hooks = windowHooks();
    hooks.ShowKeywordBuilder = showKeywordBuilder;
    hooks.UnloadWindows.push_back([] {
        QPointer<frmKeywordBuilder>& window = mainWindowBuilder();
        modCommon::ReleaseWindow(window);
        window = nullptr;
    });
}
