#pragma once

// Fills the window hooks of the engine data update window and the engine builder, and installs
// the windows the engine table shows while it loads (when none are installed yet).
void installEngineWindows();
