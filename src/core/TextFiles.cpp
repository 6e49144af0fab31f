/*
 * Gives the file-saving and file-reading code the runtime's standard error texts for failed reads
 * and writes. It also asks before an existing file is replaced and reads whole files, showing a
 * box only when an existing file cannot be read. Writing replaces the file with a single
 * CRLF-ended UTF-8 line.
 */
#include "core/TextFiles.h"

#include "platform/storage/FileIO.h"
#include "platform/storage/Paths.h"
#include "platform/ui/UiServices.h"
#include "platform/vb/VbError.h"

#include <QDir>
#include <QFileInfo>

namespace textfiles {

QString describeWriteFailure(const QString& path) {
    const QFileInfo file(path);
    // Checked in order. A missing folder gives "path not found". An existing entry that is not a
    // regular file, or is not writable, gives "permission denied". Anything else gives the
    // path/file access error.
    if (!file.absoluteDir().exists())
        return vb::VbError::standardDescription(vb::ErrPathNotFound);
    if (file.exists() && (!file.isFile() || !file.isWritable()))
        return vb::VbError::standardDescription(vb::ErrPermissionDenied);
    return vb::VbError::standardDescription(vb::ErrPathAccess);
}

QString describeReadFailure(const QString& path) {
    // A readable file that still failed to read is reported as a device I/O error.
    return vb::VbError::standardDescription(QFileInfo(path).isReadable() ? vb::ErrDeviceIO
                                                                         : vb::ErrPermissionDenied);
}

bool mayReplace(const QString& path, bool ask, const QString& question) {
    // Without `ask`, or when the file is absent, there is no box and the answer is true.
    if (!ask || !QFileInfo::exists(path))
        return true;
    // Only a Yes replaces: a box the program's end closed has no answer.
    return ui().MsgBox(question, UiServices::vbYesNo + UiServices::vbQuestion, QStringLiteral("Save File")) ==
           UiServices::vbYes;
}

QString readText(const QString& path) {
    // An empty path or a missing file returns "" without any message; only a failed read of an
    // existing file shows one.
    if (path.isEmpty() || !paths::fileExists(path))
        return QString();
    const auto bytes = fileio::readFile(path);
    if (!bytes) {
        ui().MsgBox(describeReadFailure(path), UiServices::vbExclamation, QStringLiteral("Open File"));
        return QString();
    }
    return fileio::decodeOutsideText(*bytes);
}

QString openText(const QString& path) {
    if (path.isEmpty() || !paths::fileExists(path))
        return QString();
    BusyCursor busy;
    return readText(path);
}

bool writeTextLine(const QString& path, const QString& text) {
    // The whole file is replaced by this one line.
    return fileio::writeFileAtomic(path, (text + QStringLiteral("\r\n")).toUtf8());
}

} // namespace textfiles
