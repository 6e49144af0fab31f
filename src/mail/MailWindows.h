#pragma once

// Fills the window hooks of the mail windows (mail-server test, send report) and adds the closing
// of the mail-test log to the main window's unload. Called once by the program's entry.
void installMailWindows();
