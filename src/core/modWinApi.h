#pragma once

#include <QString>
#include <QUuid>
#include <cstdint>

// Shell, dialog, GUID and INI routines.
namespace modWinApi {

// Opens a web address or document with the desktop. Only http, https and mailto addresses and
// local files with a known extension inside the program or working folder are opened; never a
// shell. `showCommand` is accepted for the callers' sake (the desktop decides how to show).
bool ShellOpen(const QString& target, int32_t showCommand = 1);

// The program's help document, installed in the program folder.
inline constexpr char kHelpDocumentName[] = "veltrosa-help.html";
QString HelpDocumentPath();
// ShellOpen for the commands that open a document or page for the user: when the desktop cannot
// open it, a box titled `title` says so and names the file or address, so the user can open it
// by hand. True when the desktop took it.
bool OpenForUser(const QString& target, const QString& title);
// A file the user has just named in a save dialog, opened with the desktop's program for its type
// wherever it lies (a .csv too); when the desktop cannot open it, a box titled `title` names it.
bool OpenChosenFile(const QString& path, const QString& title);
// A help file (the help document, or a manual when `manual`) for the user: a missing file is
// reported with its path and the advice to reinstall; otherwise as OpenForUser.
bool OpenHelpFile(const QString& path, const QString& title, bool manual = false);

// A new GUID as 32 upper-case hexadecimal digits, its bytes in the platform's memory order.
QString CreateGUIDString();
// The same text for a given GUID (the first three fields little-endian).
QString GUIDBytesText(const QUuid& guid);

// The open (mode 0) or save (mode 1) dialog; the chosen path, or "" when cancelled. An empty
// `initialFolder`, or one in the program folder, becomes the user's documents folder
// (fileDialogFolder), also in the caller's variable. `filter` is written
// "description|pattern|description|pattern"; `filterIndex` (1-based) receives the filter used. A name
// typed without an ending is saved with the chosen filter's (UiServices::FileDialogRequest::savedPath).
QString ShowFileDialog2(int16_t mode, const QString& filter, int32_t ownerWindow, QString& initialFolder,
                        const QString& defaultFileName, const QString& defaultExtension,
                        int16_t* filterIndex = nullptr, const QString& title = QString());

// The folder picker; the chosen folder, or "" when cancelled.
QString BrowseForFolder(int32_t ownerWindow, const QString& title);

// The key's whole value, or "" when the file, section or key is missing.
QString ReadINI(const QString& fileName, const QString& section, const QString& key);
// Writes the key, creating the file and section as needed; "1" on success, "0" on failure
// (also when a name or the value holds CR, LF or NUL: nothing is written then).
QString WriteINI(const QString& fileName, const QString& section, const QString& key, const QString& value);

} // namespace modWinApi
