#pragma once

// Fills the window hooks of the project dialogs (the project editor for new and
// open projects).
void installProjectWindows();
