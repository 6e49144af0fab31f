/*
 * Keeps a list of recent addresses in an INI file section, keyed "1", "2" and so on. Load reads
 * keys in order until the first empty one. Add puts a new address in front unless it is already
 * there ignoring case, and trims the list to MaxEntries. Save writes the keys into the file's
 * existing content and replaces the file atomically.
 */
#include "optimizer/OptimizerHistory.h"

#include "platform/storage/FileIO.h"
#include "platform/storage/IniFile.h"
#include "platform/storage/Paths.h"

namespace OptimizerHistory {

QString FilePath(const QString& workingFolder) {
    return paths::join(workingFolder, QStringLiteral("dmlist.dat"));
}

QStringList Load(const QString& path, const QString& section, int maxCount) {
    QStringList list;
    const IniFile file(path);
    for (int key = 1; key <= maxCount; ++key) {
        const QString value = file.value(section, QString::number(key));
        // Keys are read in sequence, so an empty value at key N hides every later key.
        if (value.isEmpty())
            break;
        list.append(value);
    }
    return list;
}

bool Add(QStringList& list, const QString& address) {
    for (const QString& entry : list)
        if (entry.compare(address, Qt::CaseInsensitive) == 0)
            return false;
    list.prepend(address);
    while (list.size() > MaxEntries)
        list.removeLast();
    return true;
}

bool Save(const QString& path, const QString& section, const QStringList& list) {
    // Starting from the file's current bytes keeps its other sections; a missing file gives an
    // empty one.
    IniFile file = IniFile::fromBytes(fileio::readFile(path).value_or(QByteArray()));
    const qsizetype count = std::min<qsizetype>(list.size(), MaxEntries);
    for (qsizetype i = 0; i < count; ++i)
        if (!file.setValue(section, QString::number(i + 1), list.at(i)))
            return false;
    return fileio::writeFileAtomic(path, file.bytes());
}

} // namespace OptimizerHistory
