#pragma once

#include "core/clsNameValue.h"
#include "platform/database/RankingRecordSet.h"
#include "platform/database/SqliteDatabase.h"
#include "platform/vb/Collection.h"
#include "platform/vb/VbDate.h"
#include "projects/clsRanking.h"
#include "projects/clsURL.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

using NameValueCollection = vb::Collection<NameValuePtr>;
using NameValueCollectionPtr = std::shared_ptr<NameValueCollection>;
using DateCollection = vb::Collection<vb::Date>;

// One row of the history chart: a lookup day and the positions of up to three rankings on it
// (0 = not found, no row, or no ranking asked for).
struct RankingPositionRow {
    int32_t DaySerial = 0;
    int32_t Pos1 = 0;
    int32_t Pos2 = 0;
    int32_t Pos3 = 0;
};

// One row of the score chart: the day as short date text and its total score in decimal.
struct RankingScoreRow {
    QString Day;
    QString Total;
};

// The ranking database "Ranking.vdb" of one project folder: one table per lookup day ("T" and the
// day serial), listed in "History". The only code that opens the file.
class clsVista {
public:
    enum FilterMode : int { ByEngine = 0, ByKeyword = 1, ByURL = 2 };

    clsVista() = default;
    ~clsVista() = default;
    clsVista(const clsVista&) = delete;
    clsVista& operator=(const clsVista&) = delete;

    // Score of each own URL on the day, keyed by the URL; the single entry ("", "0") when the day
    // has no table or there are no URLs; null after an error.
    NameValueCollectionPtr GetURLScores(vb::Date reportDate, const URLCollectionPtr& urls);
    // Total score of the own sites per lookup day in the range, oldest first, for one engine or all
    // (""). True when any day's total is above 0.
    bool GetScores(std::vector<RankingScoreRow>& scores, vb::Date fromDate, vb::Date toDate,
                   const URLCollectionPtr& urls, const QString& engine);
    // Positions of up to three rankings per lookup day in the range, oldest first. A ranking that
    // is null or lacks an engine, keyword or URL is not asked for. True when any position is above 0.
    bool PopThreeArray(std::vector<RankingPositionRow>& positions, const RankingPtr& ranking1,
                       const RankingPtr& ranking2, const RankingPtr& ranking3, vb::Date fromDate,
                       vb::Date toDate);
    // Rankings of one day, and of a second one unless compareDate lies in 1899.
    RankingCollectionPtr GetRankingReport(int filterMode, const QString& filterValue, vb::Date reportDate,
                                          vb::Date compareDate, const QString& orderBy);
    // Every row of the day's table sorted by up to three columns; null when the day has none.
    std::shared_ptr<RankingRecordSet> GetAllRecords(vb::Date reportDate, const QString& order1,
                                                    const QString& order2 = QString(),
                                                    const QString& order3 = QString());
    // Adds the day's rows for an engine, keyword or URL to `rankings` (created when null). Unless
    // `addAll`, a row with a new key joins only next to a ranking of the same engine and keyword
    // whose URL it matches. `orderBy`: column names, "" for none.
    void GetOneDateReport(int filterMode, const QString& filterValue, vb::Date reportDate,
                          RankingCollectionPtr& rankings, bool addAll, const QString& orderBy);
    // Stores each ranking's first result under today in one transaction. `newTable` becomes true
    // when this call made the day's table and is left alone otherwise. False when a ranking was not
    // stored (each failure is logged); an empty collection stores nothing and counts as stored.
    bool SaveRankingData(const RankingCollectionPtr& rankings, bool& newTable);
    // Every lookup day, newest first.
    DateCollection GetALLDate();
    // What the last InitializeDB found at "Ranking.vdb".
    enum class DatabaseState {
        Ready,
        Busy,       // another connection's lock kept it from being looked at: taken for good, as it opens
        Missing,    // no such file: the project may copy the template there
        Damaged,    // not a ranking database (junk, an empty file, no History table): never to be written
        Unreadable, // there, but it cannot be read (rights, I/O)
        ReadOnly,   // a ranking database that cannot be written (the file, or its folder, where each
                    // save makes its journal): bound for reading, nothing can be stored
    };
    // Binds to "Ranking.vdb" in the folder once one schema read, made read-only, shows a ranking
    // database there (or another connection is too busy with it to tell). False, with nothing
    // changed, when there is no such file or it is not one; DatabaseState says which, and a file
    // that is there but not usable is logged, unless `logProblem` is false (the reason was logged
    // already). One that cannot be written is bound all the same, for reading (ReadOnly, logged
    // alike): CanStore tells.
    bool InitializeDB(const QString& folder, bool logProblem = true);
    DatabaseState LastOpenState() const { return m_state; }
    // Whether the last InitializeDB bound a database that rankings can be stored in.
    bool CanStore() const { return m_state == DatabaseState::Ready || m_state == DatabaseState::Busy; }
    // Why the last InitializeDB found no usable database file, or one that cannot be written, in
    // words for the user; "" when it bound a writable one or the file is missing.
    const QString& OpenProblem() const { return m_openProblem; }

    static QString DayTableName(vb::Date day);
    static bool IsDayTableName(const QString& name);
    // The ORDER BY terms of comma-separated column names, each optionally with ASC or DESC; false
    // when a term names no column of a day table.
    static bool BuildOrderClause(const QString& columns, QString& clause);

private:
    struct LookupDay {
        vb::Date date = 0;
        QString table;
    };
    struct FoundPosition {
        bool notFound = true;
        bool noPosition = true;
        double sortPos = 0;
        double count = 0;
        int32_t pos = 0;
        int32_t page = 0;
        bool sortsBefore(const FoundPosition& other) const {
            if (notFound != other.notFound)
                return !notFound;
            if (noPosition != other.noPosition)
                return noPosition;
            return sortPos < other.sortPos;
        }
    };
    // One day's answer per ranking slot; `read` false when the day must be read alone.
    struct DayPositions {
        bool read = false;
        std::array<std::optional<FoundPosition>, 3> rankings;
    };
    struct UrlScore {
        QString url;
        qint64 score = 0;
    };

    bool OpenDB();
    QString GetTableName(vb::Date date);
    QString CreateTable(vb::Date date, bool& created);
    std::vector<LookupDay> GetTableCol(vb::Date fromDate, vb::Date toDate);
    void GetRankingResult(clsRanking& ranking, const QString& table, vb::Date day);
    QSet<QString> ExistingTableNames();
    std::vector<DayPositions> ReadDayPositions(const std::vector<LookupDay>& days,
                                               const std::array<const RankingPtr*, 3>& rankings,
                                               const std::vector<size_t>& asked);
    class ScoreSites;
    // The total score of each day of a range that has kept summary rows, by day serial, leaving out
    // the rows `sites` takes for competitors'.
    std::unordered_map<int, qint64> ReadKeptTotals(int fromSerial, int toSerial, const QString& engine,
                                                   ScoreSites& sites);
    bool ReadUrlScores(const LookupDay& day, const QString& engine, std::vector<UrlScore>& scores);
    void LogDatabaseError(const QString& tag);
    // The state of the database file at `path`, read without writing to it or beside it; `why`
    // gets SQLite's words or what the schema lacks.
    static DatabaseState CheckDatabaseFile(const QString& path, QString& why);
    // Why nothing could be stored in the database at `path` ("" when it can): the file is not
    // writable, or its folder takes no new file (each save makes its journal there).
    static QString WriteProblem(const QString& path);

    SqliteDatabase m_db;
    DatabaseState m_state = DatabaseState::Missing;
    QString m_openProblem;
};
