/*
 * Thin layer over the text-file helpers and the UI services' file dialog. Reading only delegates.
 * Saving adds the replace question and reports a failed write both to the log and to the user. The
 * dialog function turns mode, filter text and folder into one dialog request.
 */
#include "core/modFileIO.h"

#include "core/TextFiles.h"
#include "core/modCommon.h"
#include "platform/storage/FileIO.h"
#include "platform/ui/UiServices.h"
#include "platform/vb/VbText.h"

namespace modFileIO {

QString ReadTextFile(const QString& path) {
    return textfiles::readText(path);
}

bool SaveTextFile(const QString& path, const QString& text, bool askBeforeReplace) {
    // An empty path fails at once, before any question is asked or any file touched.
    if (path.isEmpty())
        return false;
    // A declined replace question ends here with false and nothing written.
    if (!textfiles::mayReplace(path, askBeforeReplace,
                               QStringLiteral("The file ") + path +
                                   QStringLiteral(" already exists, do you want to replace it?")))
        return false;
    if (textfiles::writeTextLine(path, text))
        return true;
    // The failure description is built once and used in both the log entry and the message box, so
    // the two always agree.
    const QString description = textfiles::describeWriteFailure(path);
    modCommon::WriteLog(QStringLiteral("SaveTextFile_Error:") + description + QStringLiteral(", Path=") +
                        path);
    ui().MsgBox(description + QStringLiteral("\r\nPath: ") + path, UiServices::vbExclamation,
                QStringLiteral("Save File"));
    return false;
}

QString ShowFileDialog(int mode, const QString& filter, QWidget* owner, QString& initialFolder,
                       const QString& fileName, const QString& defaultExtension, int filterIndex,
                       const QString& title) {
    Q_UNUSED(owner) // dialogs are parented to the UI services' window
    if (mode != OpenMode && mode != SaveMode)
        return QString();
    // Open and save differ only in these three flags; any other mode has already returned "".
    UiServices::FileDialogRequest request;
    request.save = mode == SaveMode;
    request.mustExist = mode == OpenMode;
    request.confirmOverwrite = mode == SaveMode;
    // An empty title falls back to "Save File" or "Open File" by mode.
    request.title = !title.isEmpty() ? title
                    : request.save   ? QStringLiteral("Save File")
                                     : QStringLiteral("Open File");
    // Trailing separators are cut: "Text|*.txt||" becomes "Text|*.txt", so no empty label or
    // pattern reaches the dialog.
    QString filters = filter;
    while (filters.endsWith(QLatin1Char('|')))
        filters.chop(1);
    request.filter = filters;
    // Filter indexes start at 1; 0 or a negative index becomes 1.
    request.filterIndex = std::max(filterIndex, 1);
    // The adjusted folder is written back through the reference before the dialog opens, so the
    // caller keeps it even when the user cancels.
    initialFolder = fileDialogFolder(initialFolder);
    request.initialFolder = initialFolder;
    request.defaultFileName = fileName;
    request.defaultExtension = defaultExtension;
    return vb::Trim(ui().FileDialog(request));
}

} // namespace modFileIO
