#include "platform/storage/FileIO.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileio {

namespace {

// The file a write to `path` replaces: the end of a chain of links, or a link still when the
// chain does not end.
QFileInfo writtenFile(const QString& path) {
    QFileInfo target(path);
    for (int depth = 0; depth < 40 && target.isSymLink(); ++depth)
        target.setFile(target.symLinkTarget());
    return target;
}

} // namespace

bool writeFileAtomic(const QString& path, const QByteArray& bytes) {
    // A rewrite keeps the rights the file has (a file the user made private stays private); a new
    // report or data file is an ordinary user file.
    const QFileInfo existing(path);
    const QFileDevice::Permissions permissions =
        existing.exists() ? existing.permissions()
                          : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    return writeFileAtomic(path, bytes, permissions);
}

bool writeFileAtomic(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions) {
    // A link is written through, to the file it names, as an editor would; a file the user made
    // read-only, or anything that is not a file, is not replaced.
    const QFileInfo target = writtenFile(path);
    if (target.isSymLink() || (target.exists() && (!target.isFile() || !target.isWritable())))
        return false;
    // As QFile::setPermissions takes them: the rights of this process's user count for the owner.
    QFileDevice::Permissions rights = permissions;
    for (const auto& [user, owner] :
         {std::pair{QFile::ReadUser, QFile::ReadOwner}, std::pair{QFile::WriteUser, QFile::WriteOwner},
          std::pair{QFile::ExeUser, QFile::ExeOwner}})
        if (permissions.testFlag(user))
            rights |= owner;
    return replaceFileAtomic(target.filePath(), bytes, rights);
}

bool writeTextFileAtomic(const QString& path, const QString& text) {
    return writeFileAtomic(path, text.toUtf8());
}

bool syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return synced;
}

std::optional<QByteArray> readFile(const QString& path) {
    // Only a plain file is read, and opening never waits: a FIFO or a device of that name, which
    // anyone who can write the folder may put there, would hold the caller's thread or never end.
    int fd = -1;
    do
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    QFile file;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    return file.readAll();
}

bool writeAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

namespace {

mode_t modeOf(QFileDevice::Permissions permissions) {
    const std::pair<QFileDevice::Permission, mode_t> bits[] = {
        {QFile::ReadOwner, S_IRUSR}, {QFile::WriteOwner, S_IWUSR}, {QFile::ExeOwner, S_IXUSR},
        {QFile::ReadGroup, S_IRGRP}, {QFile::WriteGroup, S_IWGRP}, {QFile::ExeGroup, S_IXGRP},
        {QFile::ReadOther, S_IROTH}, {QFile::WriteOther, S_IWOTH}, {QFile::ExeOther, S_IXOTH},
    };
    mode_t mode = 0;
    for (const auto& [permission, bit] : bits)
        if (permissions.testFlag(permission))
            mode |= bit;
    return mode;
}

constexpr char kTemporaryTag[] = ".vt-tmp-";
constexpr int kTemporaryLetters = 6;
constexpr char kTemporaryLetterSet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

QByteArray temporaryName(const QByteArray& target) {
    const qsizetype slash = target.lastIndexOf('/');
    // A name near the limit is cut: its temporary is still unique through its letters.
    const QByteArray base = target.mid(slash + 1).left(255 - kTemporaryNameExtraBytes);
    QByteArray name = target.left(slash + 1) + '.' + base + kTemporaryTag;
    for (int i = 0; i < kTemporaryLetters; ++i)
        name += kTemporaryLetterSet[QRandomGenerator::global()->bounded(
            static_cast<int>(sizeof kTemporaryLetterSet - 1))];
    return name;
}

// The file behind `fd` (made with O_TMPFILE) under a new temporary name beside `target`.
bool linkTemporary(int fd, const QByteArray& target, QByteArray& name) {
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = temporaryName(target);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST)
            break;
    }
    name.clear();
    return false;
}

int createTemporary(const QByteArray& target, QByteArray& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = temporaryName(target);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

namespace {
std::function<void()>& beforeRename() {
    static std::function<void()> hook;
    return hook;
}
} // namespace

void setBeforeRenameHook(std::function<void()> hook) {
    beforeRename() = std::move(hook);
}

std::optional<QString> temporaryTarget(const QString& entry) {
    constexpr qsizetype tail = qsizetype(sizeof kTemporaryTag - 1) + kTemporaryLetters;
    if (entry.size() <= 1 + tail || !entry.startsWith(QLatin1Char('.')) ||
        QStringView(entry).right(tail).left(tail - kTemporaryLetters) != QLatin1String(kTemporaryTag))
        return std::nullopt;
    for (QChar c : QStringView(entry).right(kTemporaryLetters))
        if (c.unicode() > 0x7f || !c.isLetterOrNumber())
            return std::nullopt;
    return entry.mid(1, entry.size() - 1 - tail);
}

bool isTemporaryOf(const QString& entry, const QString& name) {
    const std::optional<QString> target = temporaryTarget(entry);
    return target && *target == name;
}

std::optional<QByteArray> readPlainFile(const QString& path, qint64 maxBytes) {
    int fd;
    do
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::optional<QByteArray> result;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= maxBytes) {
        // Read to the end, whatever the size said: the file may have grown since.
        QByteArray bytes(static_cast<qsizetype>(info.st_size) + 1, Qt::Uninitialized);
        qsizetype got = 0;
        while (got <= maxBytes) {
            if (got == bytes.size())
                bytes.resize(std::min<qint64>(bytes.size() * 2, maxBytes + 1));
            const ssize_t n = ::read(fd, bytes.data() + got, static_cast<size_t>(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                break;
            if (n == 0) {
                bytes.truncate(got);
                result = std::move(bytes);
                break;
            }
            got += n;
        }
    }
    ::close(fd);
    return result;
}

bool replaceFileAtomic(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions) {
    const QByteArray target = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).path());
    // Nameless until written whole where the file system allows, so a kill mostly leaves nothing.
    int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    const bool nameless = fd >= 0;
    QByteArray temporary;
    if (!nameless)
        fd = createTemporary(target, temporary);
    if (fd < 0)
        return false;
    bool done = writeAll(fd, bytes) && ::fchmod(fd, modeOf(permissions)) == 0 && ::fsync(fd) == 0 &&
                (!nameless || linkTemporary(fd, target, temporary));
    done = ::close(fd) == 0 && done;
    if (done && beforeRename())
        beforeRename()();
    // A rename replaces whatever has the name, a link included, and follows nothing.
    done = done && ::rename(temporary.constData(), target.constData()) == 0;
    if (!done && !temporary.isEmpty())
        ::unlink(temporary.constData());
    return done;
}

namespace {

qint64 nanoseconds(const timespec& time) {
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

} // namespace

qint64 processStartTime() {
    // Read each time, not kept: a forked process starts anew. The kernel counts in clock ticks,
    // rounded down, so a file made in the last tick before the start counts as newer.
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // The fields after the command name, which may itself hold blanks: the start is the 22nd
    // field of the line, the 20th after the name.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    bool ok = false;
    const qint64 startTicks = fields.size() > 19 ? fields[19].toLongLong(&ok) : 0;
    timespec sinceBoot{}, wallClock{};
    if (!ok || ticksPerSecond <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &sinceBoot) != 0 ||
        ::clock_gettime(CLOCK_REALTIME, &wallClock) != 0)
        return 0;
    const qint64 ageNs = nanoseconds(sinceBoot) - startTicks * (1000000000 / ticksPerSecond);
    return nanoseconds(wallClock) - ageNs;
}

QStringList removeStrayTemporaries(const QString& folder, const QStringList& names,
                                   std::chrono::system_clock::time_point now) {
    return removeStrayTemporariesWhere(
        folder, [&names](const QString& name) { return names.contains(name); }, now);
}

QStringList removeStrayTemporariesWhere(const QString& folder,
                                        const std::function<bool(const QString&)>& isWrittenName,
                                        std::chrono::system_clock::time_point now) {
    QStringList removed;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return removed;
    const qint64 changedBefore =
        std::chrono::duration_cast<std::chrono::nanoseconds>((now - kStrayTemporaryAge).time_since_epoch())
            .count();
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const QString entryName = QFile::decodeName(entry->d_name);
        const std::optional<QString> target = temporaryTarget(entryName);
        if (!target || !isWrittenName(*target))
            continue;
        // The time of the last write: a temporary is written whole just before its rename.
        struct stat info {};
        if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
            nanoseconds(info.st_mtim) < changedBefore && ::unlinkat(dirFd, entry->d_name, 0) == 0)
            removed << entryName;
    }
    ::closedir(dir);
    removed.sort();
    return removed;
}

QStringList removeStrayTemporariesOf(const QStringList& files, std::chrono::system_clock::time_point now) {
    QMap<QString, QStringList> namesByFolder;
    for (const QString& file : files) {
        const QFileInfo target = writtenFile(file);
        if (!file.isEmpty() && !target.isSymLink())
            namesByFolder[target.path()] << target.fileName();
    }
    QStringList removed;
    for (auto it = namesByFolder.cbegin(); it != namesByFolder.cend(); ++it)
        for (const QString& name : removeStrayTemporaries(it.key(), it.value(), now))
            removed << QDir(it.key()).filePath(name);
    return removed;
}

namespace {
// Windows-1252 differs from Latin-1 in 0x80-0x9F.
const char16_t kCp1252High[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                  0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
} // namespace

bool isValidUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(bytes); // decoding happens on conversion
    return !decoder.hasError();
}

QString decodeWindows1252(const char* data, qsizetype size) {
    QString result(size, Qt::Uninitialized);
    QChar* out = result.data();
    for (qsizetype i = 0; i < size; ++i) {
        const auto value = static_cast<unsigned char>(data[i]);
        out[i] = (value >= 0x80 && value <= 0x9F) ? QChar(kCp1252High[value - 0x80]) : QChar(value);
    }
    return result;
}

std::optional<QByteArray> encodeWindows1252(const QString& text) {
    QByteArray result;
    result.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            result.append(static_cast<char>(u));
            continue;
        }
        int found = -1;
        for (int i = 0; i < 32 && found < 0; ++i)
            if (kCp1252High[i] == u && u != 0xFFFD)
                found = i;
        if (found < 0)
            return std::nullopt;
        result.append(static_cast<char>(0x80 + found));
    }
    return result;
}

namespace {

bool isAscii(const QByteArray& bytes) {
    // Word at a time and without an early exit, so the compiler can vectorise it.
    const char* data = bytes.constData();
    const qsizetype size = bytes.size();
    quint64 seen = 0;
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        std::memcpy(&word, data + i, sizeof word);
        seen |= word;
    }
    for (; i < size; ++i)
        seen |= static_cast<unsigned char>(data[i]);
    return (seen & 0x8080808080808080ULL) == 0;
}

} // namespace

bool endsInsideUtf8Character(const QByteArray& bytes) {
    const auto byteAt = [&](qsizetype i) { return static_cast<unsigned char>(bytes.at(i)); };
    // The last lead byte, after at most three continuation bytes.
    qsizetype lead = bytes.size() - 1;
    while (lead >= 0 && bytes.size() - lead <= 3 && (byteAt(lead) & 0xC0) == 0x80)
        --lead;
    if (lead < 0)
        return false;
    const unsigned char first = byteAt(lead);
    const qsizetype length = first >= 0xC2 && first <= 0xDF   ? 2
                             : first >= 0xE0 && first <= 0xEF ? 3
                             : first >= 0xF0 && first <= 0xF4 ? 4
                                                              : 0;
    const qsizetype held = bytes.size() - lead;
    if (length == 0 || held >= length)
        return false;
    if (held >= 2) {
        // These leads allow only part of the continuation range as their second byte.
        const unsigned char second = byteAt(lead + 1);
        const bool allowed = first == 0xE0   ? second >= 0xA0
                             : first == 0xED ? second <= 0x9F
                             : first == 0xF0 ? second >= 0x90
                             : first == 0xF4 ? second <= 0x8F
                                             : true;
        if (!allowed)
            return false;
    }
    const QByteArray before = bytes.left(lead);
    return !isAscii(before) && isValidUtf8(before);
}

QString decodeOutsideText(const QByteArray& bytes) {
    // Most pages are plain ASCII, which reads the same in both and converts much faster.
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return decodeWindows1252(bytes.constData(), bytes.size());
}

std::optional<QString> readTextFile(const QString& path) {
    auto bytes = readFile(path);
    if (!bytes)
        return std::nullopt;
    return decodeOutsideText(*bytes);
}

} // namespace fileio
