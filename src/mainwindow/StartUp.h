#pragma once

#include <QString>

// The process start (the program's modStartUp.Main). It lives with the main window because it
// reaches every layer: settings, engines, the project list and the windows.
namespace modStartUp {

// Runs the start-up sequence and returns once the main window is loaded (or start-up failed and
// said so). From then on the program lives in the main window's event loop.
void Main();

// Deletes the error log when it is longer than 50000 bytes (a file of exactly 50000 stays).
void TrimErrorLog();

// The start record of the error log (without the final line break WriteLog adds).
QString StartRecord(const QString& workingFolder);

// Releases the main window after the event loop has ended (before the application object goes).
void End();

// SIGTERM, SIGINT and the end of the desktop session end the program as the close box does. One
// that arrives while Main still runs ends start-up where it stands: open dialogs close unanswered
// and nothing more is done or written.
void InstallTerminationHandlers();

// True once start-up was ended that way; Main and the main window's load stop at their next step.
bool StartUpAbandoned();

} // namespace modStartUp
