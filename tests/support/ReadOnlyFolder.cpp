#include "support/ReadOnlyFolder.h"

#include "platform/storage/Paths.h"
#include "support/ProcessThreads.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr QFile::Permissions kReadOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                         QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
constexpr QFile::Permissions kWritable = kReadOnly | QFile::WriteOwner;

// Root passes permission bits through these two: the first for every access, the second for reads.
constexpr unsigned kOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

// Clears (or sets again) the given capabilities in the calling thread's effective set; returns
// those that changed.
unsigned setEffective(unsigned bits, bool on) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return 0;
    const unsigned changing = on ? bits & data[0].permitted & ~data[0].effective : bits & data[0].effective;
    if (changing == 0)
        return 0;
    data[0].effective = on ? data[0].effective | changing : data[0].effective & ~changing;
    return ::syscall(SYS_capset, &header, data) == 0 ? changing : 0;
}

// A thread inherits the rights of the one that starts it, and capset changes the calling thread
// only: each thread started under a hold is asked, by a signal, to take the rights back itself.
std::atomic<unsigned> g_givenBack{0};

void takeBackInThisThread(int) {
    const int savedErrno = errno;
    setEffective(g_givenBack.load(), true);
    errno = savedErrno;
}

// One field of /proc/self/task/<tid>/status, as a hexadecimal mask.
quint64 statusMask(const QByteArray& status, const QByteArray& field) {
    const qsizetype at = status.indexOf("\n" + field + ":");
    if (at < 0)
        return 0;
    const qsizetype start = at + field.size() + 2;
    return status.mid(start, status.indexOf('\n', start) - start).trimmed().toULongLong(nullptr, 16);
}

// Whether the thread holds in its permitted set some of `bits` that its effective set lacks (false
// once it has ended).
bool lacksRights(const QString& tid, unsigned bits) {
    QFile file(QStringLiteral("/proc/self/task/%1/status").arg(tid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray status = "\n" + file.readAll();
    return (statusMask(status, "CapPrm") & bits & ~statusMask(status, "CapEff")) != 0;
}

// Whether `signal` waits, sent to the thread and not yet delivered (its handler not yet run).
bool signalPending(const QString& tid, int signal) {
    QFile file(QStringLiteral("/proc/self/task/%1/status").arg(tid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return (statusMask("\n" + file.readAll(), "SigPnd") >> (signal - 1)) & 1u;
}

std::function<void()>& afterListing() {
    static std::function<void()> hook;
    return hook;
}

// Gives `bits` back to every thread of the process that lacks them; the threads still without them
// when the failsafe ends. A thread blocks every signal while it starts, so a signal may wait a
// moment before its handler runs; and a runtime that takes signals in first (ThreadSanitizer) may
// let one go without running the handler at all: a thread still without its rights is signalled
// again, once its last signal no longer waits. A thread without its rights may start another after
// a pass has listed the threads and have its own rights back before that pass looks at it: only a
// fresh listing after a pass that found every thread with its rights can show that none lacks them.
QStringList giveBackToEveryThread(unsigned bits) {
    const int signal = PermissionBitsHold::giveBackSignal();
    g_givenBack = bits;
    constexpr int kResignalMs = 5;
    QHash<QString, QDeadlineTimer> nextSignal; // by thread: when it may be signalled again
    const QDeadlineTimer failsafe(30000);
    bool passBeforeFoundNone = false;
    for (;;) {
        QStringList lacking;
        const QDir tasks(QStringLiteral("/proc/self/task"));
        const QStringList listed = tasks.entryList(QDir::NoDotAndDotDot | QDir::Dirs);
        if (afterListing())
            afterListing()();
        for (const QString& tid : listed) {
            if (!lacksRights(tid, bits))
                continue;
            lacking.append(tid);
            const auto next = nextSignal.constFind(tid);
            if (next != nextSignal.cend() && (!next->hasExpired() || signalPending(tid, signal)))
                continue;
            if (::syscall(SYS_tgkill, ::getpid(), tid.toInt(), signal) == 0)
                nextSignal.insert(tid, QDeadlineTimer(kResignalMs));
        }
        if (lacking.isEmpty() ? passBeforeFoundNone : failsafe.hasExpired())
            return lacking;
        passBeforeFoundNone = lacking.isEmpty();
        if (!passBeforeFoundNone)
            QThread::usleep(200); // until each signalled thread has run its handler
    }
}

// "1234 (QThread)" for each thread (its number alone once it has ended): which threads they are.
QString describeThreads(const QStringList& tids) {
    const QMap<QString, QString> names = processthreads::threadNames();
    QStringList described;
    for (const QString& tid : tids)
        described << (names.contains(tid) ? QStringLiteral("%1 (%2)").arg(tid, names.value(tid)) : tid);
    return described.join(QStringLiteral(", "));
}

} // namespace

int PermissionBitsHold::giveBackSignal() {
    static const int signal = [] {
        const int chosen = SIGRTMAX - 2; // no library of the tests uses it
        struct sigaction action = {};
        action.sa_handler = takeBackInThisThread;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(chosen, &action, nullptr);
        return chosen;
    }();
    return signal;
}

void PermissionBitsHold::setAfterListing(std::function<void()> hook) {
    afterListing() = std::move(hook);
}

PermissionBitsHold::PermissionBitsHold() : m_dropped(setEffective(kOverrides, false)) {}

PermissionBitsHold::~PermissionBitsHold() {
    if (m_dropped == 0)
        return;
    setEffective(m_dropped, true);
    const QStringList left = giveBackToEveryThread(m_dropped);
    if (!left.isEmpty())
        ADD_FAILURE() << "threads started under a permission hold are left without its rights: "
                      << describeThreads(left).toStdString();
}

ReadOnlyFolder::ReadOnlyFolder(const QString& folder) : m_folder(folder) {
    QFile::setPermissions(folder, kReadOnly);
}

ReadOnlyFolder::~ReadOnlyFolder() {
    QFile::setPermissions(m_folder, kWritable);
}

bool ReadOnlyFolder::holds() const {
    return !paths::canCreateFilesIn(m_folder);
}

void ReadOnlyFolder::dropWriteOverrideInChild() {
    ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
}
