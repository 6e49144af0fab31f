#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <chrono>
#include <functional>
#include <sys/syscall.h>
#include <sys/types.h>
#include <thread>

// What the kernel shows of a child process, for a test that must act on the child only once it has
// reached a state (its signal handler installed, its wait begun) however slowly it gets there.
namespace childstate {

inline QByteArray procFile(pid_t pid, const char* name) {
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether `pid` has a handler of its own for `signal` (neither the default action nor ignored).
inline bool catches(pid_t pid, int signal) {
    for (const QByteArray& line : procFile(pid, "status").split('\n')) {
        if (!line.startsWith("SigCgt:"))
            continue;
        bool ok = false;
        const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
        return ok && ((mask >> (signal - 1)) & 1) != 0;
    }
    return false;
}

// The system call that `pid`'s main thread is blocked in; -1 while it runs.
inline long blockedIn(pid_t pid) {
    const QByteArray line = procFile(pid, "syscall");
    bool ok = false;
    const long number = line.left(line.indexOf(' ')).toLong(&ok);
    return ok ? number : -1;
}

// Blocked in a sleep for a time (a polled wait between two tries).
inline bool sleeps(pid_t pid) {
    const long call = blockedIn(pid);
    return call == SYS_clock_nanosleep
#ifdef SYS_nanosleep
           || call == SYS_nanosleep
#endif
        ;
}

// Blocked waiting for events (an event loop with nothing to do).
inline bool waitsForEvents(pid_t pid) {
    const long call = blockedIn(pid);
    return call == SYS_ppoll
#ifdef SYS_poll
           || call == SYS_poll
#endif
        ;
}

// Looks until `reached` holds; false once `bound` has passed, which only ends a test whose child
// never gets there.
inline bool waitFor(const std::function<bool()>& reached,
                    std::chrono::milliseconds bound = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!reached()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace childstate
