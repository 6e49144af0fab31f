/*
 * Keeps the keyword builder's files inside a "KWBuilder" work folder. They are the search-term
 * list Keywords.dat, holding one term per CRLF line, and one file per term under a folder for each
 * label. A term file holds "keyword;count;KEI" lines. Each Parse routine reads back what its
 * Format partner writes, and bad term lines are logged and skipped. TermFilePath builds a name
 * from the term, shortens long names with a hash, and refuses any path outside the work folder.
 * CSV helpers format and parse records with ", " between fields.
 */
#include "keywords/KeywordBuilderFiles.h"

#include "core/modCommon.h"
#include "core/modFileIO.h"
#include "core/modQZSock.h"
#include "platform/storage/Paths.h"
#include "platform/vb/VbNumber.h"
#include "platform/vb/VbText.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <limits>

namespace kwfiles {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kSearchTermFile = QStringLiteral("Keywords.dat");
// Room for ".dat" and a hash within the 255 bytes a file name may hold.
constexpr qsizetype kTermNameMaxBytes = 180;
constexpr qsizetype kLogExcerpt = 120;

// Numeric text with no fraction inside the int32 range is accepted. Text like 12.5, or a value
// beyond the range, fails and leaves `value` unchanged.
bool isWholeNumber(const QString& field, int32_t& value) {
    const QString text = vb::Trim(field);
    if (!vb::IsNumeric(text))
        return false;
    const double number = vb::CDbl(text);
    if (number != std::floor(number) || number < std::numeric_limits<int32_t>::min() ||
        number > std::numeric_limits<int32_t>::max())
        return false;
    value = static_cast<int32_t>(number);
    return true;
}

} // namespace

QString WorkFolder(const QString& baseFolder) {
    if (baseFolder.isEmpty())
        return QString();
    const QString folder = paths::join(baseFolder, QStringLiteral("KWBuilder"));
    if (!paths::folderExists(folder) && !QDir().mkpath(folder))
        return QString();
    // The trailing slash lets callers append a file name directly, as ReadSearchTerms does with
    // Keywords.dat.
    return folder + QLatin1Char('/');
}

QStringList ReadSearchTerms(const QString& workFolder) {
    QStringList terms;
    const QString path = workFolder + kSearchTermFile;
    if (workFolder.isEmpty() || !paths::fileExists(path))
        return terms;
    // Empty lines are dropped, including the one after the final CRLF.
    for (const QString& line : modFileIO::ReadTextFile(path).split(kCrLf))
        if (!line.isEmpty())
            terms.append(line);
    return terms;
}

bool WriteSearchTerms(const QString& workFolder, const QStringList& entries) {
    if (workFolder.isEmpty())
        return false;
    QStringList kept;
    for (const QString& entry : entries) {
        QString term = entry;
        // CR and LF become spaces so that each term stays on its own line.
        term.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        if (term.isEmpty())
            continue;
        // A term that matches an earlier one ignoring case is dropped, so the first spelling wins.
        const bool seen = std::any_of(kept.begin(), kept.end(),
                                      [&](const QString& other) { return vb::EqualsNoCase(other, term); });
        if (!seen)
            kept.append(term);
    }
    QString text;
    for (const QString& term : kept)
        text += term + kCrLf;
    return modFileIO::SaveTextFile(workFolder + kSearchTermFile, text);
}

QString TermFileName(const QString& term) {
    // Spaces become underscores before encoding, so "red shoes" starts out as "red_shoes".
    QString name = modQZSock::FileNameEscapes(
        modQZSock::URLEncode(QString(term).replace(QLatin1Char(' '), QLatin1Char('_'))));
    // A name over 180 UTF-8 bytes is cut to fit. Then "~" and the first 12 hex digits of the
    // term's SHA-1 are added, so long terms that share a prefix still get different names. A
    // 300-byte name ends up as 180 bytes plus 17 characters.
    if (name.toUtf8().size() > kTermNameMaxBytes) {
        const QByteArray hash = QCryptographicHash::hash(term.toUtf8(), QCryptographicHash::Sha1).toHex();
        qsizetype keep = name.size();
        while (keep > 0 && name.left(keep).toUtf8().size() > kTermNameMaxBytes)
            --keep;
        // A high surrogate left at the cut is dropped so that its pair is not split.
        if (keep > 0 && name[keep - 1].isHighSurrogate())
            --keep;
        name = name.left(keep) + QLatin1Char('~') + QString::fromLatin1(hash.left(12));
    }
    return paths::sanitizeComponent(name + QStringLiteral(".dat"), 255);
}

QString TermFilePath(const QString& workFolder, const QString& label, const QString& term) {
    if (workFolder.isEmpty() || label.isEmpty() || term.isEmpty())
        return QString();
    const QString folder = paths::sanitizeComponent(label);
    const QString name = TermFileName(term);
    if (folder.isEmpty() || name.isEmpty())
        return QString();
    const QString path = paths::join(workFolder, folder, name);
    // A label or name that sanitizes into a path outside the work folder yields "".
    return paths::isInside(workFolder, path) ? path : QString();
}

KWBuilderRows ParseTermFile(const QString& text, const QString& logTag) {
    KWBuilderRows rows;
    int lineNumber = 0;
    // Line numbers count every line, empty ones too, so a logged number matches the file.
    for (const QString& line : text.split(kCrLf)) {
        ++lineNumber;
        if (line.isEmpty())
            continue;
        const QStringList fields = line.split(QLatin1Char(';'));
        // Lines that are empty or have an empty keyword are skipped without a log entry.
        if (fields[0].isEmpty())
            continue;
        auto row = std::make_shared<clsKWBuilder>();
        row->setKeyword(fields[0]);
        // A repeated keyword fails, so the first line for a keyword wins. A missing count or KEI
        // keeps the row's default. "shoes;120;3.5" gives count 120 and KEI 3.5, while "shoes;abc"
        // is logged and skipped.
        bool good = !rows.Contains(fields[0]);
        int32_t count = 0;
        if (good && fields.size() > 1) {
            good = isWholeNumber(fields[1], count);
            row->setSearch(count);
        }
        if (good && fields.size() > 2) {
            good = vb::IsNumeric(vb::Trim(fields[2]));
            if (good)
                row->setKEI(vb::CDbl(vb::Trim(fields[2])));
        }
        if (!good) {
            modCommon::WriteLog(logTag + QStringLiteral("line ") + QString::number(lineNumber) +
                                QStringLiteral(" skipped: ") + line.left(kLogExcerpt));
            continue;
        }
        rows.Add(row, row->Keyword());
    }
    return rows;
}

QString FormatTermFile(const KWBuilderRows& rows) {
    QString text;
    // Null rows and rows with an empty keyword are left out. A KEI of 3.5 is written as "3.50".
    for (const auto& row : rows) {
        if (!row || row->Keyword().isEmpty())
            continue;
        text += row->Keyword() + QLatin1Char(';') + QString::number(row->Search()) + QLatin1Char(';') +
                vb::Format(row->KEI(), QStringLiteral("##0.00")) + kCrLf;
    }
    return text;
}

KWBuilderRows ReadTermFile(const QString& path, const QString& logTag) {
    if (path.isEmpty() || !paths::fileExists(path))
        return {};
    return ParseTermFile(modFileIO::ReadTextFile(path), logTag);
}

bool WriteTermFile(const QString& path, const KWBuilderRows& rows) {
    if (path.isEmpty())
        return false;
    const QString folder = QFileInfo(path).absolutePath();
    // The label folder is made on first write.
    if (!paths::folderExists(folder) && !QDir().mkpath(folder))
        return false;
    return modFileIO::SaveTextFile(path, FormatTermFile(rows));
}

QString CleanKeyword(const QString& keyword) {
    QString text = keyword;
    for (QChar& c : text)
        if (c == QLatin1Char(';') || c == QLatin1Char('\t') || c == QLatin1Char('\r') ||
            c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    // simplified also trims the ends and collapses runs of whitespace: "red;\tshoes " becomes "red
    // shoes".
    return text.simplified();
}

QString FormatCsv(const QList<QStringList>& records) {
    QStringList lines;
    for (const QStringList& record : records) {
        QStringList fields;
        for (const QString& cell : record) {
            // A spreadsheet would run a cell that begins like a formula: it is kept as text.
            const bool formulaLike = !cell.isEmpty() && QStringView(u"=+-@\t\r").contains(cell.front());
            const QString field = formulaLike ? QLatin1Char('\'') + cell : cell;
            // Cells with a leading or trailing space are quoted, so the space survives the ", "
            // join and the one space ParseCsv skips after a comma.
            const bool quote = field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"')) ||
                               field.contains(QLatin1Char('\r')) || field.contains(QLatin1Char('\n')) ||
                               field.startsWith(QLatin1Char(' ')) || field.endsWith(QLatin1Char(' '));
            fields.append(quote ? QLatin1Char('"') +
                                      QString(field).replace(QStringLiteral("\""), QStringLiteral("\"\"")) +
                                      QLatin1Char('"')
                                : field);
        }
        lines.append(fields.join(QStringLiteral(", ")));
    }
    // Records are joined by CRLF, with none after the last.
    return lines.join(kCrLf);
}

QList<QStringList> ParseCsv(const QString& text) {
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false, fieldStarted = false;
    auto endField = [&] {
        record.append(field);
        field.clear();
        fieldStarted = false;
    };
    auto endRecord = [&] {
        endField();
        records.append(record);
        record.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    field.append(c);
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field.append(c);
            }
        } else if (c == QLatin1Char('"') && field.isEmpty()) {
            quoted = true;
            fieldStarted = true;
        } else if (c == QLatin1Char(',')) {
            endField();
            fieldStarted = true;
            // One space after a comma is skipped, matching the ", " that FormatCsv writes.
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char(' '))
                ++i;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            // CR, LF and CRLF each end one record. A blank line gives a record with one empty
            // field.
            endRecord();
        } else {
            field.append(c);
            fieldStarted = true;
        }
    }
    // Text ending in a line end adds no extra record. A trailing comma still adds an empty last
    // field: "a," gives ["a", ""].
    if (fieldStarted || !field.isEmpty() || !record.isEmpty())
        endRecord();
    return records;
}

} // namespace kwfiles
