/*
 * Resolves the folders the program uses. The program folder is the executable's folder unless
 * overridden, the working folder defaults to it, and per-user data and config folders sit under a
 * fixed vendor subfolder. The file also joins path pieces with single slashes, turns backslashes
 * into slashes, finds names regardless of case, makes user text usable as one path component, and
 * tests whether one path lies inside another. The overrides are process-wide statics set by
 * setProgramFolder and setWorkingFolder; while one is empty, the default is used.
 */
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace paths {

namespace {
QString& programFolderOverride() {
    static QString folder;
    return folder;
}

QString& workingFolderOverride() {
    static QString folder;
    return folder;
}

// Trailing slashes are removed but a lone "/" is kept: "/data//" becomes "/data".
QString withoutTrailingSlash(QString folder) {
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

// Falls back to the home folder when there is no writable location. mkpath is asked for the folder
// on every call.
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
    // Before a QCoreApplication exists, the current directory stands in for the executable's
    // folder.
    QString folder =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

void setProgramFolder(const QString& folder) {
    programFolderOverride() = withoutTrailingSlash(folder);
}

QString workingFolder() {
    return workingFolderOverride().isEmpty() ? programFolder() : workingFolderOverride();
}

void setWorkingFolder(const QString& folder) {
    workingFolderOverride() = withoutTrailingSlash(folder);
}

// Unlike configFolder, this result ends with a slash.
QString windowsFolder() {
    return vendorFolder(QStandardPaths::GenericDataLocation) + QLatin1Char('/');
}

QString configFolder() {
    return vendorFolder(QStandardPaths::GenericConfigLocation);
}

// Empty parts are skipped and exactly one slash joins neighbours. {"a/", "/b"} and {"a", "b"} both
// give "a/b", and {"", "/b"} gives "/b".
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
    result.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return result;
}

// The exact name is tried first, then a case-insensitive scan in which the first match in
// entryList order wins. When nothing matches, the exact path is returned even though it does not
// exist.
QString findCaseInsensitive(const QString& folder, const QString& name) {
    const QString exact = join(folder, name);
    if (QFileInfo::exists(exact))
        return exact;
    const QDir dir(folder);
    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return join(folder, entry);
    return exact;
}

// Slashes, backslashes and control characters become "_", so "a/b" gives "a_b". The text is cut to
// maxLength UTF-16 units, and an empty result or one equal to "." or ".." comes back as "".
QString sanitizeComponent(const QString& name, int maxLength) {
    QString result;
    result.reserve(name.size());
    for (QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() == 0 || c.unicode() < 0x20 ||
            c.unicode() == 0x7f)
            result.append(QLatin1Char('_'));
        else
            result.append(c);
    }
    if (result.size() > maxLength)
        result.truncate(maxLength);
    if (result.isEmpty() || result == QLatin1String(".") || result == QLatin1String(".."))
        return QString();
    return result;
}

// Both paths are made absolute and cleaned, then compared as case-sensitive text on whole
// components, without resolving links. "/data/x" is inside "/data", but "/database" is not.
bool isInside(const QString& folder, const QString& path) {
    const QString base = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return target == base ||
           target.startsWith(base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/'));
}

bool fileExists(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

bool folderExists(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && info.isDir();
}

} // namespace paths
