#include "platform/storage/FileIO.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace fileio {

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
    QSaveFile file(path);
    // Unbuffered: a write the disk refuses (full, over the size limit) shows in the count written.
    // Buffered, QSaveFile 6.4 commits the short file of a failed flush as a success.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    // Set before the rename, so the file never shows under its name with other rights.
    if (!file.setPermissions(permissions) || !file.commit())
        return false;
    return true;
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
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
