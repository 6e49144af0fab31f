/*
 * Keeps the mail test log as a file handle held in a function-local static. Write opens it lazily
 * and Close releases it. Write reopens the file when Path changes, creates the Logs folder when
 * needed, and appends UTF-8 text plus CRLF, flushing after each entry. An open failure, a short
 * write or any exception makes Write return quietly.
 */
#include "mail/SendMailLog.h"

#include "platform/storage/Paths.h"

#include <QDir>
#include <QFile>
#include <memory>

namespace SendMailLog {

namespace {
std::unique_ptr<QFile>& openLog() {
    static std::unique_ptr<QFile> file;
    return file;
}
} // namespace

QString Path() {
    return paths::join(paths::dataFolder(), QStringLiteral("Logs"), QStringLiteral("sendmail.log"));
}

void Write(const QString& text) {
    try {
        std::unique_ptr<QFile>& file = openLog();
        const QString path = Path();
        // If the data folder has changed since the last write, the old handle is dropped and the
        // new path is opened.
        if (file && file->fileName() != path)
            file.reset();
        if (!file) {
            // An installation without the folder still gets its log.
            QDir().mkpath(paths::join(paths::dataFolder(), QStringLiteral("Logs")));
            auto opened = std::make_unique<QFile>(path);
            if (!opened->open(QIODevice::WriteOnly | QIODevice::Append))
                return;
            file = std::move(opened);
        }
        QByteArray entry = text.toUtf8();
        entry.append("\r\n");
        // After a short write the handle is dropped, so the next Write tries to open the file
        // again.
        if (file->write(entry) != entry.size()) {
            file.reset();
            return;
        }
        file->flush();
    } catch (...) {
    }
}

void Close() {
    openLog().reset();
}

} // namespace SendMailLog
