#pragma once

#include "platform/storage/FileGroup.h"
#include "platform/vb/Collection.h"
#include "platform/vb/VbDate.h"
#include "projects/clsKeyword.h"
#include "projects/clsURL.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ListViewModel;

using EngineCollection = vb::Collection<QString>;
using EngineCollectionPtr = std::shared_ptr<EngineCollection>;

// One project: its sites, keywords and engines, its lookup schedule and its report-mail options.
// Collections are shared references: setting one replaces the held collection, nothing is copied.
class clsProject {
public:
    clsProject();

    // 32 hexadecimal digits; names the project folder.
    const QString& ID() const { return m_ID; }
    void setID(const QString& id) { m_ID = id; }

    // Never null: setting null installs an empty collection.
    const URLCollectionPtr& URLs() const { return m_URLs; }
    void setURLs(URLCollectionPtr urls);
    const EngineCollectionPtr& Engines() const { return m_Engines; }
    void setEngines(EngineCollectionPtr engines);
    const KeywordCollectionPtr& Keywords() const { return m_Keywords; }
    void setKeywords(KeywordCollectionPtr keywords);

    const QString& Name() const { return m_Name; }
    void setName(const QString& name) { m_Name = name; }

    vb::Date LastLookup() const { return m_LastLookup; }
    void setLastLookup(vb::Date date) { m_LastLookup = date; }
    vb::Date StartDate() const { return m_StartDate; }
    void setStartDate(vb::Date date) { m_StartDate = date; }
    // Time of day only (date part 0).
    vb::Date StartTime() const { return m_StartTime; }
    void setStartTime(vb::Date time) { m_StartTime = time; }
    vb::Date NextLookup() const { return m_NextLookup; }
    void setNextLookup(vb::Date date) { m_NextLookup = date; }
    bool SchedulerEnable() const { return m_SchedulerEnable; }
    void setSchedulerEnable(bool value) { m_SchedulerEnable = value; }
    // 0 weekly, 1 every two weeks, 2 monthly, 3 quarterly.
    int32_t Frequency() const { return m_Frequency; }
    void setFrequency(int32_t value) { m_Frequency = value; }

    bool SentReport() const { return m_SentReport; }
    void setSentReport(bool value) { m_SentReport = value; }
    int16_t LinksNum() const { return m_LinksNum; }
    void setLinksNum(int16_t value) { m_LinksNum = value; }
    const QString& ReportTo() const { return m_ReportTo; }
    void setReportTo(const QString& value) { m_ReportTo = value; }
    const QString& Subject() const { return m_Subject; }
    void setSubject(const QString& value) { m_Subject = value; }
    const QString& Message() const { return m_Message; }
    void setMessage(const QString& value) { m_Message = value; }
    const QString& CC() const { return m_CC; }
    void setCC(const QString& value) { m_CC = value; }

    bool ReportGroupbyURL() const { return m_ReportGroupbyURL; }
    void setReportGroupbyURL(bool value) { m_ReportGroupbyURL = value; }
    bool ReportGroupbyKeyword() const { return m_ReportGroupbyKeyword; }
    void setReportGroupbyKeyword(bool value) { m_ReportGroupbyKeyword = value; }
    bool DateCompareKeyword() const { return m_DateCompareKeyword; }
    void setDateCompareKeyword(bool value) { m_DateCompareKeyword = value; }
    bool DateCompareEngine() const { return m_DateCompareEngine; }
    void setDateCompareEngine(bool value) { m_DateCompareEngine = value; }
    bool ReportGroupbyEngine() const { return m_ReportGroupbyEngine; }
    void setReportGroupbyEngine(bool value) { m_ReportGroupbyEngine = value; }
    bool TopPosOnly() const { return m_TopPosOnly; }
    void setTopPosOnly(bool value) { m_TopPosOnly = value; }

    // "True" or "False". The setter takes "True"/"False" in any case or a number (non-zero true);
    // any other text throws VbError 13 and keeps the value.
    QString RankingDetailReport() const;
    void setRankingDetailReport(const QString& text);

    // 1 or more: engines named "...Google..." go through the web-search service when a token is set.
    int16_t UsingGoogleAPI() const { return m_UsingGoogleAPI; }
    void setUsingGoogleAPI(int16_t value) { m_UsingGoogleAPI = value; }
    const QString& GoogleToken() const { return m_GoogleToken; }
    void setGoogleToken(const QString& value) { m_GoogleToken = value; }
    bool ShowNoPosKW() const { return m_ShowNoPosKW; }
    void setShowNoPosKW(bool value) { m_ShowNoPosKW = value; }
    // 1 = fetched result pages are not kept on disk.
    int16_t DontSaveResultData() const { return m_DontSaveResultData; }
    void setDontSaveResultData(int16_t value) { m_DontSaveResultData = value; }

    // --- Project folder and files -------------------------------------------------------------

    // Loads settings, notes, sites, engines and keywords from the project folder; failures are logged.
    // Unreadable list lines and a finished interrupted save are also told to the user, unless
    // `tellUser` is false (a reload nobody is looking at, such as the scheduler's: a box there would
    // stall it). False, with nothing read, when another running copy of the program held the folder
    // past the lock's wait (told to the user unless `tellUser` or `tellHeld` is false: a caller that
    // keeps what it has says so its own way) or the program is ending.
    bool GetSettings(bool tellUser = true, bool tellHeld = true);
    // As GetSettings(false) for a load nobody waits on (the scheduler's): the folder's lock is tried
    // once, so a folder another running copy holds is left at once with nothing read. With
    // `logHeld` false that is not logged either (the caller logged it the time before).
    bool GetSettingsIfFree(bool logHeld);
    // The next lookup date "Setting.dat" holds now, read as GetSettings reads it, with the folder's
    // lock tried once as GetSettingsIfFree does; nothing of this object changes. False when the
    // folder was not had. `nextLookup` is unset then, and when the folder has no readable file.
    bool ReadStoredNextLookup(std::optional<vb::Date>& nextLookup, bool logHeld);
    // Reloads "Keywords.dat" into Keywords. A repeated keyword is skipped, a line that cannot be
    // read is left out (an unreadable flag takes its default); each is logged and the user is told
    // once. A file that cannot be read throws.
    void LoadKeywords();
    // Writes every file; true only when every file was written. A save that fails, or is cut off by
    // a crash, leaves every file as it was (a cut-off save is undone when the project is next
    // loaded or saved).
    bool SaveSettings();
    // Tests fail or stop a save after a given file of it is moved into place.
    static void setSaveRenameHook(filegroup::AfterRename hook);
    bool SaveKeywords();
    // Copies the ranking-database template into the project folder unless one is there.
    bool CreateDBFile();
    // Fills the site list: key and text = URL, icon "Normal" or "Competitor", green or red text.
    void PopulateURLs(ListViewModel* listView) const;
    // Drops the engines that the engine table does not know (in memory only).
    void DeleteInvalidEngine();
    // Held while alive by one running copy of the program at a time: the one that runs the
    // project's scheduled lookup, until its next date is stored. Tried once; null without a folder.
    std::unique_ptr<filegroup::TaskLock> ClaimScheduledLookup();
    // Records a finished scheduled lookup on `lookupDate` and writes the next date into "Setting.dat".
    // False when the file could not be written.
    bool SetNextLookupDate(vb::Date lookupDate);
    // Writes `next` into "Setting.dat" as SetNextLookupDate does, for a store tried again that
    // nobody waits on: the folder's lock is tried once, a failure is not logged (the first one
    // was), and nothing of this object changes. Written only while the file still holds
    // `startedFrom`, the next date it held when the run that made `next` was claimed: any other
    // date was saved since (by the user, here or in another running copy) and stays. The date the
    // file holds after the try (`next` once written); nullopt when the file could not be had.
    std::optional<vb::Date> StoreNextLookupIfFree(vb::Date startedFrom, vb::Date next);
    // The project folder, resolved and created on first use; "" without a valid ID.
    QString GetPath();
    // Why the last GetSettings, SaveSettings, SaveKeywords, SetNextLookupDate or CreateDBFile
    // failed, in words for the user, where it can say more than that it failed: the folder is in
    // use by another running copy of the program, or an entry stands where a file is written.
    // "" when it did not fail or the reason is in Error.log only.
    const QString& FailureMessage() const { return m_failureMessage; }

    // The next scheduled date one `frequency` step after `date` (an unknown step counts as weekly).
    static vb::Date NextScheduleDate(vb::Date date, int32_t frequency);
    // A project ID names a folder, so only 32 hexadecimal digits are accepted.
    static bool IsValidProjectID(const QString& id);

    // The file texts (exposed for the import's checks and for tests).
    static QString FormatINIDate(vb::Date date); // "March,05 2024"
    static QString FormatINITime(vb::Date time); // "02:30:00 pm"
    // Line breaks and backslashes of a multi-line text as one INI line, and back.
    static QString EncodeINIText(const QString& text);
    static QString DecodeINIText(const QString& text);

    const QString& Notes() const { return m_Notes; }
    void setNotes(const QString& value) { m_Notes = value; }

private:
    QString m_ID;
    URLCollectionPtr m_URLs;
    EngineCollectionPtr m_Engines;
    KeywordCollectionPtr m_Keywords;
    QString m_Name;
    vb::Date m_LastLookup = 0;
    vb::Date m_StartDate = 0;
    vb::Date m_StartTime = 0;
    vb::Date m_NextLookup = 0;
    bool m_SchedulerEnable = false;
    int32_t m_Frequency = 0;
    bool m_SentReport = false;
    int16_t m_LinksNum = 0;
    QString m_ReportTo;
    QString m_Subject;
    QString m_Message;
    QString m_CC;
    bool m_ReportGroupbyURL = false;
    bool m_ReportGroupbyKeyword = false;
    bool m_DateCompareKeyword = false;
    bool m_DateCompareEngine = false;
    bool m_ReportGroupbyEngine = false;
    bool m_TopPosOnly = false;
    bool m_RankingDetail = false;
    int16_t m_UsingGoogleAPI = 0;
    QString m_GoogleToken;
    bool m_ShowNoPosKW = false;
    int16_t m_DontSaveResultData = 0;
    QString m_Notes;
    QString m_ProjectFolder; // resolved once by GetPath

    void LoadURLs();
    void LoadEngines();
    // Lines of the list files left out or read in part by the current load, and whether the load
    // tells the user itself (GetSettings tells once for all its files).
    int m_unreadableLines = 0;
    bool m_noticeDeferred = false;
    bool m_quietLoad = false;
    void noteUnreadableLine(const QString& tag, const QString& file, const QString& line, const QString& why);
    void tellUnreadableLines();
    QString URLsText() const;
    QString EnginesText() const;
    QString KeywordsText() const;
    // The bytes of "Setting.dat" with every key of this object; nullopt (logged) when one cannot be set.
    std::optional<QByteArray> SettingBytes(const QString& file) const;
    QString projectFile(const QString& name);
    // Shows the message box when the database template is missing.
    bool DatabaseTemplateFound() const;
    // Replaces one project file as a save would, with the bytes `bytesFor` makes from the file's
    // path under the folder's lock; false (logged with `errorTag`) when it was not replaced.
    // The folder's lock is waited for `lockWait`; with `log` false a failure is not logged.
    bool ReplaceProjectFile(const QString& name, const QString& tag, const QString& errorTag,
                            const QString& outcomeText,
                            const std::function<std::optional<QByteArray>(const QString&)>& bytesFor,
                            std::chrono::milliseconds lockWait = filegroup::kFolderLockWait, bool log = true);
    // Writes `next` as the stored next lookup date; with `retryOver`, as StoreNextLookupIfFree
    // does for a run started from that date. The date the file holds after; nullopt when not had.
    std::optional<vb::Date> WriteNextLookup(vb::Date next, std::optional<vb::Date> retryOver);
    QString m_failureMessage;
    // Logs that the folder's lock was not had (`done`: what was not done to the files; a folder in
    // use only when `log`) and, unless the program is ending, sets the failure message (`outcome`:
    // what that means for the project).
    void FolderNotHad(const filegroup::FolderLock& lock, const QString& tag, const QString& done,
                      const QString& outcome, bool log = true);
    // Sets the failure message when `path`, the journal or a staged file, is something the user
    // put there (a folder, a FIFO).
    void NoteEntryInTheWay(const QString& path, const QString& outcome);
    // Undoes a save that did not finish and removes what saves left, with the folder's lock held.
    // False (logged) when the folder could not be brought back to one whole save: `notice` is then
    // the text for the user, and `earlier` gets that save's files as its journal holds them.
    bool FinishInterruptedSave(const filegroup::FolderLock& lock, const QString& tag, QString& notice,
                               std::vector<filegroup::EarlierFile>* earlier = nullptr);
    // Reads the folder with `readFiles` under its lock, once an unfinished save is dealt with.
    bool Load(bool tellUser, bool tellHeld, std::chrono::milliseconds lockWait, bool logHeld,
              const std::function<void(const QString& folder)>& readFiles);
    // Everything GetSettings loads, read from the folder or, where set, from `m_journalFiles`.
    void ReadProjectFiles(const QString& folder);
    // A project file as the current load reads it; nullopt when there is none. Throws when it is
    // there but cannot be read.
    std::optional<QByteArray> ProjectFileBytes(const QString& name);
    std::optional<QString> ProjectFileText(const QString& name);
    // While a load reads the save before an unfinished one from its journal: that save's files.
    const std::vector<filegroup::EarlierFile>* m_journalFiles = nullptr;
};

using ProjectPtr = std::shared_ptr<clsProject>;
