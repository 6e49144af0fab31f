#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>
#include <QStringList>

// Threads and sockets of this process, from /proc: what a test may count before and after the work
// it checks.
namespace processthreads {

// Task id to name, for every thread of this process.
inline QMap<QString, QString> threadNames() {
    const QDir tasks(QStringLiteral("/proc/self/task"));
    QMap<QString, QString> names;
    for (const QString& task : tasks.entryList(QDir::NoDotAndDotDot | QDir::Dirs)) {
        QFile comm(tasks.filePath(task) + QStringLiteral("/comm"));
        // A thread that ended since the listing has no name left to read.
        if (comm.open(QIODevice::ReadOnly))
            names.insert(task, QString::fromUtf8(comm.readAll().trimmed()));
    }
    return names;
}

inline int threads() {
    return static_cast<int>(
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::NoDotAndDotDot | QDir::Dirs).size());
}

// The HTTP engines' threads: each ends with the last connection of its engine.
inline int engineThreads() {
    return static_cast<int>(threadNames().values().count(QStringLiteral("http-engine")));
}

// The threads the program starts itself (HTTP engines, result-file writers), task id to name: none
// of them outlives the objects that use it.
inline QMap<QString, QString> programThreads() {
    QMap<QString, QString> own = threadNames();
    own.removeIf([](const auto& thread) {
        return thread.value() != QLatin1String("http-engine") &&
               thread.value() != QLatin1String("result-writer");
    });
    return own;
}

inline int openSockets() {
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& name : fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files))
        if (QFileInfo(fds.filePath(name)).symLinkTarget().contains(QLatin1String("socket:")))
            ++count;
    return count;
}

} // namespace processthreads
