#pragma once

class frmReport;

// Fills the report window's slot of the window hooks: one report window for the user, made on the
// first report command and shown again (prepared for the open project) on the next ones, and
// closed when the main window unloads.
void installReportWindows();

// The user's report window, or null while none is open (tests).
frmReport* userReportWindow();
