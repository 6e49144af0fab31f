#pragma once

// The windows the engine table touches while it loads, provided by the windows layer: the splash
// window is closed before either message, and the engine data update window is shown modally when
// the engine data file is missing. Nothing is shown while none is installed.
class EngineLoadWindows {
public:
    virtual ~EngineLoadWindows() = default;
    // Closes the splash window when it is shown.
    virtual void CloseSplash() = 0;
    // Shows the engine data update window modally and returns when it has closed.
    virtual void ShowEngineDataUpdate() = 0;
};

// The installed implementation, or nullptr.
EngineLoadWindows* engineLoadWindows();
// Installs an implementation (not owned); nullptr removes it.
void setEngineLoadWindows(EngineLoadWindows* windows);
