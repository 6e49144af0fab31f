#pragma once

#include <QString>

// The program's common routines: error log, folders, text, URL, e-mail and collection helpers.
namespace modCommon {

// --- Error log and program folders ---------------------------------------------------------

// Appends the text and CRLF to "Error.log" in the program folder. Never fails towards the caller.
void WriteLog(const QString& text);
// Closes the log (tests, and the program folder changing under a test).
void CloseLog();
// The Windows folder with a trailing "/"; "" when it cannot be had.
QString GetWindowsFolder();
// The text up to its first NUL.
QString TrimNull(const QString& text);
// The working folder from the settings, without a trailing "/", created when missing; "" on failure.
QString GetWorkingFolder();

} // namespace modCommon
