/*
 * Opens documents, web addresses and help files through the UI services, shows file and folder
 * dialogs, builds GUID text, and reads and writes INI values. Opening goes through openTarget. It
 * applies the current working folder, marks the UI busy around the attempt, and only hands over
 * targets that openableTarget accepts. The user-facing variants add a message when the desktop
 * refuses. Several returned texts are cut at a NUL character.
 */
#include "core/modWinApi.h"

#include "core/modCommon.h"
#include "core/modGlobals.h"
#include "platform/storage/IniFile.h"
#include "platform/storage/Paths.h"
#include "platform/ui/UiServices.h"

namespace {

bool openTarget(const QString& target, OpenOrigin origin) {
    // The working folder may have changed since start-up (preferences).
    if (!g_sWorkingFolder.isEmpty())
        paths::setWorkingFolder(g_sWorkingFolder);
    ui().SetBusy(true);
    // Stays false when openableTarget gives nothing, so a rejected target never reaches the
    // desktop.
    bool accepted = false;
    if (const auto url = openableTarget(target, origin))
        accepted = ui().OpenUrl(url->isLocalFile() ? url->toLocalFile() : url->toString(), origin);
    // Busy is cleared after the attempt whatever it returned.
    ui().SetBusy(false);
    return accepted;
}

void tellNotOpened(const QString& target, const QString& advice, const QString& title) {
    ui().MsgBox(QStringLiteral("The desktop could not open '") + target + QStringLiteral("'. ") + advice,
                UiServices::vbInformation, title);
}

} // namespace

namespace modWinApi {

bool ShellOpen(const QString& target, int32_t showCommand) {
    return openTarget(target, OpenOrigin::Program);
}

QString HelpDocumentPath() {
    return paths::join(paths::programFolder(), QLatin1String(kHelpDocumentName));
}

bool OpenForUser(const QString& target, const QString& title) {
    // On failure the user is told and asked to open the target in a browser themselves.
    if (ShellOpen(target, 1))
        return true;
    tellNotOpened(target, QStringLiteral("Please open it yourself, for example in your web browser."), title);
    return false;
}

bool OpenChosenFile(const QString& path, const QString& title) {
    // Opened with the ChosenByUser origin rather than Program, unlike OpenForUser.
    if (openTarget(path, OpenOrigin::ChosenByUser))
        return true;
    tellNotOpened(path, QStringLiteral("Please open it yourself."), title);
    return false;
}

bool OpenHelpFile(const QString& path, const QString& title, bool manual) {
    // A missing file gets its own message, naming a user manual or a Help file, and is never
    // handed to the desktop.
    if (!paths::fileExists(path)) {
        ui().MsgBox(QStringLiteral("Cannot find the '") + path +
                        (manual ? QStringLiteral("' user manual file.") : QStringLiteral("' Help file.")) +
                        QStringLiteral(" Please check to see whether the file exists on your disk or not. If "
                                       "it doesn't, you need to reinstall the program and try again."),
                    UiServices::vbInformation, title);
        return false;
    }
    return OpenForUser(path, title);
}

QString CreateGUIDString() {
    // A new random UUID, written in the same byte order as GUIDBytesText.
    return GUIDBytesText(QUuid::createUuid());
}

// The first three fields are written low byte first, data4 as stored, then all 16 bytes become 32
// upper-case hex digits. A data1 of 0x12345678 starts the text with "78563412".
QString GUIDBytesText(const QUuid& guid) {
    QByteArray bytes;
    bytes.reserve(16);
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(static_cast<char>((guid.data1 >> shift) & 0xFF));
    for (int shift = 0; shift < 16; shift += 8)
        bytes.append(static_cast<char>((guid.data2 >> shift) & 0xFF));
    for (int shift = 0; shift < 16; shift += 8)
        bytes.append(static_cast<char>((guid.data3 >> shift) & 0xFF));
    bytes.append(reinterpret_cast<const char*>(guid.data4), 8);
    return QString::fromLatin1(bytes.toHex().toUpper());
}

QString ShowFileDialog2(int16_t mode, const QString& filter, int32_t ownerWindow, QString& initialFolder,
                        const QString& defaultFileName, const QString& defaultExtension, int16_t* filterIndex,
                        const QString& title) {
    try {
        UiServices::FileDialogRequest request;
        if (mode == 0) {
            request.save = false;
            request.mustExist = true;
            request.title = title.isEmpty() ? QStringLiteral("Open File") : title;
        } else if (mode == 1) {
            request.save = true;
            request.confirmOverwrite = true;
            request.title = title.isEmpty() ? QStringLiteral("Save File") : title;
        } else {
            return QString();
        }
        // A filter index of 0 is stored back as 1, so the caller's value is valid even when the
        // dialog is cancelled.
        if (filterIndex && *filterIndex == 0)
            *filterIndex = 1;
        request.filterIndex = filterIndex ? *filterIndex : 1;
        request.filter = filter;
        initialFolder = fileDialogFolder(initialFolder);
        request.initialFolder = initialFolder;
        request.defaultFileName = defaultFileName;
        request.defaultExtension = defaultExtension;
        // The dialog may change the chosen filter; it is handed back through filterIndex only when
        // a file was chosen.
        int chosenIndex = request.filterIndex;
        const QString chosen = ui().FileDialog(request, &chosenIndex);
        if (chosen.isEmpty())
            return QString();
        if (filterIndex)
            *filterIndex = static_cast<int16_t>(chosenIndex);
        // Text from the first NUL on is dropped, then leading and trailing whitespace.
        return modCommon::TrimNull(chosen).trimmed();
    } catch (...) {
        return QString();
    }
}

QString BrowseForFolder(int32_t ownerWindow, const QString& title) {
    // The chosen folder is cut at the first NUL; a cancelled dialog is passed through as the UI
    // services return it.
    return modCommon::TrimNull(ui().BrowseForFolder(title));
}

QString ReadINI(const QString& fileName, const QString& section, const QString& key) {
    try {
        QString value = modCommon::TrimNull(IniFile::read(fileName, section, key));
        // Only trailing whitespace is removed; leading whitespace of a value is kept.
        while (!value.isEmpty() && value.back().isSpace())
            value.chop(1);
        return value;
    } catch (...) {
        return QString();
    }
}

QString WriteINI(const QString& fileName, const QString& section, const QString& key, const QString& value) {
    // The result is the text "1" on success and "0" on failure, not a bool.
    return IniFile::write(fileName, section, key, value) ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace modWinApi
