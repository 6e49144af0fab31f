#pragma once

#include <QString>

class QWidget;

// Text files and the file dialog of the keyword research windows.
namespace modFileIO {

// The whole file; "" when no regular file exists at the path. A read error is shown.
QString ReadTextFile(const QString& path);
// Writes the text and CRLF atomically; with `askBeforeReplace` an existing file is replaced only
// when the user answers Yes. True when the file was written.
bool SaveTextFile(const QString& path, const QString& text, bool askBeforeReplace = false);

enum FileDialogMode : int { OpenMode = 0, SaveMode = 1 };
// The open (mode 0) or save (mode 1) dialog. `filter` holds "|"-separated pairs of label and
// pattern (a trailing "|" is allowed); an empty `initialFolder`, or one in the program folder,
// becomes the user's documents folder (fileDialogFolder) and is handed back. The chosen path,
// trimmed, or "" when cancelled or for any other mode; a name typed without an ending in the save
// dialog has the chosen filter's (UiServices::FileDialogRequest::savedPath).
QString ShowFileDialog(int mode, const QString& filter, QWidget* owner, QString& initialFolder,
                       const QString& fileName, const QString& defaultExtension, int filterIndex = 1,
                       const QString& title = QString());

} // namespace modFileIO
