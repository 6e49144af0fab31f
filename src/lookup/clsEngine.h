#pragma once

#include "core/EngineCatalog.h"
#include "lookup/EngineDataFile.h"
#include "platform/vb/Collection.h"

#include <QHash>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

// The engine table: every engine of the engine data file (indexes 1 to DefaultEngineNum), then the
// user's custom engines. Names compare without regard to case; a lookup by name gives the lowest
// index. Index operations throw vb::VbError 9 for an index outside 1..GetEngineCount.
class clsEngine : public EngineCatalog {
public:
    clsEngine() = default;
    ~clsEngine() override;
    clsEngine(const clsEngine&) = delete;
    clsEngine& operator=(const clsEngine&) = delete;

    // Replaces the table from the engine data file and, once the working folder is known, the custom
    // engines file in it. Shows the missing-file message and the update window when the engine data
    // file is missing; false (after the failure message) when no engine could be read. A missing
    // engine data file is told once per run and the update window offered at most once per run
    // for it; custom engines load without it. When the user's custom engines are there, a missing
    // engine data file shows nothing and is logged once per run.
    bool loadEngineData();
    bool loadEngineData(const QString& engineDataFile, const QString& workingFolder);

    // The update window was just offered (on a first start): a missing file does not offer it again.
    static void NoteEngineDataUpdateOffered();
    // Forgets what this run has told about a missing engine data file (tests).
    static void ResetMissingFileNotice();

    int DefaultEngineNum() const { return m_DefaultEngineNum; }
    int GetEngineCount() const { return static_cast<int>(m_records.size()); }
    int GetEngineIndex(const QString& engineName) override;

    int16_t GetDefaultWeight(int index) const { return Record(index).Weight; }
    QString GetSubmitMethod(int index) const { return Record(index).SubmitMethod; }
    // The POST body: "<KEYWORD>" (any case) replaced by the keyword, then every space sent as "%20".
    QString GetPostString(int index, const QString& keyword) const;
    // The GET query URL: EngineURL and QueryKeyword1 with every "<keyword>" (any case) replaced, or
    // with the keyword and QueryKeyword2 appended when there is none. "" for an unknown name.
    QString GetURL(const QString& engineName, const QString& keyword);
    // EngineURL, QueryKeyword1 and QueryKeyword2 joined as they stand; no value for an unknown name.
    std::optional<QString> EngineURL(const QString& engineName);

    // One pair per engine name (Name, Weight) keyed by name; a name listed again is left out.
    vb::Collection<NameValuePtr> GetEnginesDefaultWeight() override;
    // "Market|Name" per engine name, keyed by name; a name listed again is left out.
    vb::Collection<QString> GetEngineNameMarketCol();
    bool IsEngineExist(const QString& market, const QString& engineName);
    // True when some engine has this name.
    bool IsEngineExist(const QString& engineName) override;

    const EngineRecord& Record(int index) const;

    QString GetEnginName(int index) const { return Record(index).Name; }
    QString GetEngineKey(int index) const { return Record(index).EngineKey; }
    QString GetEngineURL(int index) const { return Record(index).EngineURL; }
    QString GetSearchURL(int index) const { return Record(index).SearchURL; }
    QString GetLoginURL(int index) const { return Record(index).LoginURL; }
    QString GetResultStartString(int index) const { return Record(index).ResultStartString; }
    QString GetResultEndString(int index) const { return Record(index).ResultEndString; }
    QString GetSectionStart(int index) const { return Record(index).Sectionstart; }
    QString GetSectionEnd(int index) const { return Record(index).SectionEnd; }
    QString GetBeginTitle(int index) const { return Record(index).beginTitle; }
    QString GetEndTitle(int index) const { return Record(index).endTitle; }
    QString GetBeginURL(int index) const { return Record(index).beginURL; }
    QString GetEndURL(int index) const { return Record(index).endURL; }
    QString GetbeginMatches(int index) const { return Record(index).beginMatches; }
    QString GetendMatches(int index) const { return Record(index).endMatches; }
    QString GetNextPage1(int index) const { return Record(index).NextPage1; }
    QString GetNextPage2(int index) const { return Record(index).NextPage2; }
    QString GetNextPage3(int index) const { return Record(index).NextPage3; }
    QString GetNextPage4(int index) const { return Record(index).NextPage4; }
    QString GetQuerySuggest1(int index) const { return Record(index).QuerySuggest1; }
    QString GetQuerySuggest2(int index) const { return Record(index).QuerySuggest2; }
    QString GetSuggestStartString(int index) const { return Record(index).SuggestStartString; }
    QString GetSuggestEndString(int index) const { return Record(index).SuggestEndString; }
    QString GetSuggestSectionStart(int index) const { return Record(index).SuggestSectionStart; }
    QString GetSuggestSectionEnd(int index) const { return Record(index).SuggestSectionEnd; }
    QString GetBeginCountSection(int index) const { return Record(index).beginCountSection; }
    QString GetEndCountSection(int index) const { return Record(index).endCountSection; }
    QString GetBegineKeywordSection(int index) const { return Record(index).begineKeywordSection; }
    QString GetEndKeywordSection(int index) const { return Record(index).endKeywordSection; }

private:
    void clearTable();
    // Appends the engines of one file (a file that cannot be read adds none).
    void appendFile(const QString& path);
    // Appends the custom engines file of the working folder; false when there is none.
    bool appendCustomFile(const QString& workingFolder);
    void showFailure();
    // 0-based position of the first record with this name, -1 when none.
    int firstWithName(const QString& engineName) const;

    std::vector<EngineRecord> m_records;
    QHash<QString, int> m_firstByName; // case-folded name -> 0-based position of its first record
    int m_DefaultEngineNum = 0;
};

// Holds the shared engine table. Whatever engine it holds is installed as the EngineCatalog of the
// layers below; releasing it uninstalls it.
class EngineHolder {
public:
    EngineHolder() = default;
    ~EngineHolder();
    EngineHolder(const EngineHolder&) = delete;
    EngineHolder& operator=(const EngineHolder&) = delete;

    EngineHolder& operator=(std::unique_ptr<clsEngine> engine);
    EngineHolder& operator=(std::nullptr_t);
    void reset(clsEngine* engine = nullptr);

    clsEngine* get() const { return m_engine.get(); }
    clsEngine* operator->() const { return m_engine.get(); }
    clsEngine& operator*() const { return *m_engine; }
    explicit operator bool() const { return m_engine != nullptr; }

private:
    std::unique_ptr<clsEngine> m_engine;
};

// The shared engine table, created and loaded at start-up.
extern EngineHolder g_oEngine;
