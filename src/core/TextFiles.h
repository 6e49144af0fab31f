#pragma once

#include <QString>

// Shared by the text-file routines of clsFileController and modFileIO.
namespace textfiles {
// The runtime's description of why writing `path` failed.
QString describeWriteFailure(const QString& path);
// The runtime's description of why reading an existing `path` failed.
QString describeReadFailure(const QString& path);
// False when `ask` is set, the file exists and the user answers No to `question`.
bool mayReplace(const QString& path, bool ask, const QString& question);
// The whole file; "" when no regular file exists. A read error is shown ("Open File").
QString readText(const QString& path);
// As readText, with the busy cursor while an existing file is read.
QString openText(const QString& path);
// The text and CRLF, written atomically as UTF-8.
bool writeTextLine(const QString& path, const QString& text);
} // namespace textfiles
