#pragma once

// Fills the keyword builder's slot of the window hooks (and its unload step).
void installKeywordWindows();
