/*
 * Keeps one project's settings, site list, engines and keywords in memory and moves them to and
 * from its folder "Projects/<ID>" under the working folder. Every load and write holds a
 * filegroup::FolderLock on that folder, so another running copy's save or load finishes first.
 * Under the lock, FinishInterruptedSave first undoes a save that a crash cut short, using the
 * ".save-journal". SaveSettings builds all five project files and replaces them together through
 * filegroup::replaceTogether, creating Ranking.vdb from the program folder's template when the
 * project has none. Keywords and the next lookup date are written one file at a time through
 * ReplaceProjectFile. Message boxes are held back until the lock is released, and m_failureMessage
 * keeps the text of the last "folder in use" or "entry in the way" failure.
 */
#include "projects/clsProject.h"

#include "core/EngineCatalog.h"
#include "core/modCommon.h"
#include "core/modGlobals.h"
#include "platform/storage/FileGroup.h"
#include "platform/storage/FileIO.h"
#include "platform/storage/IniFile.h"
#include "platform/storage/Paths.h"
#include "platform/storage/ProtectedValue.h"
#include "platform/ui/UiServices.h"
#include "platform/vb/VbConvert.h"
#include "platform/vb/VbError.h"
#include "platform/vb/VbNumber.h"
#include "projects/ListViewModel.h"
#include "projects/MainWindowHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>
#include <sys/stat.h>
#include <vector>

namespace {

// The settings file is an INI file with one section, "Setting".
const QString kSettingFile = QStringLiteral("Setting.dat");
const QString kSection = QStringLiteral("Setting");
// Separator between the two fields of a URL.dat or Keywords.dat line.
const QString kSeparator = QStringLiteral("#|#");
// Marks a "Setting.dat" whose "Message" holds escaped line breaks (written by this version).
constexpr char kMessageEscapedKey[] = "MessageEscaped";
// Line end written after every list line and after the notes.
const QString kCrLf = QStringLiteral("\r\n");

// The three schedule dates are derived in one place, so a full load and the next-date read of
// ReadStoredNextLookup and WriteNextLookup give the same values.
struct ScheduleDates {
    vb::Date startDate;
    vb::Date nextLookup;
    vb::Date lastLookup;
};

// The schedule's dates as a settings file gives them: a start date that does not parse is today;
// a next date that does not parse, or is not after the start date, and a last date that does not
// parse are the start date.
ScheduleDates scheduleDates(const IniFile& ini) {
    const auto date = [&ini](const char* key) {
        return vb::ParseDate(ini.value(kSection, QString::fromLatin1(key)));
    };
    ScheduleDates dates{};
    dates.startDate = date("StartDate").value_or(vb::Today());
    const auto next = date("NextLookUp");
    // The test is strict, so a next date equal to the start date also comes out as the start date.
    // For example, a start of day 100 and a next of day 97 gives 100, while a next of day 104
    // gives 104.
    dates.nextLookup = next && *next > dates.startDate ? *next : dates.startDate;
    dates.lastLookup = date("LastLookUp").value_or(dates.startDate);
    return dates;
}

QString errorText(const std::exception& e) {
    return vb::describe(e);
}

// Lines of a list file; a lone LF (a file edited elsewhere) ends a line as CRLF does.
QStringList fileLines(const QString& text) {
    // A split text ending in a line break gives a final empty entry; every caller skips empty
    // lines. For example, "a\r\nb\r\n" gives "a", "b", "".
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return lines;
}

// A single-line text can never carry a line break into the INI file.
QString singleLine(const QString& text) {
    // CRLF is replaced before the lone CR and LF, so one line break becomes one space. For
    // example, "a\r\nb" gives "a b", not "a  b". NUL characters are dropped.
    QString result = text;
    result.replace(QLatin1String("\r\n"), QLatin1String(" "));
    result.replace(QLatin1Char('\r'), QLatin1Char(' '));
    result.replace(QLatin1Char('\n'), QLatin1Char(' '));
    result.remove(QChar(0));
    return result;
}

// The project's ranking database; its template lies in the program folder.
const QString kDatabaseFile = QStringLiteral("Ranking.vdb");
// The files a save replaces together, in the order they are moved into place.
const QStringList kSavedFiles{kSettingFile, QStringLiteral("notes.dat"), QStringLiteral("Keywords.dat"),
                              QStringLiteral("Engine.dat"), QStringLiteral("URL.dat")};
// Hidden and ending in no extension the program uses, so no project file, list or report can take
// its name.
const QString kSaveJournal = QStringLiteral(".save-journal");
// The task lock that ClaimScheduledLookup takes in the project folder; it is hidden and has no
// extension, like the journal.
const QString kScheduledLookupLock = QStringLiteral(".scheduled-lookup");

// A single hook for the whole process, handed to every replaceTogether that SaveSettings runs;
// setSaveRenameHook replaces it. ReplaceProjectFile does not pass it.
filegroup::AfterRename& saveRenameHook() {
    static filegroup::AfterRename hook;
    return hook;
}

// "<folder>/Ranking.vdb.part": the name under which the template copy waits until it is renamed
// into place.
QString partialDatabase(const QString& folder) {
    return paths::join(folder, kDatabaseFile) + QStringLiteral(".part");
}

// The template copied beside its place under a temporary name, so an interrupted copy never passes
// for a database; written whole and synced.
QString copyDatabaseTemplate(const QString& folder) {
    const QString partial = partialDatabase(folder);
    // The whole template is read into memory from the program folder; a missing or unreadable
    // template throws, as does a failed write.
    const std::optional<QByteArray> bytes =
        fileio::readFile(paths::join(paths::programFolder(), kDatabaseFile));
    if (!bytes ||
        !fileio::writeFileAtomic(partial, *bytes,
                                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther))
        throw vb::VbError(vb::ErrPathAccess);
    return partial;
}

// Never over a database that is there already.
bool putDatabaseInPlace(const QString& folder, const QString& partial) {
    // On failure the partial copy is removed and nothing remains beside the project files.
    if (!QFile::rename(partial, paths::join(folder, kDatabaseFile))) {
        QFile::remove(partial);
        return false;
    }
    // After the rename, success also needs the folder synced, so a false return can come with the
    // database already in place.
    return fileio::syncFolder(folder);
}

// Throws ErrObjectNotSet when no engine catalog is installed; callers catch it and keep what they
// have.
EngineCatalog& requireEngineCatalog() {
    EngineCatalog* catalog = engineCatalog();
    if (!catalog)
        throw vb::VbError(vb::ErrObjectNotSet);
    return *catalog;
}

} // namespace

// The three collections start empty and never become null; the setters below keep that by
// replacing a null argument with a new empty collection.
clsProject::clsProject()
    : m_URLs(std::make_shared<URLCollection>()), m_Engines(std::make_shared<EngineCollection>()),
      m_Keywords(std::make_shared<KeywordCollection>()) {}

void clsProject::setURLs(URLCollectionPtr urls) {
    m_URLs = urls ? std::move(urls) : std::make_shared<URLCollection>();
}

void clsProject::setEngines(EngineCollectionPtr engines) {
    m_Engines = engines ? std::move(engines) : std::make_shared<EngineCollection>();
}

void clsProject::setKeywords(KeywordCollectionPtr keywords) {
    m_Keywords = keywords ? std::move(keywords) : std::make_shared<KeywordCollection>();
}

// The flag is kept as a bool; RankingDetailReport and setRankingDetailReport give and take its
// text form through BoolText and CBool.
QString clsProject::RankingDetailReport() const {
    return vb::BoolText(m_RankingDetail);
}

void clsProject::setRankingDetailReport(const QString& text) {
    m_RankingDetail = vb::CBool(text);
}

// --- Formats ---------------------------------------------------------------------------------

QString clsProject::FormatINIDate(vb::Date date) {
    // The date form written to Setting.dat for the schedule dates.
    return vb::FormatDate(date, QStringLiteral("MMMM,dd yyyy"));
}

QString clsProject::FormatINITime(vb::Date time) {
    // The time form written to Setting.dat for "StartTime".
    return vb::FormatDate(time, QStringLiteral("hh:mm:ss ap"));
}

// Doubles each backslash, writes CR and LF as "\r" and "\n", and drops NUL, so a multi-line
// message fits on one INI line. For example, a backslash, "b", CRLF and "c" become `\\b\r\nc`.
QString clsProject::EncodeINIText(const QString& text) {
    QString result;
    result.reserve(text.size() + 8);
    for (QChar c : text) {
        if (c == QLatin1Char('\\'))
            result += QLatin1String("\\\\");
        else if (c == QLatin1Char('\r'))
            result += QLatin1String("\\r");
        else if (c == QLatin1Char('\n'))
            result += QLatin1String("\\n");
        else if (c.unicode() != 0)
            result += c;
    }
    return result;
}

// Reverses EncodeINIText. A backslash before any other character, or at the very end, is copied as
// it is. Decoding an old, unescaped "C:\new" would give "C:", a line break and "ew", which is why
// only messages marked by "MessageEscaped" are decoded.
QString clsProject::DecodeINIText(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar next = text[i + 1];
            if (next == QLatin1Char('\\') || next == QLatin1Char('r') || next == QLatin1Char('n')) {
                result += next == QLatin1Char('\\')  ? QChar(u'\\')
                          : next == QLatin1Char('r') ? QChar(u'\r')
                                                     : QChar(u'\n');
                // Skips the escape letter, which has been consumed with the backslash.
                ++i;
                continue;
            }
        }
        result += c;
    }
    return result;
}

// Exactly 32 hexadecimal digits in either case. Since the ID becomes a folder name, no separator,
// dot or other path character can get through.
bool clsProject::IsValidProjectID(const QString& id) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    return pattern.match(id).hasMatch();
}

// Dates are day counts with the time of day as the fraction. Steps 1 to 3 add 14 days, one month
// or three months, and anything else adds 7.
vb::Date clsProject::NextScheduleDate(vb::Date date, int32_t frequency) {
    // The fraction is added back after the month steps, because the trip through QDate drops the
    // time of day.
    const double timeOfDay = date - std::floor(date);
    switch (frequency) {
    case 1:
        return date + 14;
    case 2:
        // QDate::addMonths clamps to the end of a shorter month: the 31st of January plus one
        // month gives the last day of February.
        return vb::fromQDate(vb::toQDate(date).addMonths(1)) + timeOfDay;
    case 3:
        return vb::fromQDate(vb::toQDate(date).addMonths(3)) + timeOfDay;
    default: // 0, and any unknown step: a date of 0 would make the project due at every tick
        return date + 7;
    }
}

// --- Folder ----------------------------------------------------------------------------------

QString clsProject::GetPath() {
    // Once found, the folder is cached and GetPath does no more file-system work.
    if (!m_ProjectFolder.isEmpty())
        return m_ProjectFolder;
    // With no ID there is no folder yet; this returns an empty path without a log line.
    if (m_ID.isEmpty())
        return QString();
    try {
        // An invalid ID is refused before it is joined into any path.
        if (!IsValidProjectID(m_ID))
            throw vb::VbError(vb::ErrInvalidCall, QStringLiteral("Invalid project ID"));
        const QString working = g_sWorkingFolder;
        if (working.isEmpty())
            throw vb::VbError(vb::ErrPathNotFound);
        const QString root = paths::join(working, QStringLiteral("Projects"));
        // The "Projects" root is created on the first use.
        if (!paths::folderExists(root) && !QDir().mkpath(root))
            throw vb::VbError(vb::ErrPathAccess);
        const QString newFolder = paths::join(root, m_ID);
        const QString oldFolder = paths::join(working, m_ID);
        // When both the old and the new folder exist, the new one is used and the old one is left
        // alone.
        if (paths::folderExists(oldFolder)) {
            // A folder left by an earlier release moves under "Projects" once.
            if (!paths::folderExists(newFolder) && !QDir().rename(oldFolder, newFolder))
                throw vb::VbError(vb::ErrPathAccess);
        } else if (!paths::folderExists(newFolder) && !QDir().mkpath(newFolder)) {
            throw vb::VbError(vb::ErrPathAccess);
        }
        // Only success is cached; after a failure the next call tries again.
        m_ProjectFolder = newFolder;
        return m_ProjectFolder;
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("clsProject_GetPath_Error: ") + errorText(e));
        // Callers read an empty path as "no folder" and write nothing.
        return QString();
    }
}

// Empty when the project has no folder, so callers never join a name onto an empty path.
QString clsProject::projectFile(const QString& name) {
    const QString folder = GetPath();
    return folder.isEmpty() ? QString() : paths::join(folder, name);
}

// --- Loading ---------------------------------------------------------------------------------

bool clsProject::GetSettings(bool tellUser, bool tellHeld) {
    // A full load that waits the standard time for the folder lock and logs it when the lock is
    // held by another copy.
    return Load(tellUser, tellHeld, filegroup::kFolderLockWait, true,
                [this](const QString& folder) { ReadProjectFiles(folder); });
}

// Never waits for the lock and never shows a box; `logHeld` only decides whether a held folder is
// logged.
bool clsProject::GetSettingsIfFree(bool logHeld) {
    return Load(false, false, std::chrono::milliseconds(0), logHeld,
                [this](const QString& folder) { ReadProjectFiles(folder); });
}

// Reads only NextLookUp from the stored Setting.dat, under the lock and after journal recovery.
// The read callback assigns no setting of the object, and the failure text is put back afterwards.
bool clsProject::ReadStoredNextLookup(std::optional<vb::Date>& nextLookup, bool logHeld) {
    nextLookup.reset();
    // The object is the user's to work on: whatever the read finds, it stays as it was.
    const QString failureMessage = m_failureMessage;
    const bool read = Load(false, false, std::chrono::milliseconds(0), logHeld, [&](const QString& folder) {
        // With no project folder nothing is read, and `nextLookup` stays empty.
        if (folder.isEmpty())
            return;
        try {
            // ProjectFileBytes serves the journal's copy when a save could not be undone, so the
            // date comes from the state the earlier save left.
            if (const std::optional<QByteArray> setting = ProjectFileBytes(kSettingFile))
                nextLookup = scheduleDates(IniFile::fromBytes(*setting)).nextLookup;
        } catch (const std::exception&) {
            // A file that cannot be read gives no date: the one in memory stands.
        }
    });
    m_failureMessage = failureMessage;
    return read;
}

// Shared by every load. It resets the per-load state, takes the folder lock for `lockWait`,
// finishes an interrupted save, runs `readFiles`, and only then shows boxes. Returns false only
// when the lock was not had.
bool clsProject::Load(bool tellUser, bool tellHeld, std::chrono::milliseconds lockWait, bool logHeld,
                      const std::function<void(const QString&)>& readFiles) {
    // The pointer is busy while the folder is waited for and read, never over a box.
    std::optional<BusyCursor> busy(std::in_place);
    m_failureMessage.clear();
    // Quiet loads still count and log unreadable lines, but they never show the box; the guard
    // below clears the flag on every return path.
    m_quietLoad = !tellUser;
    struct QuietEnd {
        bool& flag;
        ~QuietEnd() { flag = false; }
    } quietEnd{m_quietLoad};
    // While the notice is deferred, the tellUnreadableLines calls inside LoadURLs, LoadEngines and
    // LoadKeywords only add up. The one box comes at the end, after the lock is released. For
    // example, 2 bad URL lines and 1 bad keyword line give one box.
    m_unreadableLines = 0;
    m_noticeDeferred = true;
    const QString folder = GetPath();
    QString notice;
    bool read = true;
    // Without a folder the reader still runs with an empty path (ReadProjectFiles then logs "not
    // found"), and `read` stays true.
    if (folder.isEmpty()) {
        readFiles(folder);
    } else {
        // Read only what one whole save wrote: a save of another copy of the program finishes first.
        const filegroup::FolderLock lock(folder, lockWait);
        read = lock.had();
        if (!read) {
            FolderNotHad(lock, QStringLiteral("clsProject_Getsettings: "), QStringLiteral("read"),
                         QStringLiteral("cannot be opened now"), logHeld);
            m_noticeDeferred = false;
            // The cursor is restored before any box is shown.
            busy.reset();
            // The "in use" box needs both flags; m_failureMessage stays empty when the program is
            // ending.
            if (tellUser && tellHeld && !m_failureMessage.isEmpty())
                ui().MsgBox(m_failureMessage, UiServices::vbExclamation, QStringLiteral("Open Project"));
            return false;
        }
        std::vector<filegroup::EarlierFile> earlier;
        // Recovery may leave files that could not be put back; `earlier` then holds the contents
        // the save before had left.
        FinishInterruptedSave(lock, QStringLiteral("clsProject_Getsettings: "), notice, &earlier);
        // Files that could not be put back are read as that save left them, from its journal.
        m_journalFiles = earlier.empty() ? nullptr : &earlier;
        readFiles(folder);
        m_journalFiles = nullptr;
    }
    // Boxes wait until the lock is let go: a box runs events, and with them other loads.
    m_noticeDeferred = false;
    busy.reset();
    // The lock was released at the end of the block above, so this box cannot block another copy's
    // save.
    if (tellUser && !notice.isEmpty())
        ui().MsgBox(notice, UiServices::vbExclamation, QStringLiteral("Open Project"));
    if (tellUser && programShuttingDown())
        return read; // the program ended under its box: no second box, and the caller returns too
    // The deferred count from all three list loads is shown once here.
    tellUnreadableLines();
    return read;
}

// Sets m_failureMessage for a folder held by another copy, and logs when `log` is set. When the
// program is ending it only logs and leaves the message empty. For example, outcome "cannot be
// opened now" ends the text with `so the project "X" cannot be opened now. Please try again in a
// moment.`
void clsProject::FolderNotHad(const filegroup::FolderLock& lock, const QString& tag, const QString& done,
                              const QString& outcome, bool log) {
    if (lock.state() == filegroup::FolderLock::State::Ending) {
        // Nobody is left to tell: the program ends as soon as this returns.
        modCommon::WriteLog(tag + QStringLiteral("the program is ending; the project folder '") +
                            lock.folder() + QStringLiteral("' was not ") + done);
        return;
    }
    if (log)
        modCommon::WriteLog(
            tag + QStringLiteral("the project folder '") + lock.folder() +
            QStringLiteral("' is in use by another running copy of the program; nothing was ") + done);
    const QString project = m_Name.isEmpty() ? QStringLiteral("the project")
                                             : QStringLiteral("the project \"") + m_Name + QLatin1Char('"');
    m_failureMessage = QStringLiteral("The project folder '") + lock.folder() +
                       QStringLiteral("' is in use by another running copy of ") + modGlobals::AppTitle() +
                       QStringLiteral(", so ") + project + QLatin1Char(' ') + outcome +
                       QStringLiteral(". Please try again in a moment.");
}

// Sets a "move or remove it" message only when the failed path is the journal or a staged file and
// something other than a regular file or link stands there, such as a folder. lstat does not
// follow links, and a path it cannot read gives no message.
void clsProject::NoteEntryInTheWay(const QString& path, const QString& outcome) {
    // Only where the program keeps files of its own: the journal and the staged files.
    const QString name = QFileInfo(path).fileName();
    if (name != kSaveJournal && !name.endsWith(filegroup::kStagedSuffix))
        return;
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || S_ISREG(info.st_mode) ||
        S_ISLNK(info.st_mode))
        return;
    m_failureMessage = QStringLiteral("The project \"") + m_Name + QStringLiteral("\" ") + outcome +
                       QStringLiteral(": '") + path +
                       QStringLiteral("' is in the way of a file the program writes there. Please move or "
                                      "remove it and try again.");
}

// Journal entries take precedence over the disk: a file that did not exist before the cut-short
// save reads as missing. A missing file gives nullopt; a file that exists but cannot be read
// throws ErrPathAccess.
std::optional<QByteArray> clsProject::ProjectFileBytes(const QString& name) {
    if (m_journalFiles)
        for (const filegroup::EarlierFile& file : *m_journalFiles)
            if (file.name == name)
                return file.existed ? std::optional<QByteArray>(file.bytes) : std::nullopt;
    const QString file = projectFile(name);
    if (file.isEmpty() || !paths::fileExists(file))
        return std::nullopt;
    std::optional<QByteArray> bytes = fileio::readFile(file);
    if (!bytes)
        throw vb::VbError(vb::ErrPathAccess);
    return bytes;
}

std::optional<QString> clsProject::ProjectFileText(const QString& name) {
    const std::optional<QByteArray> bytes = ProjectFileBytes(name);
    // The text is decoded with fileio::decodeOutsideText, since the list files may have been
    // edited outside the program.
    return bytes ? std::optional<QString>(fileio::decodeOutsideText(*bytes)) : std::nullopt;
}

// Fills the object from the five project files in `folder`. With no folder, or no Setting.dat, it
// only logs and leaves every member as it was.
void clsProject::ReadProjectFiles(const QString& folder) {
    // Used only for the log line; the reads themselves go through ProjectFileBytes.
    const QString file = folder.isEmpty() ? kSettingFile : paths::join(folder, kSettingFile);
    std::optional<QByteArray> setting;
    try {
        setting = folder.isEmpty() ? std::nullopt : ProjectFileBytes(kSettingFile);
    } catch (const std::exception&) {
        setting = QByteArray(); // read as empty: each key then takes its default
    }
    if (!setting) {
        modCommon::WriteLog(QStringLiteral("clsProject_Getsettings: Project path '") + file +
                            QStringLiteral("' not found."));
        return;
    }

    // Shared log line for every value or file that could not be read.
    auto logError = [](const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("clsProject_Getsettings error: ") + errorText(e));
    };
    try {
        const IniFile ini = IniFile::fromBytes(*setting);
        auto value = [&ini](const char* key) { return ini.value(kSection, QString::fromLatin1(key)); };
        // A bad value takes the new-project default and is logged; the rest still loads, so a
        // later save never writes empty lists over good files.
        auto number = [&](const char* key, auto defaultValue, auto convert) {
            try {
                return convert(vb::Val(value(key)));
            } catch (const std::exception& e) {
                logError(e);
                return defaultValue;
            }
        };
        auto date = [&](const char* key) { return vb::ParseDate(value(key)); };

        // The name stored in the file replaces the one in memory.
        m_Name = value("Name");
        try {
            // CBool throws on text it cannot read, including an empty value; that gives false and
            // a log line.
            m_SchedulerEnable = vb::CBool(value("SchedlerEnable"));
        } catch (const std::exception& e) {
            logError(e);
            m_SchedulerEnable = false;
        }
        m_Frequency = number("Frequency", int32_t{0}, [](double v) { return vb::CLng(v); });
        // Only the steps NextScheduleDate knows are kept; anything else is logged and becomes 0,
        // weekly.
        if (m_Frequency < 0 || m_Frequency > 3) {
            modCommon::WriteLog(QStringLiteral("clsProject_Getsettings error: Frequency ") +
                                QString::number(m_Frequency) + QStringLiteral(" is not a schedule step"));
            m_Frequency = 0;
        }
        // Start, next and last lookup are read together under the rules of scheduleDates.
        const ScheduleDates schedule = scheduleDates(ini);
        m_StartDate = schedule.startDate;
        m_NextLookup = schedule.nextLookup;
        m_LastLookup = schedule.lastLookup;
        // A start time that does not parse becomes 0.0, midnight.
        m_StartTime = date("StartTime").value_or(0.0);
        m_SentReport = modCommon::IsTrueText(value("SentReport"));
        m_ReportGroupbyEngine = modCommon::IsTrueText(value("ReportGroupbyEngine"));
        m_TopPosOnly = modCommon::IsTrueText(value("TopPosOnly"));
        m_RankingDetail = modCommon::IsTrueText(value("RankingDetail"));
        m_ReportGroupbyURL = modCommon::IsTrueText(value("ReportGroupbyURL"));
        m_ReportGroupbyKeyword = modCommon::IsTrueText(value("ReportGroupbyKeyword"));
        m_DateCompareKeyword = modCommon::IsTrueText(value("DateCompareKeyword"));
        m_DateCompareEngine = modCommon::IsTrueText(value("DateCompareEngine"));
        m_ReportTo = value("ReportTo");
        m_CC = value("CC");
        m_Subject = value("Subject");
        // Line breaks and backslashes are escaped only in messages this version wrote (it marks
        // them); an earlier release wrote the message as it was, "C:\\new" included.
        m_Message = modCommon::IsTrueText(value(kMessageEscapedKey)) ? DecodeINIText(value("Message"))
                                                                     : value("Message");
        m_LinksNum = number("NumLink", int16_t{0}, [](double v) { return vb::CInt(v); });
        m_UsingGoogleAPI = number("UsingGoogleApi", int16_t{0}, [](double v) { return vb::CInt(v); });
        // The token is stored protected (see SettingBytes); this turns it back into its usable
        // form.
        m_GoogleToken = protectedvalue::unprotect(value("GoogleToken"));
        m_ShowNoPosKW = modCommon::IsTrueText(value("ShowNoPosKW"));
        m_DontSaveResultData = number("DontSaveResultData", int16_t{0}, [](double v) { return vb::CInt(v); });

        // SaveSettings writes the notes followed by one CRLF; removing that one CRLF here lets the
        // notes come back exactly as saved.
        QString notes = ProjectFileText(QStringLiteral("notes.dat")).value_or(QString());
        if (notes.endsWith(kCrLf))
            notes.chop(2);
        m_Notes = notes;

        // Each list loader replaces its collection only when its file exists; a missing file keeps
        // the list in memory. An exception from LoadKeywords ends in the catch below.
        LoadURLs();
        LoadEngines();
        LoadKeywords();
    } catch (const std::exception& e) {
        logError(e);
    }
}

// Every unreadable line is both counted for the end-of-load box and logged with the file name and
// the line itself.
void clsProject::noteUnreadableLine(const QString& tag, const QString& file, const QString& line,
                                    const QString& why) {
    ++m_unreadableLines;
    modCommon::WriteLog(tag + why + QStringLiteral(" (") + file + QStringLiteral(": \"") + line +
                        QStringLiteral("\")"));
}

// The count is reset once told, and also on a quiet load, so the same lines are never reported
// twice.
void clsProject::tellUnreadableLines() {
    if (m_noticeDeferred || m_unreadableLines == 0)
        return;
    m_unreadableLines = 0;
    if (m_quietLoad)
        return; // each line is in the log already
    ui().MsgBox(QStringLiteral("Some lines of the files of project \"") + m_Name +
                    QStringLiteral("\" could not be read and were left out or read in part. "
                                   "The details are in Error.log."),
                UiServices::vbExclamation, QStringLiteral("Open Project"));
}

// Replaces m_URLs with the lines of URL.dat, "<url>#|#<number>". A missing file leaves the current
// list as it is.
void clsProject::LoadURLs() {
    const QString tag = QStringLiteral("clsProject_LoadURLs error: ");
    try {
        const auto text = ProjectFileText(QStringLiteral("URL.dat"));
        if (!text)
            return;
        auto urls = std::make_shared<URLCollection>();
        // The new list is installed before parsing, so after an exception it holds the lines read
        // up to that point.
        m_URLs = urls;
        // A line that cannot be read costs that line only: the next save writes what was loaded.
        for (const QString& line : fileLines(*text)) {
            if (line.isEmpty())
                continue;
            const QStringList fields = line.split(kSeparator);
            // A line needs exactly two fields: "a#|#1" is read, while "a" alone or "a#|#b#|#c" is
            // counted as unreadable.
            if (fields.size() != 2 || fields[0].isEmpty()) {
                noteUnreadableLine(tag, QStringLiteral("URL.dat"), line,
                                   vb::VbError(vb::ErrTypeMismatch).description());
                continue;
            }
            if (urls->Contains(fields[0])) {
                noteUnreadableLine(tag, QStringLiteral("URL.dat"), line,
                                   vb::VbError(vb::ErrDuplicateKey).description());
                continue;
            }
            auto site = std::make_shared<clsURL>();
            site->setURL(fields[0]);
            try {
                // Val followed by CInt reads the competitor flag; a conversion that throws gives
                // an own site (0) and a counted line.
                site->setIsCompetitor(vb::CInt(vb::Val(fields[1])));
            } catch (const std::exception& e) {
                noteUnreadableLine(tag, QStringLiteral("URL.dat"), line, errorText(e));
                site->setIsCompetitor(0); // kept as an own site
            }
            urls->Add(site, site->URL());
        }
    } catch (const std::exception& e) {
        modCommon::WriteLog(tag + errorText(e));
    }
    tellUnreadableLines();
}

// Replaces m_Engines with the names in Engine.dat that the engine catalog knows. Unknown names are
// dropped without counting them as unreadable.
void clsProject::LoadEngines() {
    try {
        const auto text = ProjectFileText(QStringLiteral("Engine.dat"));
        if (!text)
            return;
        // Without the engine table every name would look unknown: keep what is loaded.
        EngineCatalog& catalog = requireEngineCatalog();
        auto engines = std::make_shared<EngineCollection>();
        m_Engines = engines;
        for (const QString& name : fileLines(*text)) {
            if (name.isEmpty() || catalog.GetEngineIndex(name) <= 0)
                continue;
            // A repeated name costs that line only, not the engines after it.
            if (engines->Contains(name)) {
                noteUnreadableLine(QStringLiteral("clsProject_LoadEngines error: "),
                                   QStringLiteral("Engine.dat"), name,
                                   vb::VbError(vb::ErrDuplicateKey).description());
                continue;
            }
            engines->Add(name, name);
        }
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("clsProject_LoadEngines error: ") + errorText(e));
    }
    tellUnreadableLines();
}

// Unlike LoadURLs, this has no catch of its own: a read error from ProjectFileText reaches the
// catch in ReadProjectFiles with m_Keywords unchanged.
void clsProject::LoadKeywords() {
    const auto text = ProjectFileText(QStringLiteral("Keywords.dat"));
    if (!text)
        return;
    const QString tag = QStringLiteral("clsProject_LoadKeywords error: ");
    auto keywords = std::make_shared<KeywordCollection>();
    m_Keywords = keywords;
    for (const QString& line : fileLines(*text)) {
        if (line.isEmpty())
            continue;
        const QStringList fields = line.split(kSeparator);
        if (fields.size() != 2 || fields[0].isEmpty()) {
            noteUnreadableLine(tag, QStringLiteral("Keywords.dat"), line,
                               vb::VbError(vb::ErrTypeMismatch).description());
            continue;
        }
        if (keywords->Contains(fields[0])) {
            noteUnreadableLine(tag, QStringLiteral("Keywords.dat"), line,
                               vb::VbError(vb::ErrDuplicateKey).description());
            continue;
        }
        auto keyword = std::make_shared<clsKeyword>();
        keyword->setKeyword(fields[0]);
        try {
            // A value whose conversion throws leaves Optimize at its default of 1, which keeps the
            // keyword in the grid and in schedules.
            keyword->setOptimize(vb::CInt(vb::Val(fields[1])));
        } catch (const std::exception& e) {
            noteUnreadableLine(tag, QStringLiteral("Keywords.dat"), line, errorText(e)); // keeps its default
        }
        keywords->Add(keyword, keyword->Keyword());
    }
    tellUnreadableLines();
}

// --- Saving ----------------------------------------------------------------------------------

void clsProject::setSaveRenameHook(filegroup::AfterRename hook) {
    // The hook is shared by every project in the process and applies to every later SaveSettings.
    saveRenameHook() = std::move(hook);
}

// Writes all five project files in one replace and creates the database when it is missing.
// Returns true only when the files and any new database are in place. Boxes are shown only after
// the lock has been released.
bool clsProject::SaveSettings() {
    const QString folder = GetPath();
    // No folder means false with no box; GetPath has already logged its own failure.
    if (folder.isEmpty())
        return false;
    BusyCursor busy;
    m_failureMessage.clear();
    const QString tag = QStringLiteral("clsProject_SaveSettings: ");
    QString notice;
    bool templateMissing = false;
    // Everything that touches the folder runs in this lambda, so the lock is released before any
    // box below.
    const auto save = [&]() -> bool {
        // A load or save of another copy of the program finishes first.
        const filegroup::FolderLock lock(folder);
        if (!lock.had()) {
            FolderNotHad(lock, tag, QStringLiteral("written"), QStringLiteral("could not be saved"));
            return false;
        }
        try {
            // A save that did not finish is undone first: its journal speaks for the files as they are.
            if (!FinishInterruptedSave(lock, tag, notice))
                return false;
            // Without the database nothing is written: a project is saved whole or not at all. A new
            // database is put in place only once the files are, so a failed save leaves none.
            const bool newDatabase = !paths::fileExists(paths::findCaseInsensitive(folder, kDatabaseFile));
            // With no template, nothing is written at all. The flag makes DatabaseTemplateFound
            // show its box once the lock is gone.
            if (newDatabase && !paths::fileExists(paths::join(paths::programFolder(), kDatabaseFile))) {
                templateMissing = true;
                return false;
            }
            const QString settingFile = paths::join(folder, kSettingFile);
            // SettingBytes has already logged why it returned nothing, so this returns false
            // without another line.
            const std::optional<QByteArray> setting = SettingBytes(settingFile);
            if (!setting)
                return false;
            // The template is copied to ".part" before any project file changes; it is renamed
            // into place only after they are all replaced.
            const QString database = newDatabase ? copyDatabaseTemplate(folder) : QString();
            // Notes, engines and URLs get one more CRLF at the end and keywords do not; the
            // loaders skip the empty line. For example, two URLs give "a#|#0\r\nb#|#-1\r\n\r\n".
            const std::vector<filegroup::NewFile> files{
                {kSavedFiles[0], *setting},
                {kSavedFiles[1], (m_Notes + kCrLf).toUtf8()},
                {kSavedFiles[2], KeywordsText().toUtf8()},
                {kSavedFiles[3], (EnginesText() + kCrLf).toUtf8()},
                {kSavedFiles[4], (URLsText() + kCrLf).toUtf8()},
            };
            const filegroup::Outcome outcome =
                filegroup::replaceTogether(lock, kSaveJournal, files, saveRenameHook());
            if (outcome.replaced) {
                // The project files are saved by now, but a new database that cannot be put in
                // place still makes the save fail.
                if (newDatabase && !putDatabaseInPlace(folder, database)) {
                    modCommon::WriteLog(tag + vb::VbError(vb::ErrPathAccess).description() +
                                        QStringLiteral(" (") + kDatabaseFile +
                                        QStringLiteral("); the project files were saved"));
                    return false;
                }
                return true;
            }
            if (outcome.failed.isEmpty())
                return false; // stopped where a crash would have: everything stays as it is
            // A failed replace leaves no partial database behind.
            if (!database.isEmpty())
                QFile::remove(database);
            const QString failure = tag + vb::VbError(vb::ErrPathAccess).description() +
                                    QStringLiteral(" (") + outcome.failed + QStringLiteral(")");
            // When the failure is a foreign entry at the journal or a staged name, the user gets
            // the "move or remove it" text through m_failureMessage.
            NoteEntryInTheWay(outcome.failed, QStringLiteral("could not be saved"));
            if (outcome.notRestored.isEmpty()) {
                modCommon::WriteLog(failure + QStringLiteral("; no project file was changed"));
                return false;
            }
            // These files keep the new content; the journal puts them back when the project is
            // next opened.
            const QString left = outcome.notRestored.join(QStringLiteral(", "));
            modCommon::WriteLog(failure + QStringLiteral("; not put back, these keep the new content: ") +
                                left + QStringLiteral("; the other project files are as they were"));
            notice = QStringLiteral("The project \"") + m_Name +
                     QStringLiteral("\" could not be saved, and some of its files could not be put back as "
                                    "they were: ") +
                     left +
                     QStringLiteral(". They will be put back when the project is opened again. The "
                                    "details are in Error.log.");
            return false;
        } catch (const std::exception& e) {
            // Exceptions reach here only while the lock is held, so any ".part" present is this
            // save's own.
            QFile::remove(partialDatabase(folder));
            modCommon::WriteLog(tag + errorText(e));
            return false;
        }
    };
    const bool saved = save();
    // Boxes wait until the lock is let go: a box runs events, and with them other loads.
    if (templateMissing)
        DatabaseTemplateFound();
    if (!notice.isEmpty())
        ui().MsgBox(notice, UiServices::vbExclamation, QStringLiteral("Save Project"));
    return saved;
}

// Runs under a lock already had. It undoes a cut-short save from the journal and removes
// leftovers, including a ".part" database that a crashed copy left. Returns false only when some
// files could not be put back; `notice` then holds the text for the user.
bool clsProject::FinishInterruptedSave(const filegroup::FolderLock& lock, const QString& tag, QString& notice,
                                       std::vector<filegroup::EarlierFile>* earlier) {
    filegroup::Recovery recovery = filegroup::recover(lock, kSaveJournal, kSavedFiles);
    // Copies write ".part" only while they hold the lock, so a ".part" found by the lock holder is
    // always a leftover.
    if (QFile::remove(partialDatabase(lock.folder())))
        modCommon::WriteLog(tag + QStringLiteral("left-over file removed: ") + kDatabaseFile +
                            QStringLiteral(".part"));
    // The ".part" name is passed so that it is not removed a second time.
    recovery.leftoversRemoved +=
        filegroup::removeTemporaries(lock, {QFileInfo(partialDatabase(lock.folder())).fileName()});
    if (!recovery.leftoversRemoved.isEmpty())
        modCommon::WriteLog(tag + QStringLiteral("left-over files removed: ") +
                            recovery.leftoversRemoved.join(QStringLiteral(", ")));
    if (recovery.journalUnreadable)
        modCommon::WriteLog(tag + QStringLiteral("the journal of a save that did not finish cannot be read; "
                                                 "the project files are left as they are"));
    else if (recovery.journalFound && recovery.notRestored.isEmpty())
        modCommon::WriteLog(tag + QStringLiteral("a save that did not finish was undone; the project files "
                                                 "are those of the save before it"));
    // An unreadable journal is only logged; the result depends on the files not put back.
    if (recovery.notRestored.isEmpty())
        return true;
    const QString left = recovery.notRestored.join(QStringLiteral(", "));
    modCommon::WriteLog(tag +
                        QStringLiteral("a save that did not finish could not be undone; these keep its "
                                       "content: ") +
                        left);
    notice = QStringLiteral("The project \"") + m_Name +
             QStringLiteral("\" has files left from a save that did not finish, and they could not be "
                            "put back as they were: ") +
             left + QStringLiteral(". The details are in Error.log.");
    // Only a load passes `earlier`. It then reads the journal's copies, while a save or
    // single-file write simply stops.
    if (earlier && !recovery.earlier.empty()) {
        *earlier = std::move(recovery.earlier);
        modCommon::WriteLog(tag + QStringLiteral("the project is read as the save before it left it"));
    }
    return false;
}

// Builds the new Setting.dat from the current file's bytes, so keys that are not written below
// survive a save. Returns nullopt, after a log line, when the current file cannot be read, the
// token cannot be protected, or a key cannot be set.
std::optional<QByteArray> clsProject::SettingBytes(const QString& file) const {
    const QString tag = QStringLiteral("clsProject_SaveSettings: ");
    QByteArray current;
    if (paths::fileExists(file)) {
        const std::optional<QByteArray> bytes = fileio::readFile(file);
        // An unreadable file is not rebuilt from empty, which would drop its other keys.
        if (!bytes) {
            modCommon::WriteLog(tag + vb::VbError(vb::ErrPathAccess).description() + QStringLiteral(" (") +
                                kSettingFile + QStringLiteral(")"));
            return std::nullopt;
        }
        current = *bytes;
    }
    IniFile ini = IniFile::fromBytes(current);
    bool tokenProtected = true;
    const QString storedToken = protectedvalue::protect(m_GoogleToken, &tokenProtected);
    if (!tokenProtected) {
        // A key that cannot be protected is never written in clear, nor lost to "".
        modCommon::WriteLog(tag + vb::VbError(vb::ErrPermissionDenied).description() +
                            QStringLiteral(" (GoogleToken)"));
        return std::nullopt;
    }
    // Single-line fields go through singleLine and the message through EncodeINIText; the
    // "MessageEscaped" key written last tells the loader to decode it.
    const std::pair<const char*, QString> keys[] = {
        {"Name", singleLine(m_Name)},
        {"SchedlerEnable", vb::BoolText(m_SchedulerEnable)},
        {"Frequency", QString::number(m_Frequency)},
        {"LastLookup", FormatINIDate(m_LastLookup)},
        {"StartDate", FormatINIDate(m_StartDate)},
        {"StartTime", FormatINITime(m_StartTime)},
        {"NextLookup", FormatINIDate(m_NextLookup)},
        {"SentReport", vb::BoolText(m_SentReport)},
        {"ReportGroupbyEngine", vb::BoolText(m_ReportGroupbyEngine)},
        {"TopPosOnly", vb::BoolText(m_TopPosOnly)},
        {"RankingDetail", vb::BoolText(m_RankingDetail)},
        {"ReportGroupbyURL", vb::BoolText(m_ReportGroupbyURL)},
        {"ReportGroupbyKeyword", vb::BoolText(m_ReportGroupbyKeyword)},
        {"DateCompareKeyword", vb::BoolText(m_DateCompareKeyword)},
        {"DateCompareEngine", vb::BoolText(m_DateCompareEngine)},
        {"ReportTo", singleLine(m_ReportTo)},
        {"Subject", singleLine(m_Subject)},
        {"Message", EncodeINIText(m_Message)},
        {"CC", singleLine(m_CC)},
        {"NumLink", QString::number(m_LinksNum)},
        {"UsingGoogleApi", QString::number(m_UsingGoogleAPI)},
        {"GoogleToken", storedToken},
        {"ShowNoPosKW", vb::BoolText(m_ShowNoPosKW)},
        {"DontSaveResultData", QString::number(m_DontSaveResultData)},
        {kMessageEscapedKey, vb::BoolText(true)},
    };
    // The first key that cannot be set stops the build, and nothing is written.
    for (const auto& [key, text] : keys) {
        if (!ini.setValue(kSection, QString::fromLatin1(key), text)) {
            modCommon::WriteLog(tag + vb::VbError(vb::ErrInvalidCall).description() + QStringLiteral(" (") +
                                QString::fromLatin1(key) + QStringLiteral(")"));
            return std::nullopt;
        }
    }
    return ini.bytes();
}

QString clsProject::URLsText() const {
    QString text;
    // Null entries are skipped; the flag is written as a number, -1 or 0, as LoadURLs reads it
    // back.
    for (const URLPtr& site : *m_URLs)
        if (site)
            text += site->URL() + kSeparator + QString::number(site->IsCompetitor()) + kCrLf;
    return text;
}

QString clsProject::EnginesText() const {
    QString text;
    for (const QString& name : *m_Engines)
        text += name + kCrLf;
    return text;
}

QString clsProject::KeywordsText() const {
    QString text;
    for (const KeywordPtr& keyword : *m_Keywords)
        if (keyword)
            text += keyword->Keyword() + kSeparator + QString::number(keyword->Optimize()) + kCrLf;
    return text;
}

// Replaces Keywords.dat alone, through the journal and under the lock, and leaves the other files
// as they are. Exceptions are logged and give false.
bool clsProject::SaveKeywords() {
    const QString tag = QStringLiteral("clsProject_SaveKeywords error: ");
    try {
        return ReplaceProjectFile(QStringLiteral("Keywords.dat"), QStringLiteral("clsProject_SaveKeywords: "),
                                  tag, QStringLiteral("could not have its keywords saved"),
                                  [this](const QString&) { return std::optional(KeywordsText().toUtf8()); });
    } catch (const std::exception& e) {
        modCommon::WriteLog(tag + errorText(e));
        return false;
    }
}

// Replaces one project file, whose bytes `bytesFor` builds from its full path under the lock. A
// nullopt from `bytesFor` means nothing is written. `log` decides whether a failure is logged and
// checked for an entry in the way.
bool clsProject::ReplaceProjectFile(const QString& name, const QString& tag, const QString& errorTag,
                                    const QString& outcomeText,
                                    const std::function<std::optional<QByteArray>(const QString&)>& bytesFor,
                                    std::chrono::milliseconds lockWait, bool log) {
    m_failureMessage.clear();
    const QString folder = GetPath();
    if (folder.isEmpty())
        return false;
    // As a save: another copy's save or load finishes first, and no box is shown under the lock.
    const filegroup::FolderLock lock(folder, lockWait);
    if (!lock.had()) {
        FolderNotHad(lock, errorTag, QStringLiteral("written"), outcomeText, log);
        return false;
    }
    // The recovery notice is not shown here; the next load shows it.
    QString notice; // logged; the next load tells the user
    if (!FinishInterruptedSave(lock, tag, notice))
        return false;
    const QString file = paths::join(folder, name);
    const std::optional<QByteArray> bytes = bytesFor(file);
    // One file alone goes through the same replace: never written through a link, never over a
    // file the user made read-only.
    const filegroup::Outcome outcome =
        bytes ? filegroup::replaceTogether(lock, kSaveJournal, {{name, *bytes}}) : filegroup::Outcome{};
    if (!outcome.replaced && log) {
        // When nothing was written because `bytesFor` gave nothing, the log names the target file.
        const QString failed = outcome.failed.isEmpty() ? file : outcome.failed;
        modCommon::WriteLog(errorTag + vb::VbError(vb::ErrPathAccess).description() + QStringLiteral(" (") +
                            failed + QStringLiteral(")"));
        NoteEntryInTheWay(failed, outcomeText);
    }
    return outcome.replaced;
}

// Checks that the template exists and, when it does not, shows the "re-install" box; returns
// whether it exists.
bool clsProject::DatabaseTemplateFound() const {
    if (paths::fileExists(paths::join(paths::programFolder(), kDatabaseFile)))
        return true;
    ui().MsgBox(
        QStringLiteral("The file Ranking.vdb is missing. Please re-install the full version and try again."),
        UiServices::vbExclamation, QStringLiteral("Create Project"));
    return false;
}

// Makes Ranking.vdb from the template when the project has none; true when a database is there
// afterwards.
bool clsProject::CreateDBFile() {
    m_failureMessage.clear();
    const QString folder = GetPath();
    if (folder.isEmpty())
        return false;
    const QString tag = QStringLiteral("clsProject_CreateDBFile_Error: ");
    try {
        // This first check avoids taking the lock when the database is already there.
        if (paths::fileExists(paths::findCaseInsensitive(folder, kDatabaseFile)))
            return true;
        // The template check, and any box it shows, comes before the lock is taken.
        if (!DatabaseTemplateFound())
            return false;
        // The load of another copy removes a partial copy unless this one holds the lock.
        const filegroup::FolderLock lock(folder);
        if (!lock.had()) {
            FolderNotHad(lock, tag, QStringLiteral("written"),
                         QStringLiteral("could not have its ranking database made"));
            return false;
        }
        try {
            // Checked again under the lock, since another copy may have made the database while
            // this one waited.
            if (paths::fileExists(paths::findCaseInsensitive(folder, kDatabaseFile)))
                return true;
            if (!putDatabaseInPlace(folder, copyDatabaseTemplate(folder)))
                throw vb::VbError(vb::ErrPathAccess);
            return true;
        } catch (const std::exception&) {
            // Only while the lock is held is a partial copy this one's own.
            QFile::remove(partialDatabase(folder));
            throw;
        }
    } catch (const std::exception& e) {
        modCommon::WriteLog(tag + errorText(e));
        return false;
    }
}

// --- Schedule, engines, site list ------------------------------------------------------------

bool clsProject::SetNextLookupDate(vb::Date lookupDate) {
    // For example, weekly with a lookup on day D at 09:30 gives day D+7 at 09:30. Memory is
    // updated even when the file write fails; the return says whether it was written.
    const vb::Date next = NextScheduleDate(lookupDate, m_Frequency);
    m_LastLookup = lookupDate;
    m_NextLookup = next;
    return WriteNextLookup(next, std::nullopt).has_value();
}

// No lock wait and no log. Returns `next` when written, or the date found in the file when it
// differs by a whole day from `startedFrom`; otherwise nullopt. Members are left as they were
// apart from the file.
std::optional<vb::Date> clsProject::StoreNextLookupIfFree(vb::Date startedFrom, vb::Date next) {
    // The object may be the user's: only the file changes.
    const QString failureMessage = m_failureMessage;
    const std::optional<vb::Date> held = WriteNextLookup(next, startedFrom);
    m_failureMessage = failureMessage;
    return held;
}

// Writes only the NextLookup key. With `retryOver` set, it writes only when the stored date still
// equals that day, and returns the stored date when it differs.
std::optional<vb::Date> clsProject::WriteNextLookup(vb::Date next, std::optional<vb::Date> retryOver) {
    const QString tag = QStringLiteral("clsProject_SetNextLookupDate: ");
    const bool retry = retryOver.has_value();
    std::optional<vb::Date> savedSince;
    // Only that key changes; every other byte of the file stays.
    const bool written = ReplaceProjectFile(
        kSettingFile, tag, tag, QStringLiteral("could not have its next lookup date written"),
        [&](const QString& file) -> std::optional<QByteArray> {
            QByteArray current;
            if (paths::fileExists(file)) {
                std::optional<QByteArray> bytes = fileio::readFile(file);
                if (!bytes)
                    return std::nullopt;
                current = std::move(*bytes);
            }
            IniFile ini = IniFile::fromBytes(current);
            if (retry) {
                // A file gone since the first try is not made anew with this one key.
                if (!paths::fileExists(file))
                    return std::nullopt;
                // A date saved since the run was claimed (the user's), earlier or later, stands. The
                // file keeps whole days only.
                const vb::Date held = scheduleDates(ini).nextLookup;
                // Only whole days are compared: a stored day 45000 and a retryOver of 45000.4
                // match, so `next` is written, while a stored 45001 is returned instead and
                // nothing is written.
                if (std::floor(held) != std::floor(*retryOver)) {
                    savedSince = held;
                    return std::nullopt; // nothing to write
                }
            }
            if (!ini.setValue(kSection, QStringLiteral("NextLookup"), FormatINIDate(next)))
                return std::nullopt;
            return ini.bytes();
        },
        retry ? std::chrono::milliseconds(0) : filegroup::kFolderLockWait, !retry);
    // A first-try failure and a retry blocked for any other reason both give nullopt.
    return written ? std::optional<vb::Date>(next) : savedSince;
}

// The lock object goes to the caller and lasts as long as the caller keeps it; with no project
// folder the result is null.
std::unique_ptr<filegroup::TaskLock> clsProject::ClaimScheduledLookup() {
    const QString folder = GetPath();
    if (folder.isEmpty())
        return nullptr;
    return std::make_unique<filegroup::TaskLock>(folder, kScheduledLookupLock);
}

// Removes, in place, the engines the catalog does not know; without a catalog it logs and removes
// nothing.
void clsProject::DeleteInvalidEngine() {
    try {
        EngineCatalog& catalog = requireEngineCatalog();
        int index = 1;
        // The index does not advance after a removal, because the next item moves into that slot.
        // For example, [A unknown, B, C unknown] becomes [B].
        while (index <= m_Engines->Count()) {
            if (catalog.GetEngineIndex(m_Engines->Item(index)) == 0)
                m_Engines->Remove(index);
            else
                ++index;
        }
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("clsProject_DeleteInvalidEngine: ") + errorText(e));
    }
}

// Fills the list with one row per site, typed "Competitor" or "Normal": competitors are red, own
// sites green.
void clsProject::PopulateURLs(ListViewModel* listView) const {
    if (!listView) {
        modCommon::WriteLog(QStringLiteral("PopulateProjectURLs_Error: ") +
                            vb::VbError(vb::ErrObjectNotSet).description());
        return;
    }
    // The list is cleared first, so it shows only this project's sites.
    listView->Clear();
    constexpr uint32_t kRed = 255;     // RGB(255, 0, 0)
    constexpr uint32_t kGreen = 49152; // RGB(0, 192, 0)
    for (const URLPtr& site : *m_URLs) {
        if (!site)
            continue;
        const bool competitor = site->IsCompetitor() != 0;
        try {
            ListViewModel::Item& item =
                listView->Add(site->URL(), site->URL(),
                              competitor ? QStringLiteral("Competitor") : QStringLiteral("Normal"));
            item.ForeColor = competitor ? kRed : kGreen;
        } catch (const vb::VbError&) {
            // A key already in the list: that site is skipped, the rest are added.
        }
    }
}
