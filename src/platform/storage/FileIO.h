#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

// Whole-file reads and atomic writes. A failed write never leaves a truncated file and is
// never reported as success.
namespace fileio {

// Writes through a temporary file and a rename, synced; false when any step failed. A link at
// `path` is written through; a read-only file or a folder in its place is not replaced.
bool writeFileAtomic(const QString& path, const QByteArray& bytes);
// The same with the permissions the file gets (private files: ReadOwner | WriteOwner).
bool writeFileAtomic(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions);
// The program's own text files are UTF-8.
bool writeTextFileAtomic(const QString& path, const QString& text);
// Makes the folder's entries (files created, renamed or removed in it) reach the disk: a rename is
// only durable once its folder is synced. True also where the file system cannot sync folders.
bool syncFolder(const QString& folder);

// The whole of a plain file; nullopt when it cannot be read or is no plain file (a FIFO, a device,
// a folder), which is never waited on.
std::optional<QByteArray> readFile(const QString& path);
// The bytes of `path` when it is a regular file itself (not a link, FIFO or device) of at most
// `maxBytes`; nullopt otherwise. Follows no link and never waits on a FIFO.
std::optional<QByteArray> readPlainFile(const QString& path, qint64 maxBytes);
// As writeFileAtomic, except that a link at `path` is replaced itself, never written through.
bool replaceFileAtomic(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions);
// The temporary of every atomic write is a hidden file beside its target, named with a tag no one
// gives a file of their own: "." + name + ".vt-tmp-" + six letters or digits. A kill may leave
// one behind.
bool isTemporaryOf(const QString& entry, const QString& name);
// The name of the file whose write `entry` is the temporary of; nullopt when it is none.
std::optional<QString> temporaryTarget(const QString& entry);
// How long a temporary must have been left unchanged before a sweep outside the folder locks takes
// it for left over: a write of another running copy renames its temporary long before.
inline constexpr std::chrono::seconds kStrayTemporaryAge{60};
// Removes the temporaries of `names` from `folder` that were last changed more than
// kStrayTemporaryAge before `now`: plain files only, never a link, and no subfolder is entered.
// Returns the names removed, sorted.
QStringList removeStrayTemporaries(const QString& folder, const QStringList& names,
                                   std::chrono::system_clock::time_point now);
// The same for the temporaries of every file name `isWrittenName` accepts: for folders of files
// named by what they hold.
QStringList removeStrayTemporariesWhere(const QString& folder,
                                        const std::function<bool(const QString&)>& isWrittenName,
                                        std::chrono::system_clock::time_point now);
// The same for the temporaries that writes to `files` leave: beside the file a link names, where
// writeFileAtomic puts them. Returns the paths removed.
QStringList removeStrayTemporariesOf(const QStringList& files, std::chrono::system_clock::time_point now);
// Tests stop a write when its temporary has its name and is not yet renamed.
void setBeforeRenameHook(std::function<void()> hook);
// What a temporary's name adds to its target's.
inline constexpr int kTemporaryNameExtraBytes = 15;
// Writes every byte to the open file `fd`; false when one did not reach it.
bool writeAll(int fd, const QByteArray& bytes);
// When this process started, on the clock of file times (ns since the epoch); 0 when unknown.
// A file last changed before it cannot be in the middle of a write of this process.
qint64 processStartTime();
// Bytes from outside: UTF-8 when valid, otherwise Windows-1252.
QString decodeOutsideText(const QByteArray& bytes);
bool isValidUtf8(const QByteArray& bytes);
// True when the bytes are UTF-8 text (all but an unfinished last character valid UTF-8, holding a
// multi-byte character) that ends inside a character: the text was cut. Read as Windows-1252, as
// invalid UTF-8 is, every other non-ASCII character of it would read wrong.
bool endsInsideUtf8Character(const QByteArray& bytes);
QString decodeWindows1252(const char* data, qsizetype size);
// Windows-1252 bytes of the text; nullopt when a character has no place in that code page.
std::optional<QByteArray> encodeWindows1252(const QString& text);
std::optional<QString> readTextFile(const QString& path);

} // namespace fileio
