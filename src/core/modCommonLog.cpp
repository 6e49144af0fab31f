#include "core/modCommon.h"

#include "core/clsPreference.h"
#include "core/modGlobals.h"
#include "platform/vb/VbError.h"

#include "platform/storage/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>
#include <mutex>

namespace modCommon {

namespace {
struct LogState {
    std::unique_ptr<QFile> file; // null while the log is not open
};

LogState& logState() {
    static LogState state;
    return state;
}

// Pages are read and files written on threads of their own, which log too.
std::mutex& logMutex() {
    static std::mutex mutex;
    return mutex;
}
} // namespace

void WriteLog(const QString& text) {
    std::lock_guard lock(logMutex());
    try {
        LogState& state = logState();
        const QString path = paths::join(paths::dataFolder(), QStringLiteral("Error.log"));
        if (state.file && state.file->fileName() != path)
            state.file.reset();
        if (!state.file) {
            auto file = std::make_unique<QFile>(path);
            // A failed open is tried again on the next call instead of silencing the run.
            if (!file->open(QIODevice::WriteOnly | QIODevice::Append))
                return;
            state.file = std::move(file);
        }
        QByteArray entry = text.toUtf8();
        entry.append("\r\n");
        if (state.file->write(entry) != entry.size()) {
            state.file.reset();
            return;
        }
        // Flushed per entry: a crash loses nothing.
        state.file->flush();
    } catch (...) {
    }
}

void CloseLog() {
    std::lock_guard lock(logMutex());
    logState().file.reset();
}

QString GetWindowsFolder() {
    QString folder = paths::windowsFolder();
    folder = TrimNull(folder);
    if (folder.isEmpty())
        return QString();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString TrimNull(const QString& text) {
    const auto position = text.indexOf(QChar(0));
    return position < 0 ? text : text.left(position);
}

QString GetWorkingFolder() {
    try {
        if (!g_oPreference)
            throw vb::VbError(vb::ErrObjectNotSet);
        QString folder = paths::fromWindowsPath(g_oPreference->GetWorkingPath());
        if (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
            folder.chop(1);
        if (!paths::folderExists(folder)) {
            if (QFileInfo::exists(folder))
                throw vb::VbError(vb::ErrPathAccess);
            // One level only: a missing parent is an error, as it was for the user's chosen folder.
            if (!QDir().mkdir(folder))
                throw vb::VbError(vb::ErrPathNotFound);
        }
        return folder;
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("modCommon_GetWorkingFolder_Error: ") + vb::describe(e));
        return QString();
    }
}

} // namespace modCommon
