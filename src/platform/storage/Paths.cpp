/*
 * Works out the program's folders and builds and checks paths. Function-local statics hold
 * overrides for the program and working folders, and a third remembers which data folder was
 * chosen for which program folder. setProgramFolder clears that memory, so the next dataFolder
 * call decides again. dataFolder tests the program folder by really creating a temporary file in
 * it, and otherwise uses a per-user folder under the generic data location, created when missing.
 * The name helpers turn outside text into one file-name component within a byte limit. isInside
 * compares paths only after resolving symbolic links, ".", and ".." in order.
 */
#include "platform/storage/Paths.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace paths {

namespace {
// An empty string means no override, and programFolder then falls back to the executable's folder.
QString& programFolderOverride() {
    static QString folder;
    return folder;
}

// An empty string means no override, and workingFolder then answers with programFolder().
QString& workingFolderOverride() {
    static QString folder;
    return folder;
}

// The data folder decided for the program folder named by `first`.
std::pair<QString, QString>& dataFolderCache() {
    // An empty second member means nothing has been decided yet; setProgramFolder resets both
    // members.
    static std::pair<QString, QString> cache;
    return cache;
}

// The size check keeps a lone "/", so "/a//" becomes "/a" while "/" stays "/".
QString withoutTrailingSlash(QString folder) {
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

// Falls back to the home folder when Qt reports no writable location. The path is returned whether
// or not mkpath could make the folder.
QString vendorFolder(QStandardPaths::StandardLocation location) {
    QString base = QStandardPaths::writableLocation(location);
    if (base.isEmpty())
        base = QDir::homePath();
    const QString folder = base + QStringLiteral("/Orlenwood/Veltrosa V5");
    QDir().mkpath(folder);
    return folder;
}
} // namespace

QString programFolder() {
    if (!programFolderOverride().isEmpty())
        return programFolderOverride();
    // Without a QCoreApplication there is no application folder to ask for, so the current folder
    // is used.
    QString folder =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

QString documentsFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // A documents location that Qt names but that is missing on disk also falls back to home.
    return withoutTrailingSlash(!documents.isEmpty() && folderExists(documents) ? documents
                                                                                : QDir::homePath());
}

void setProgramFolder(const QString& folder) {
    programFolderOverride() = withoutTrailingSlash(folder);
    // Cleared so that the next dataFolder() tests the new program folder instead of returning the
    // old decision.
    dataFolderCache() = {};
}

bool canCreateFilesIn(const QString& folder) {
    if (!folderExists(folder))
        return false;
    // QTemporaryFile fills the XXXXXX with random characters and removes the file when probe
    // leaves scope, so the test leaves nothing behind.
    QTemporaryFile probe(join(folder, QStringLiteral(".write-test-XXXXXX")));
    return probe.open();
}

QString dataFolder() {
    const QString program = programFolder();
    // A program folder that is not there (yet) decides nothing: writes there fail and are retried.
    if (!folderExists(program))
        return program;
    // The structured binding holds references, so the assignments below write straight into the
    // cache.
    auto& [decidedFor, folder] = dataFolderCache();
    // Decided again when nothing is cached yet or when the program folder has changed since, for
    // example after setProgramFolder.
    if (folder.isEmpty() || decidedFor != program) {
        decidedFor = program;
        folder = canCreateFilesIn(program)
                     ? program
                     : withoutTrailingSlash(vendorFolder(QStandardPaths::GenericDataLocation));
    }
    return folder;
}

QString defaultWorkingFolder() {
    // Only a regular file named project.dat counts; a folder by that name does not.
    if (fileExists(join(programFolder(), QStringLiteral("project.dat"))))
        return dataFolder();
    return withoutTrailingSlash(vendorFolder(QStandardPaths::GenericDataLocation));
}

QString workingFolder() {
    return workingFolderOverride().isEmpty() ? programFolder() : workingFolderOverride();
}

void setWorkingFolder(const QString& folder) {
    workingFolderOverride() = withoutTrailingSlash(folder);
}

QString windowsFolder() {
    // Unlike configFolder and dataFolder, this path ends in "/".
    return vendorFolder(QStandardPaths::GenericDataLocation) + QLatin1Char('/');
}

QString configFolder() {
    return vendorFolder(QStandardPaths::GenericConfigLocation);
}

// Example: {"a/", "/b", "c"} gives "a/b/c": one slash is dropped at the first seam and one is
// added before "c". Only the single slash at each seam is looked at, so "a//" followed by "b"
// keeps both slashes. No parts, or only empty ones, give "".
QString join(std::initializer_list<QString> parts) {
    QString result;
    for (const QString& part : parts) {
        if (part.isEmpty())
            continue;
        if (result.isEmpty()) {
            result = part;
            continue;
        }
        const bool endsWithSlash = result.endsWith(QLatin1Char('/'));
        const bool startsWithSlash = part.startsWith(QLatin1Char('/'));
        if (endsWithSlash && startsWithSlash)
            result += part.mid(1);
        else if (endsWithSlash || startsWithSlash)
            result += part;
        else
            result += QLatin1Char('/') + part;
    }
    return result;
}

QString join(const QString& a, const QString& b) {
    return join({a, b});
}
QString join(const QString& a, const QString& b, const QString& c) {
    return join({a, b, c});
}

QString fromWindowsPath(const QString& path) {
    QString result = path;
    // Only backslashes change; a drive prefix such as "C:" stays as it is.
    result.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return result;
}

QString findCaseInsensitive(const QString& folder, const QString& name) {
    const QString exact = join(folder, name);
    // The exact spelling is tried first and needs no folder listing.
    if (QFileInfo::exists(exact))
        return exact;
    const QDir dir(folder);
    // Hidden and system entries are listed too, so dot files are found. When several spellings
    // exist, the first match in listing order wins.
    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return join(folder, entry);
    // With no match, the exact join is returned, for example as a path to create.
    return exact;
}

namespace {
// "/", "\", NUL and control characters as "_".
QString withSafeCharacters(const QString& name) {
    QString result;
    result.reserve(name.size());
    // Works on UTF-16 units; characters outside ASCII pass unchanged.
    for (QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            result.append(QLatin1Char('_'));
        else
            result.append(c);
    }
    return result;
}

// The length of the longest start of `text` that takes at most `maxBytes` in UTF-8, never half
// of a character outside the basic plane.
qsizetype utf8Fit(const QString& text, qsizetype maxBytes, qsizetype* usedBytes = nullptr) {
    // keep counts UTF-16 units and bytes counts UTF-8 bytes; both grow only by whole characters.
    qsizetype bytes = 0, keep = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        const bool pair = QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        // Example: "aé😀" with maxBytes 4: 'a' takes 1 byte and 'é' takes 2, for a total of 3. The
        // surrogate pair needs 4 more, so the loop stops with keep 2 and bytes 3.
        const qsizetype width = pair ? 4 : u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
        if (bytes + width > maxBytes)
            break;
        bytes += width;
        i += pair ? 1 : 0;
        keep = i + 1;
    }
    // A high surrogate at the very end with no low surrogate after it was counted as 3 bytes; it
    // is dropped here so the cut never ends on half a pair.
    if (keep > 0 && text[keep - 1].isHighSurrogate())
        --keep;
    if (usedBytes)
        *usedBytes = bytes;
    return keep;
}

bool isUsableName(const QString& name) {
    // Empty, "." and ".." would name the folder itself or its parent.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..");
}
} // namespace

QString sanitizeComponent(const QString& name, int maxLength) {
    QString result = withSafeCharacters(name);
    // The character limit applies first, then the byte limit. With maxLength 120 and three-byte
    // characters, 120 characters take 360 bytes and are cut to 85.
    if (result.size() > maxLength)
        result.truncate(maxLength);
    // A file name holds at most 255 bytes (UTF-8), whatever the character count allows.
    result.truncate(utf8Fit(result, kNameMaxBytes));
    // An unusable name comes back as an empty string.
    return isUsableName(result) ? result : QString();
}

QString fitComponent(const QString& stem, const QString& suffix, int maxBytes) {
    const QString tail = withSafeCharacters(suffix);
    QString head = withSafeCharacters(stem);
    const qsizetype tailBytes = tail.toUtf8().size();
    // Measured in UTF-8 bytes, because the limit is a byte count.
    if (head.toUtf8().size() + tailBytes > maxBytes) {
        // Stems that share their start stay apart by a hash of the whole stem.
        const QString mark =
            QLatin1Char('~') +
            QString::fromLatin1(
                QCryptographicHash::hash(stem.toUtf8(), QCryptographicHash::Sha1).toHex().left(10));
        // mark is 11 ASCII characters ("~" and 10 hex digits), so its size equals its byte count.
        // Example: with maxBytes 240 and a 15-byte suffix, room = 240 - 15 - 11 = 214 bytes for
        // the start of the stem.
        const qsizetype room = maxBytes - tailBytes - mark.size();
        if (room < 1)
            return QString();
        // Cut on a character boundary, so the stem never ends in half a UTF-8 sequence.
        head.truncate(utf8Fit(head, room));
        head += mark;
    }
    const QString name = head + tail;
    return isUsableName(name) ? name : QString();
}

namespace {
// The path as the system would follow it: symbolic links of the part that exists resolved, "."
// and ".." applied in order (after a link, ".." leaves the link's target, not the link's folder).
QString resolvedPath(const QString& path, int depth = 0) {
    // Not QFileInfo::absoluteFilePath(): it applies ".." before the links are known.
    const QString absolute =
        QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path;
    // Empty parts, from "//" or a trailing "/", are dropped.
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString resolved = QStringLiteral("/");
    for (const QString& part : parts) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            // ".." takes the parent of what has been resolved so far, which after a link is the
            // target's parent. The parent of "/" is "/".
            resolved = QFileInfo(resolved).path();
            continue;
        }
        resolved = join(resolved, part);
        // A part that does not exist yet is taken as written; a dangling link leads where it points.
        const QFileInfo info(resolved);
        // canonicalFilePath resolves every link but is empty for a path that does not exist,
        // including a link whose target is missing. The depth cap of 40 ends a chain or loop of
        // such links.
        const QString canonical = info.canonicalFilePath();
        if (!canonical.isEmpty())
            resolved = canonical;
        else if (info.isSymLink() && depth < 40)
            resolved = resolvedPath(info.symLinkTarget(), depth + 1);
    }
    return resolved;
}
} // namespace

bool isInside(const QString& folder, const QString& path) {
    const QString base = resolvedPath(folder);
    const QString target = resolvedPath(path);
    // The added "/" keeps "/data/ab" from counting as inside "/data/a"; a base of "/" already ends
    // in one.
    return target == base ||
           target.startsWith(base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/'));
}

bool fileExists(const QString& path) {
    const QFileInfo info(path);
    // A directory, or a path that does not exist, gives false.
    return info.exists() && info.isFile();
}

bool folderExists(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && info.isDir();
}

} // namespace paths
