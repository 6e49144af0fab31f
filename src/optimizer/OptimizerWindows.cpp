#include "optimizer/OptimizerWindows.h"

#include "corewindows/modCommonUi.h"
#include "optimizer/frmOptimizer.h"
#include "projects/WindowHooks.h"

#include <QPointer>

namespace {

QPointer<frmOptimizer>& theWindow() {
    static QPointer<frmOptimizer> window;
    return window;
}

void showOptimizer(QWidget* parent) {
    QPointer<frmOptimizer>& window = theWindow();
    if (!window || modCommon::WindowClosed(window))
        window = new frmOptimizer(parent); // one closed during its run goes once the run returns
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

frmOptimizer* optimizerWindow() {
    return theWindow().data();
}

void installOptimizerWindows() {
    WindowHooks& hooks = windowHooks();
    hooks.ShowOptimizer = showOptimizer;
    hooks.UnloadWindows.push_back([] {
        QPointer<frmOptimizer>& window = theWindow();
        modCommon::ReleaseWindow(window); // its close unloads it; a run of its own may be under way
        window = nullptr;
    });
}
