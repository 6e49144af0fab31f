#include "lookupwindows/EngineWindows.h"

#include "lookup/EngineLoadWindows.h"
#include "lookupwindows/frmEngineBuilder.h"
#include "lookupwindows/frmUpdateEngines.h"
#include "projects/WindowHooks.h"

#include <QApplication>
#include <QWidget>

namespace {

void showEngineDataUpdate(QWidget* parent) {
    frmUpdateEngines window(parent);
    window.exec();
}

void showEngineBuilder(QWidget* parent) {
    frmEngineBuilder window(parent);
    window.exec();
}

// What the engine table needs while it loads: the splash window (the main window's "frmSplash",
// found by name) closed before a message, and the update window.
class EngineTableWindows : public EngineLoadWindows {
public:
    void CloseSplash() override {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->objectName() == QLatin1String("frmSplash") && window->isVisible())
                window->close();
    }
    void ShowEngineDataUpdate() override { showEngineDataUpdate(nullptr); }
};

} // namespace

void installEngineWindows() {
    WindowHooks& hooks = windowHooks();
    hooks.ShowEngineDataUpdate = showEngineDataUpdate;
    hooks.ShowEngineBuilder = showEngineBuilder;
    static EngineTableWindows tableWindows;
    if (!engineLoadWindows())
        setEngineLoadWindows(&tableWindows);
}
