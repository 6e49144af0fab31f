#pragma once

#include <QString>

// The program's folders and path rules. Paths are joined with "/"; Windows paths that reach us
// from older files go through fromWindowsPath().
namespace paths {

// Folder of the executable, without a trailing "/".
QString programFolder();
// The Windows folder: $XDG_DATA_HOME/Orlenwood/Veltrosa V5/ with a trailing "/", created when missing.
QString windowsFolder();
// $XDG_CONFIG_HOME/Orlenwood/Veltrosa V5 without a trailing "/", created when missing.
QString configFolder();

// The user's documents folder, the home folder when there is none; without a trailing "/".
QString documentsFolder();

// Tests point the folders at their own tree; an empty text restores the default.
void setProgramFolder(const QString& folder);

// Where the program keeps its own files (the error log, "Logs/"): the program folder when it can be
// written, else the per-user data folder ($XDG_DATA_HOME/Orlenwood/Veltrosa V5), without a
// trailing "/". Decided once per program folder.
QString dataFolder();

// The working folder when none is chosen: the per-user data folder, so that a rebuilt or removed
// program folder takes no projects with it; but where the program folder holds a project list
// already ("project.dat"), that of dataFolder() as before, so that no existing projects are hidden.
QString defaultWorkingFolder();

// True when a file can be created in `folder` now. Tried for real, so it also holds for root and
// for read-only mounts, where permission bits say nothing.
bool canCreateFilesIn(const QString& folder);

// The working folder the program uses now (files there may be opened with the desktop). Whoever
// resolves or changes it sets it; until then it is the program folder.
QString workingFolder();
void setWorkingFolder(const QString& folder);

// Joins with exactly one "/" between the parts; empty parts are skipped.
QString join(const QString& a, const QString& b);
QString join(const QString& a, const QString& b, const QString& c);
QString join(std::initializer_list<QString> parts);

// "C:\Data\Projects\x" -> "C:/Data/Projects/x"; "\Results\" -> "/Results/".
QString fromWindowsPath(const QString& path);

// The existing entry of `folder` whose name equals `name` without regard to case, as a full path;
// the plain join when none exists.
QString findCaseInsensitive(const QString& folder, const QString& name);

// One file or folder name from outside text: "/", "\", NUL and control characters become "_",
// "." and ".." and empty names are refused (""), the length is bounded.
QString sanitizeComponent(const QString& name, int maxLength = 120);

// The most a file name may take, in UTF-8 bytes.
inline constexpr int kNameMaxBytes = 255;
// What fitComponent leaves a name: room for what the name of a temporary file beside it adds
// (fileio::kTemporaryNameExtraBytes).
inline constexpr int kFittedNameMaxBytes = kNameMaxBytes - 15;
// One file name made of outside text (`stem`) and the program's own ending (`suffix`, such as a
// day and an extension), characters made safe as by sanitizeComponent. When the whole would take
// more than `maxBytes` (UTF-8), the stem is cut and ends in "~" and a hash of the whole stem, so
// the suffix stays whole and long stems that share their start still give different names.
// "" when the name is unusable or the suffix alone leaves no room.
QString fitComponent(const QString& stem, const QString& suffix, int maxBytes = kFittedNameMaxBytes);

// True when `path`, resolved, lies inside `folder` (or is the folder itself).
bool isInside(const QString& folder, const QString& path);

// A regular file exists (Linux has no hidden or system attribute: anything else counts as missing).
bool fileExists(const QString& path);
bool folderExists(const QString& path);

} // namespace paths
