#pragma once

class frmOptimizer;

// Fills the optimizer's slot of the window hooks (Tools menu) and its unload step.
void installOptimizerWindows();

// The open optimizer window, or nullptr.
frmOptimizer* optimizerWindow();
