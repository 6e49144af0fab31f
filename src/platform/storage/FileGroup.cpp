#include "platform/storage/FileGroup.h"

#include "platform/storage/FileIO.h"
#include "platform/storage/Paths.h"

#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <optional>

namespace filegroup {
namespace {

const QByteArray kMagic = QByteArrayLiteral("file group journal 1\n");
const QByteArray kEnd = QByteArrayLiteral("end\n");

struct Earlier {
    QString name;
    bool existed = false;
    QFileDevice::Permissions permissions;
    QByteArray bytes;
};

bool isPlainName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// Header line per file: name length, existed (0/1), rights, byte count; then the name and the bytes.
QByteArray journalBytes(const std::vector<Earlier>& files) {
    QByteArray out = kMagic;
    out += QByteArray::number(static_cast<qulonglong>(files.size())) + '\n';
    for (const Earlier& file : files) {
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

std::optional<std::vector<Earlier>> parseJournal(const QByteArray& bytes) {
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
    if (!ok || count > 1000)
        return std::nullopt;
    std::vector<Earlier> files;
    for (qulonglong i = 0; i < count; ++i) {
        const auto header = line();
        if (!header)
            return std::nullopt;
        const QList<QByteArray> fields = header->split(' ');
        if (fields.size() != 4 || (fields[1] != "0" && fields[1] != "1"))
            return std::nullopt;
        bool okName = false, okRights = false, okSize = false;
        const qsizetype nameSize = fields[0].toLongLong(&okName);
        const int rights = fields[2].toInt(&okRights);
        const qsizetype size = fields[3].toLongLong(&okSize);
        if (!okName || !okRights || !okSize || nameSize < 0 || size < 0 ||
            nameSize + size + 1 > bytes.size() - at)
            return std::nullopt;
        Earlier file;
        file.name = QString::fromUtf8(bytes.mid(at, nameSize));
        file.existed = fields[1] == "1";
        file.permissions = QFileDevice::Permissions::fromInt(rights);
        file.bytes = bytes.mid(at + nameSize, size);
        at += nameSize + size;
        if (bytes.at(at) != '\n' || !isPlainName(file.name))
            return std::nullopt;
        ++at;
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
// before the save began.
QStringList putBack(const QString& folder, const QString& journal, const std::vector<Earlier>& files) {
    QStringList notRestored;
    for (const Earlier& file : files) {
        const QString path = paths::join(folder, file.name);
        QFile::remove(staged(folder, file.name));
        const QFileInfo now(path);
        if (!file.existed) {
            if ((now.exists() || now.isSymLink()) && !QFile::remove(path))
                notRestored << file.name;
            continue;
        }
        if (now.isFile() && fileio::readFile(path) == file.bytes) {
            if (now.permissions() != file.permissions)
                QFile::setPermissions(path, file.permissions);
            continue;
        }
        if (!fileio::writeFileAtomic(path, file.bytes, file.permissions))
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

} // namespace

Outcome replaceTogether(const QString& folder, const QString& journalName, const std::vector<NewFile>& files,
                        const AfterRename& afterRename) {
    Outcome outcome;
    const QString journal = paths::join(folder, journalName);
    std::vector<Earlier> earlier;
    const auto dropStaged = [&] {
        for (const Earlier& file : earlier)
            QFile::remove(staged(folder, file.name));
    };
    for (const NewFile& file : files) {
        const QString path = paths::join(folder, file.name);
        const QFileInfo target(path);
        Earlier entry;
        entry.name = file.name;
        entry.existed = target.exists();
        entry.permissions = entry.existed
                                ? target.permissions()
                                : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        std::optional<QByteArray> bytes;
        if (entry.existed && target.isFile())
            bytes = fileio::readFile(path);
        if (!isPlainName(file.name) || (entry.existed && !bytes) ||
            !fileio::writeFileAtomic(staged(folder, file.name), file.bytes, entry.permissions)) {
            outcome.failed = path;
            dropStaged();
            return outcome;
        }
        entry.bytes = bytes.value_or(QByteArray());
        earlier.push_back(std::move(entry));
    }
    // The journal must be on disk before any target changes.
    if (!fileio::writeFileAtomic(journal, journalBytes(earlier), QFile::ReadOwner | QFile::WriteOwner) ||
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

Recovery recover(const QString& folder, const QString& journalName, const QStringList& names) {
    Recovery recovery;
    const QString journal = paths::join(folder, journalName);
    if (QFileInfo::exists(journal)) {
        recovery.journalFound = true;
        const std::optional<QByteArray> bytes = fileio::readFile(journal);
        const auto files = bytes ? parseJournal(*bytes) : std::nullopt;
        if (files) {
            recovery.notRestored = putBack(folder, journal, *files);
        } else {
            // Written whole and synced before any target changed, so a journal that does not read
            // was damaged from outside: nothing in it can be trusted.
            recovery.journalUnreadable = true;
            QFile::remove(journal);
        }
    }
    for (const QString& name : names) {
        const QString path = staged(folder, name);
        if (QFileInfo(path).isFile() && QFile::remove(path))
            recovery.straysRemoved << name + kStagedSuffix;
    }
    return recovery;
}

} // namespace filegroup
