#include "platform/storage/FileGroup.h"

#include "platform/storage/FileIO.h"
#include "platform/storage/Paths.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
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

bool isSixLettersOrDigits(QStringView text) {
    if (text.size() != 6)
        return false;
    for (QChar c : text)
        if (c.unicode() > 0x7f || !c.isLetterOrNumber())
            return false;
    return true;
}

bool isTemporaryOf(const QString& entry, const QString& name) {
    return entry.size() == name.size() + 7 && entry.startsWith(name) &&
           entry.at(name.size()) == QLatin1Char('.') &&
           isSixLettersOrDigits(QStringView(entry).mid(name.size() + 1));
}

// Only a replace or a recovery, under the lock that is held now, makes the staged files and the
// journal, so any found now is left over. A file's own temporaries are also made by writers that
// take no lock: only those from before this process started are surely nobody's.
QStringList removeLeftovers(const QString& folder, const QString& journalName, const QStringList& names) {
    QStringList removed;
    const qint64 start = fileio::processStartTime();
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return removed;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const QString entryName = QFile::decodeName(entry->d_name);
        bool anyAge = isTemporaryOf(entryName, journalName);
        bool older = false;
        for (const QString& name : names) {
            const QString stagedName = name + kStagedSuffix;
            anyAge = anyAge || entryName == stagedName || isTemporaryOf(entryName, stagedName);
            older = older || isTemporaryOf(entryName, name);
        }
        if (!anyAge && !older)
            continue;
        struct stat info {};
        if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            continue;
        const qint64 changed = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
        if ((anyAge || (start != 0 && changed < start)) && ::unlinkat(dirFd, entry->d_name, 0) == 0)
            removed << entryName;
    }
    ::closedir(dir);
    removed.sort();
    return removed;
}

} // namespace

FolderLock::FolderLock(const QString& folder) : m_folder(folder) {
    do
        m_fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (m_fd < 0 && errno == EINTR);
    if (m_fd < 0)
        return;
    // Where the file system has no locks, the folder is used as before: unlocked.
    while (::flock(m_fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
    }
}

FolderLock::~FolderLock() {
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock
}

Outcome replaceTogether(const FolderLock& lock, const QString& journalName, const std::vector<NewFile>& files,
                        const AfterRename& afterRename) {
    Outcome outcome;
    const QString& folder = lock.folder();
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
        if (!isPlainName(file.name) || (entry.existed && !bytes) || journalSize > kJournalMaxBytes ||
            !fileio::replaceFileAtomic(staged(folder, file.name), file.bytes, entry.permissions)) {
            outcome.failed = path;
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

} // namespace filegroup
