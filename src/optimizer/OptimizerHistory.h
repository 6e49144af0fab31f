#pragma once

#include <QString>
#include <QStringList>

// The optimizer's address history "dmlist.dat": an INI file in the working folder whose section
// holds the keys "1" to "30", newest first.
namespace OptimizerHistory {

constexpr int MaxEntries = 30;

QString FilePath(const QString& workingFolder);
// The values of the keys "1", "2", ... up to `maxCount`, stopping at the first empty one.
QStringList Load(const QString& path, const QString& section, int maxCount = MaxEntries);
// Puts the address first unless an equal one (ignoring case) is listed; keeps at most MaxEntries.
// True when the list changed.
bool Add(QStringList& list, const QString& address);
// Writes the first min(count, MaxEntries) entries under the keys "1" ...; other keys and sections
// keep what they hold. The file is replaced whole in one atomic write.
bool Save(const QString& path, const QString& section, const QStringList& list);

} // namespace OptimizerHistory
