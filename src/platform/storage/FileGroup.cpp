#include "platform/storage/FileGroup.h"

#include "platform/storage/FileIO.h"
#include "platform/storage/Paths.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace filegroup {
namespace {

const QByteArray kMagic = QByteArrayLiteral("file group journal 1\n");
const QByteArray kEnd = QByteArrayLiteral("end\n");

// The rights of the file itself; the "user" ones say what this process may do with it.
constexpr QFileDevice::Permissions kModeRights = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                 QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                                 QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
// The rights a journal may name.
constexpr QFileDevice::Permissions kAllRights =
    kModeRights | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;

bool isPlainName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// Header line per file: name length, existed (0/1), rights, byte count; then the name and the bytes.
QByteArray journalBytes(const std::vector<EarlierFile>& files) {
    QByteArray out = kMagic;
    out += QByteArray::number(static_cast<qulonglong>(files.size())) + '\n';
    for (const EarlierFile& file : files) {
        const QByteArray name = file.name.toUtf8();
        out += QByteArray::number(name.size()) + ' ' + (file.existed ? '1' : '0') + ' ' +
               QByteArray::number(static_cast<int>(file.permissions)) + ' ' +
               QByteArray::number(file.bytes.size()) + '\n';
        out += name;
        out += file.bytes;
        out += '\n';
    }
    out += kEnd;
    return out;
}

// Trusted no further than a replace of `names` could have written it: each of those names at most
// once, sizes that fit in what is left of the journal, rights a file can have.
std::optional<std::vector<EarlierFile>> parseJournal(const QByteArray& bytes, const QStringList& names) {
    if (!bytes.startsWith(kMagic) || !bytes.endsWith(kEnd))
        return std::nullopt;
    qsizetype at = kMagic.size();
    const auto line = [&bytes, &at]() -> std::optional<QByteArray> {
        const qsizetype end = bytes.indexOf('\n', at);
        if (end < 0)
            return std::nullopt;
        QByteArray text = bytes.mid(at, end - at);
        at = end + 1;
        return text;
    };
    const auto countLine = line();
    bool ok = false;
    const qulonglong count = countLine ? countLine->toULongLong(&ok) : 0;
    if (!ok || count > static_cast<qulonglong>(names.size()))
        return std::nullopt;
    std::vector<EarlierFile> files;
    QStringList seen;
    for (qulonglong i = 0; i < count; ++i) {
        const auto header = line();
        if (!header)
            return std::nullopt;
        const QList<QByteArray> fields = header->split(' ');
        if (fields.size() != 4 || (fields[1] != "0" && fields[1] != "1"))
            return std::nullopt;
        bool okName = false, okRights = false, okSize = false;
        const qint64 nameSize = fields[0].toLongLong(&okName);
        const int rights = fields[2].toInt(&okRights);
        const qint64 size = fields[3].toLongLong(&okSize);
        // Compared with what is left, never added up: sizes near 2^63 must not overflow.
        const qint64 left = bytes.size() - at;
        if (!okName || !okRights || !okSize || nameSize < 0 || size < 0 || nameSize >= left ||
            size > left - nameSize - 1 || rights < 0 || (rights & ~kAllRights.toInt()) != 0)
            return std::nullopt;
        EarlierFile file;
        file.name = QString::fromUtf8(bytes.mid(at, nameSize));
        file.existed = fields[1] == "1";
        file.permissions = QFileDevice::Permissions::fromInt(rights);
        file.bytes = bytes.mid(at + nameSize, size);
        at += nameSize + size;
        if (bytes.at(at) != '\n' || !isPlainName(file.name) || !names.contains(file.name) ||
            seen.contains(file.name))
            return std::nullopt;
        ++at;
        seen << file.name;
        files.push_back(std::move(file));
    }
    if (bytes.size() - at != kEnd.size())
        return std::nullopt;
    return files;
}

QString staged(const QString& folder, const QString& name) {
    return paths::join(folder, name) + kStagedSuffix;
}

// Puts every earlier file back and drops what is staged; the journal goes only when all are back.
// Safe to run again on the same journal at any later time: each step leaves a file as it was
// before the save began. Nothing is written or changed through a link: a link in a file's place is
// replaced itself.
QStringList putBack(const QString& folder, const QString& journal, const std::vector<EarlierFile>& files) {
    QStringList notRestored;
    for (const EarlierFile& file : files) {
        const QString path = paths::join(folder, file.name);
        QFile::remove(staged(folder, file.name));
        struct stat now {};
        const bool present = ::lstat(QFile::encodeName(path).constData(), &now) == 0;
        if (!file.existed) {
            if (present && ::unlink(QFile::encodeName(path).constData()) != 0)
                notRestored << file.name;
            continue;
        }
        if (present && S_ISREG(now.st_mode) &&
            (QFileInfo(path).permissions() & kModeRights) == (file.permissions & kModeRights) &&
            fileio::readPlainFile(path, file.bytes.size()) == file.bytes)
            continue;
        if (!fileio::replaceFileAtomic(path, file.bytes, file.permissions))
            notRestored << file.name;
    }
    if (!fileio::syncFolder(folder) && notRestored.isEmpty())
        notRestored << folder;
    if (notRestored.isEmpty()) {
        QFile::remove(journal);
        fileio::syncFolder(folder);
    }
    return notRestored;
}

// A file the user made read-only: no write right for its owner (the read-only attribute), or none
// for this process.
bool isReadOnly(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    return ::stat(name.constData(), &info) == 0 &&
           ((info.st_mode & S_IWUSR) == 0 || ::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) != 0);
}

// The temporaries of earlier releases, name + "." + six letters or digits: removed only for the
// staged files and the journal, whose names only the program makes.
bool isEarlierTemporaryOf(const QString& entry, const QString& name) {
    if (entry.size() != name.size() + 7 || !entry.startsWith(name) ||
        entry.at(name.size()) != QLatin1Char('.'))
        return false;
    for (QChar c : QStringView(entry).mid(name.size() + 1))
        if (c.unicode() > 0x7f || !c.isLetterOrNumber())
            return false;
    return true;
}

// Removes the plain files of the folder that `isLeftover` picks; what was removed, sorted.
QStringList removeEntries(const QString& folder, const std::function<bool(const QString&)>& isLeftover) {
    QStringList removed;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return removed;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const QString entryName = QFile::decodeName(entry->d_name);
        if (!isLeftover(entryName))
            continue;
        struct stat info {};
        if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
            ::unlinkat(dirFd, entry->d_name, 0) == 0)
            removed << entryName;
    }
    ::closedir(dir);
    removed.sort();
    return removed;
}

// Only a replace or a recovery, under the lock that is held now, makes the staged files, the
// journal and the temporaries of these names, so any found now is left over, whatever its age.
// Names a user gives a copy of a project file ("Setting.dat.backup", "URL.dat.copy01") are none
// of these.
QStringList removeLeftovers(const QString& folder, const QString& journalName, const QStringList& names) {
    return removeEntries(folder, [&](const QString& entry) {
        if (fileio::isTemporaryOf(entry, journalName) || isEarlierTemporaryOf(entry, journalName))
            return true;
        for (const QString& name : names) {
            const QString stagedName = name + kStagedSuffix;
            if (entry == stagedName || fileio::isTemporaryOf(entry, stagedName) ||
                isEarlierTemporaryOf(entry, stagedName) || fileio::isTemporaryOf(entry, name))
                return true;
        }
        return false;
    });
}

volatile std::sig_atomic_t g_endRequested = 0;

} // namespace

void requestEnd() noexcept {
    g_endRequested = 1;
}

bool endRequested() noexcept {
    return g_endRequested != 0;
}

void withdrawEndRequest() noexcept {
    g_endRequested = 0;
}

namespace {

// Locks `fd` within `wait`; closes it unless the lock is held.
FolderLock::State lockWithin(int& fd, std::chrono::milliseconds wait) {
    using State = FolderLock::State;
    constexpr long kPollNs = 20'000'000;
    State state = State::Unlocked;
    // Polled rather than waited for, so a copy that holds the lock and does not go on (stopped,
    // stuck on a slow share) cannot hold this one for ever, and an end request is seen at once.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return State::Held;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK) {
            // Where the file system has no locks, the folder is used as before: unlocked.
            state = State::Unlocked;
            break;
        }
        if (endRequested()) {
            state = State::Ending;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            state = State::InUse;
            break;
        }
        // A signal cuts the sleep short.
        const timespec pause{0, kPollNs};
        ::nanosleep(&pause, nullptr);
    }
    ::close(fd);
    fd = -1;
    return state;
}

} // namespace

FolderLock::FolderLock(const QString& folder, std::chrono::milliseconds wait) : m_folder(folder) {
    do
        m_fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (m_fd < 0 && errno == EINTR);
    if (m_fd < 0)
        return; // the operations fail on the folder themselves
    m_state = lockWithin(m_fd, wait);
}

FolderLock::~FolderLock() {
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock
}

TaskLock::TaskLock(const QString& folder, const QString& name)
    : m_folder(folder), m_path(paths::join(folder, name)) {
    const QByteArray path = QFile::encodeName(m_path);
    const auto notAPlainFile = [&path] {
        struct stat info {};
        return ::lstat(path.constData(), &info) == 0 && !S_ISREG(info.st_mode);
    };
    // Not even opened: opening a device may act on it.
    if (notAPlainFile()) {
        m_state = FolderLock::State::NotAFile;
        return;
    }
    // Never made or opened through a link, and never waited on (a FIFO put there in between);
    // readable by all, so copies run by other users can lock it too.
    do
        m_fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                      0644);
    while (m_fd < 0 && errno == EINTR);
    if (m_fd < 0) {
        // A folder it cannot be made in (read-only): the task runs as before, unclaimed.
        if (notAPlainFile())
            m_state = FolderLock::State::NotAFile;
        return;
    }
    struct stat info {};
    if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(m_fd);
        m_fd = -1;
        m_state = FolderLock::State::NotAFile;
        return;
    }
    m_state = lockWithin(m_fd, std::chrono::milliseconds(0));
}

TaskLock::~TaskLock() {
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock
}

Outcome replaceTogether(const FolderLock& lock, const QString& journalName, const std::vector<NewFile>& files,
                        const AfterRename& afterRename) {
    Outcome outcome;
    const QString& folder = lock.folder();
    if (!lock.had()) {
        outcome.failed = folder;
        return outcome;
    }
    const QString journal = paths::join(folder, journalName);
    std::vector<EarlierFile> earlier;
    qint64 journalSize = 0;
    const auto dropStaged = [&] {
        for (const EarlierFile& file : earlier)
            QFile::remove(staged(folder, file.name));
    };
    for (const NewFile& file : files) {
        const QString path = paths::join(folder, file.name);
        const QFileInfo target(path);
        EarlierFile entry;
        entry.name = file.name;
        entry.existed = target.exists();
        entry.permissions = entry.existed
                                ? target.permissions()
                                : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        std::optional<QByteArray> bytes;
        if (entry.existed && target.isFile() && !isReadOnly(path))
            bytes = fileio::readFile(path);
        journalSize += bytes ? bytes->size() : 0;
        const bool readable =
            isPlainName(file.name) && !(entry.existed && !bytes) && journalSize <= kJournalMaxBytes;
        if (!readable ||
            !fileio::replaceFileAtomic(staged(folder, file.name), file.bytes, entry.permissions)) {
            // Named by the entry that failed: the file, or the staged one beside it.
            outcome.failed = readable ? staged(folder, file.name) : path;
            dropStaged();
            return outcome;
        }
        entry.bytes = bytes.value_or(QByteArray());
        earlier.push_back(std::move(entry));
    }
    // The journal must be on disk before any target changes; replaceFileAtomic syncs the file.
    const QByteArray journalText = journalBytes(earlier);
    if (journalText.size() > kJournalMaxBytes ||
        !fileio::replaceFileAtomic(journal, journalText, QFile::ReadOwner | QFile::WriteOwner) ||
        !fileio::syncFolder(folder)) {
        outcome.failed = journal;
        QFile::remove(journal);
        dropStaged();
        return outcome;
    }
    for (size_t i = 0; i < earlier.size(); ++i) {
        const QString path = paths::join(folder, earlier[i].name);
        Step step = std::rename(QFile::encodeName(staged(folder, earlier[i].name)).constData(),
                                QFile::encodeName(path).constData()) == 0
                        ? Step::Go
                        : Step::Fail;
        if (step == Step::Go && afterRename)
            step = afterRename(static_cast<int>(i + 1));
        if (step == Step::Stop)
            return outcome;
        if (step == Step::Fail) {
            outcome.failed = path;
            outcome.notRestored = putBack(folder, journal, earlier);
            return outcome;
        }
    }
    // Removing the journal is the moment the new files count; the renames must be on disk first.
    if (!fileio::syncFolder(folder) || !QFile::remove(journal)) {
        outcome.failed = folder;
        outcome.notRestored = putBack(folder, journal, earlier);
        return outcome;
    }
    fileio::syncFolder(folder);
    outcome.replaced = true;
    return outcome;
}

Recovery recover(const FolderLock& lock, const QString& journalName, const QStringList& names) {
    Recovery recovery;
    const QString& folder = lock.folder();
    if (!lock.had())
        return recovery;
    const QString journal = paths::join(folder, journalName);
    struct stat info {};
    if (::lstat(QFile::encodeName(journal).constData(), &info) == 0) {
        recovery.journalFound = true;
        // Not a plain file (a link, a FIFO), or larger than any replace writes: never read.
        const std::optional<QByteArray> bytes = fileio::readPlainFile(journal, kJournalMaxBytes);
        auto files = bytes ? parseJournal(*bytes, names) : std::nullopt;
        if (files) {
            recovery.notRestored = putBack(folder, journal, *files);
            if (!recovery.notRestored.isEmpty())
                recovery.earlier = std::move(*files);
        } else {
            // Written whole and synced before any target changed, so a journal that does not read
            // was damaged or made from outside: nothing in it can be trusted.
            recovery.journalUnreadable = true;
            QFile::remove(journal);
        }
    }
    recovery.leftoversRemoved = removeLeftovers(folder, journalName, names);
    return recovery;
}

QStringList removeTemporaries(const FolderLock& lock, const QStringList& names) {
    if (!lock.had())
        return {};
    return removeEntries(lock.folder(), [&names](const QString& entry) {
        return std::any_of(names.begin(), names.end(),
                           [&entry](const QString& name) { return fileio::isTemporaryOf(entry, name); });
    });
}

} // namespace filegroup
