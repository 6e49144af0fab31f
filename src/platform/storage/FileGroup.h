#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <vector>

// Several files of one folder replaced as one: after a failure or a crash at any moment the folder
// holds all the earlier files or all the new ones.
//
// Each new file is written whole beside its target as name + ".saving". Then a journal holding the
// earlier files (their bytes and rights, or that they did not exist) is written and synced, the
// staged files are renamed into place, the folder is synced, and removing the journal makes the
// new files the folder's content. Whoever finds a journal puts the earlier files back from it.
// Both run under the folder's lock, so another process never undoes a replace that is under way.
namespace filegroup {

// How long a load or save waits for a folder that another running copy of the program holds.
inline constexpr std::chrono::milliseconds kFolderLockWait{5000};

// The program was asked to end; safe in a signal handler. From then on a wait for a folder's lock
// gives up at once, so the program ends within the wait's bound.
void requestEnd() noexcept;
bool endRequested() noexcept;
// Takes an end request back: for a run that asked for an end and carries on (a test in-process).
void withdrawEndRequest() noexcept;

// The folder's lock, held while alive: replaces and recoveries of one folder, in any process,
// run one at a time. An advisory lock on the folder itself, so it needs no file and holds in a
// read-only folder too. Waits at most `wait` for whoever holds it; a wait of zero tries once.
class FolderLock {
public:
    enum class State {
        Held,
        Unlocked, // the file system has no locks, or the folder cannot be opened: used unlocked
        InUse,    // another holds it past the wait (or at the one try): the folder must not be used
        Ending,   // the program is ending: the folder must not be used
        NotAFile, // (a task's lock) an entry that is no plain file has its file's name: never used
    };
    explicit FolderLock(const QString& folder, std::chrono::milliseconds wait = kFolderLockWait);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    const QString& folder() const { return m_folder; }
    State state() const { return m_state; }
    // Whether the folder may be used now.
    bool had() const { return m_state == State::Held || m_state == State::Unlocked; }

private:
    QString m_folder;
    int m_fd = -1;
    State m_state = State::Unlocked;
};

// A task on a folder that one process at a time may run (a scheduled lookup of a project): held
// while alive, and let go by the system however the process ends, so no claim outlives its holder.
// A lock on the hidden file `name` in the folder, made on first use and left there, apart from the
// folder's lock: loads and saves of the folder go on while the task runs. Tried once, and never
// waits: an entry of that name that is not a plain file (a FIFO, a socket, a device, a link, a
// folder) is neither opened through nor replaced, and the task is not had (`NotAFile`).
// Two of these on one file in one process conflict as they would in two.
class TaskLock {
public:
    TaskLock(const QString& folder, const QString& name);
    ~TaskLock();
    TaskLock(const TaskLock&) = delete;
    TaskLock& operator=(const TaskLock&) = delete;

    const QString& folder() const { return m_folder; }
    const QString& path() const { return m_path; }
    FolderLock::State state() const { return m_state; }
    // Whether the task may run now: no other process holds it.
    bool had() const { return m_state == FolderLock::State::Held || m_state == FolderLock::State::Unlocked; }

private:
    QString m_folder;
    QString m_path;
    int m_fd = -1;
    FolderLock::State m_state = FolderLock::State::Unlocked;
};

struct NewFile {
    QString name; // a plain file name inside the folder
    QByteArray bytes;
};

enum class Step {
    Go,   // carry on
    Fail, // the step counts as failed: the earlier files are put back
    Stop, // the save ends here as if the process had died (tests only)
};
// Called after the n-th staged file (from 1) has been renamed into place.
using AfterRename = std::function<Step(int renamed)>;

struct Outcome {
    bool replaced = false;
    // The file (or folder) whose step failed.
    QString failed;
    // Earlier files that could not be put back: they keep the new content, and the journal stays so
    // that the next recovery tries again.
    QStringList notRestored;
};

// A file as the journal keeps it from before the replace.
struct EarlierFile {
    QString name;
    bool existed = false;
    QFileDevice::Permissions permissions;
    QByteArray bytes;
};

// The most a journal may hold; a replace whose earlier files would need more fails.
inline constexpr qint64 kJournalMaxBytes = qint64(256) << 20;

// A target that exists must be writable (a file the user made read-only is not replaced).
Outcome replaceTogether(const FolderLock& lock, const QString& journalName, const std::vector<NewFile>& files,
                        const AfterRename& afterRename = {});

struct Recovery {
    bool journalFound = false;
    bool journalUnreadable = false; // removed; the files are left as they are
    QStringList notRestored;        // as in Outcome; the journal stays
    // The earlier files as the journal holds them, when some could not be put back: the folder
    // then holds a mix, and these are the whole of the earlier replace.
    std::vector<EarlierFile> earlier;
    QStringList leftoversRemoved; // what a replace or recovery that died left behind
};

// Undoes a replace that did not finish (its journal is there) and removes what replaces and
// recoveries of `names` left behind, plain files only, at any age: name + ".saving", and the
// temporaries of those, of the files and of the journal (fileio::isTemporaryOf, and the
// name + "." + six letters or digits of earlier releases for the staged files and the journal).
// A journal is trusted only when it is a plain file of bounded size that names nothing but
// `names`. Replaces and recoveries do nothing without the lock had.
Recovery recover(const FolderLock& lock, const QString& journalName, const QStringList& names);
// Removes the temporaries (fileio::isTemporaryOf) of `names` that writes under the lock left.
QStringList removeTemporaries(const FolderLock& lock, const QStringList& names);

// The suffix of a staged file.
inline const QString kStagedSuffix = QStringLiteral(".saving");

} // namespace filegroup
