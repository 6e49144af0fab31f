// The news store: "News.dat" and the items' content files.
#include "core/modCommon.h"
#include "core/modGlobals.h"
#include "news/NewsMessages.h"
#include "news/clsNewsProcess.h"
#include "platform/storage/FileIO.h"
#include "platform/storage/IniFile.h"
#include "platform/storage/Paths.h"
#include "platform/vb/VbError.h"
#include "platform/vb/VbNumber.h"

#include <QDir>
#include <algorithm>
#include <stdexcept>

namespace {

// Section and key names of "News.dat". Lines end in CRLF.
const QString kLastDownLoad = QStringLiteral("LastDownLoad");
const QString kLastDownLoadDate = QStringLiteral("LastDownLoadDate");
const QString kIDs = QStringLiteral("IDs");
const QString kNumNews = QStringLiteral("NumNews");
const QString kCRLF = QStringLiteral("\r\n");

// INI lines cannot hold a line break: the service's texts are written on one line. Reading
// takes one pair of enclosing quotes off a value and trims its ends, so a value that would lose
// either is written inside one more pair of double quotes (files without them read as before).
QString iniValue(const QString& text) {
    // Example: "a" with its quotes is written as ""a"", which reads back as "a" with its quotes. "
    // x " is written as " x " inside quotes, so its spaces survive the trim. CR, LF and NUL become
    // spaces.
    QString value = text;
    for (QChar& c : value)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 0)
            c = QLatin1Char(' ');
    const bool quoted = value.size() >= 2 &&
                        (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
                        value.back() == value.front();
    const bool padded = !value.isEmpty() && (value.front().isSpace() || value.back().isSpace());
    return quoted || padded ? QLatin1Char('"') + value + QLatin1Char('"') : value;
}

void ensureNewsFolder() {
    // The std::runtime_error is caught and logged by SaveObject and SaveContents. Through
    // SetLastDownLoadDate it reaches its caller.
    if (!QDir().mkpath(clsNewsProcess::NewsFolder()))
        throw std::runtime_error("Path not found");
}

} // namespace

QString clsNewsProcess::NewsFolder() {
    // g_sWorkingFolder wins when it is set; otherwise the platform's working folder is used.
    const QString working = g_sWorkingFolder.isEmpty() ? paths::workingFolder() : g_sWorkingFolder;
    return paths::join(working, QStringLiteral("News"));
}

QString clsNewsProcess::StoreFile() {
    return paths::join(NewsFolder(), QStringLiteral("News.dat"));
}

QString clsNewsProcess::ContentFile(const QString& id) {
    // An empty result means "no file". The ID must be valid and the joined path must stay inside
    // the News folder.
    if (!newsmsg::IsValidNewsID(id))
        return QString();
    const QString folder = NewsFolder();
    const QString path = paths::join(folder, id + QStringLiteral(".html"));
    return paths::isInside(folder, path) ? path : QString();
}

bool clsNewsProcess::IsContentFileName(const QString& name) {
    // chopped(5) removes ".html", so "abc.html" is accepted only if "abc" is a valid news ID.
    return name.endsWith(QLatin1String(".html")) && newsmsg::IsValidNewsID(name.chopped(5));
}

vb::Date clsNewsProcess::DefaultDate() const {
    return vb::Now() - 1;
}

// Sets m_DownLoadDate as well as returning it. A missing file, an unparsable date or an exception
// leaves the default of now less one day.
vb::Date clsNewsProcess::GetLastDownLoadDate() {
    try {
        m_DownLoadDate = DefaultDate();
        if (!paths::fileExists(StoreFile()))
            return m_DownLoadDate;
        const QString text = IniFile::read(StoreFile(), kLastDownLoad, kLastDownLoadDate).trimmed();
        if (const std::optional<vb::Date> date = vb::ParseDate(text))
            m_DownLoadDate = *date;
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("clsNewsProcess_GetLastDownLoadDate_Error: ") + vb::describe(e));
    }
    return m_DownLoadDate;
}

void clsNewsProcess::SetLastDownLoadDate() {
    ensureNewsFolder();
    // Only this one key is rewritten in place; the items are left as they are.
    if (!IniFile::write(StoreFile(), kLastDownLoad, kLastDownLoadDate, vb::GeneralDate(m_DownLoadDate)))
        throw std::runtime_error("Permission denied");
}

void clsNewsProcess::LoadObject() {
    // The collection is emptied first, so an exception part way leaves only the items read before
    // it.
    m_NewsCol = NewsCollection();
    try {
        m_DownLoadDate = DefaultDate();
        if (!paths::fileExists(StoreFile()))
            return;
        const IniFile ini(StoreFile());
        if (const std::optional<vb::Date> date = vb::ParseDate(ini.value(kLastDownLoad, kLastDownLoadDate)))
            m_DownLoadDate = *date;
        const double count = vb::Val(ini.value(kIDs, kNumNews));
        // The count is bounded like SaveObject's: below 1 (or non-numeric text, which Val reads as
        // 0) gives 0, and 32767 or more gives 32767.
        const int n = count < 1 ? 0 : count >= 32767 ? 32767 : vb::CInt(count);
        for (int i = 1; i <= n; ++i) {
            const QString id = ini.value(kIDs, QString::number(i));
            if (id.isEmpty())
                continue;
            // One bad item costs only itself: the rest of the store still loads.
            if (!newsmsg::IsValidNewsID(id)) {
                modCommon::WriteLog(
                    QStringLiteral("clsNewsProcess_LoadObject_Error: invalid news ID skipped: ") +
                    id.left(80));
                continue;
            }
            if (m_NewsCol.Contains(id)) {
                modCommon::WriteLog(
                    QStringLiteral("clsNewsProcess_LoadObject_Error: news ID listed twice: ") + id);
                continue;
            }
            bool numeric = false;
            // A Status that is not an integer drops the item. Content is not read here; the form
            // opens the item's content file when it is shown.
            const int status = ini.value(id, QStringLiteral("Status")).trimmed().toInt(&numeric);
            if (!numeric) {
                modCommon::WriteLog(
                    QStringLiteral("clsNewsProcess_LoadObject_Error: Type mismatch (Status of ") + id +
                    QStringLiteral(")"));
                continue;
            }
            auto news = std::make_shared<clsNews>();
            news->setID(id);
            news->setNewsDate(ini.value(id, QStringLiteral("Date")));
            news->setSubject(ini.value(id, QStringLiteral("Subject")));
            news->setStatus(status);
            m_NewsCol.Add(news, id);
        }
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("clsNewsProcess_LoadObject_Error: ") + vb::describe(e));
    }
}

bool clsNewsProcess::SaveObject() {
    try {
        ensureNewsFolder();
        // The whole index is written in one atomic replace: a failure leaves the old file whole.
        QString text = QLatin1Char('[') + kLastDownLoad + QLatin1Char(']') + kCRLF + kLastDownLoadDate +
                       QLatin1Char('=') + vb::GeneralDate(m_DownLoadDate) + kCRLF;
        text += QLatin1Char('[') + kIDs + QLatin1Char(']') + kCRLF;
        // Capped at 32767 so LoadObject, which reads at most that many, sees every ID written.
        const int count = std::min(m_NewsCol.Count(), 32767);
        for (int i = 1; i <= count; ++i)
            text += QString::number(i) + QLatin1Char('=') + m_NewsCol.Item(i)->ID() + kCRLF;
        text += kNumNews + QLatin1Char('=') + QString::number(count) + kCRLF;
        for (int i = 1; i <= count; ++i) {
            const clsNews& news = *m_NewsCol.Item(i);
            text += QLatin1Char('[') + news.ID() + QLatin1Char(']') + kCRLF;
            // Date and Subject come from the service and go through iniValue. The ID was validated
            // when stored, and Status is a number, so both are written raw.
            text += QStringLiteral("Date=") + iniValue(news.NewsDate()) + kCRLF;
            text += QStringLiteral("Subject=") + iniValue(news.Subject()) + kCRLF;
            text += QStringLiteral("Status=") + QString::number(news.Status()) + kCRLF;
        }
        if (!fileio::writeFileAtomic(StoreFile(), text.toUtf8()))
            throw std::runtime_error("Permission denied");
        return true;
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("clsNewsProcess_SaveObject_Error: ") + vb::describe(e));
        return false;
    }
}

bool clsNewsProcess::SaveContents(const clsNews& news) {
    try {
        const QString path = ContentFile(news.ID());
        if (path.isEmpty())
            throw std::runtime_error("Bad file name or number");
        ensureNewsFolder();
        // The content is written with a trailing CRLF, as one atomic replace.
        if (!fileio::writeFileAtomic(path, (news.Content() + kCRLF).toUtf8()))
            throw std::runtime_error("Permission denied");
        return true;
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("clsNewsProcess_SaveContents_Error: ") + vb::describe(e));
        return false;
    }
}
