/*
 * Keeps a project's lookup results in a SQLite database file, "Ranking.vdb" in the project folder,
 * and reads them back for reports and charts. InitializeDB finds and checks the file and records
 * its state, and OpenDB then opens one connection that every later call reuses. Each lookup day
 * has its own table, named "T" plus the day serial and listed in History with its RankingDate,
 * while DayScore holds per-day sums of scores by engine and URL. SaveRankingData writes today's
 * rows, indexes and summary in one transaction. The readers reach day tables through History only:
 * report queries merge rows into ranking collections by normalised key, and the chart queries read
 * positions in batches and scores from the summary, falling back to the day table. The project's
 * sites, split into own and competitor patterns, decide which result URLs count towards a score
 * total.
 */
#include "projects/clsVista.h"

#include "core/modCommon.h"
#include "core/modCompareURL.h"
#include "platform/storage/Paths.h"
#include "platform/ui/UiServices.h"
#include "platform/vb/VbError.h"
#include "platform/vb/VbText.h"
#include "projects/MainWindowHost.h"
#include "projects/RankingSchema.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <unistd.h>
#include <unordered_map>

namespace {

// The file name is matched without regard to case inside the project folder, so "ranking.VDB" is
// found too.
const QString kDatabaseFile = QStringLiteral("Ranking.vdb");
// Appended after each LIKE so a backslash in a pattern built with escapeLike marks the next
// character as literal.
const QString kLikeEscape = QStringLiteral(" ESCAPE '\\'");

// Columns a caller may sort a day table by, as the table spells them.
const std::array<QString, 8> kDayColumns = {
    QStringLiteral("MyKey"),    QStringLiteral("Engine"), QStringLiteral("Keyword"), QStringLiteral("URL"),
    QStringLiteral("NUMCount"), QStringLiteral("Pos"),    QStringLiteral("Page"),    QStringLiteral("Score")};

// One log line per failure: the caller's tag followed by the exception's description.
void LogError(const QString& tag, const std::exception& e) {
    modCommon::WriteLog(tag + vb::describe(e));
}

// "%" & text & "%" for LIKE, matching the text literally.
QString ContainsPattern(const QString& text) {
    // For example, "a.com" gives "%a.com%", so any URL containing "a.com" matches.
    return u'%' + SqliteDatabase::escapeLike(text) + u'%';
}

// The key a lookup files its rankings under: schemes dropped everywhere, one trailing "/" cut.
QString NormaliseKey(const QString& key) {
    QString normalised = vb::Replace(key, QStringLiteral("http://"), QString(), true);
    normalised = vb::Replace(normalised, QStringLiteral("https://"), QString(), true);
    if (normalised.endsWith(u'/'))
        normalised.chop(1);
    return normalised;
}

// The URL without an occurrence suffix such as "(1)": the text before the first "(" and after the
// first ")" that follows it, each trimmed.
QString WithoutParenthesis(const QString& url) {
    // Only the first "(" and the first ")" count. "a.com (2)" gives "a.com" and "a.com(1)/x" gives
    // "a.com/x", while ")a(" is returned unchanged because its ")" comes first.
    int open = url.indexOf(u'(');
    int close = url.indexOf(u')');
    if (open < 0 || close < 0 || close < open)
        return url;
    return vb::Trim(url.left(open)) + vb::Trim(url.mid(close + 1));
}

QString MatchKey(const QString& engine, const QString& keyword) {
    // The newline keeps engine "ab" with keyword "c" apart from "a" with "bc". Case folding makes
    // the match ignore case, as the day table's NOCASE columns do.
    return (engine + u'\n' + keyword).toCaseFolded();
}

// The rankings of a collection by engine and keyword, so rows with new keys find their neighbours
// without walking the whole collection.
class RankingNeighbours {
public:
    // Built from the collection as it stands. Rankings added to the collection later must be
    // passed to add() as well, or hasMatch will not see them.
    explicit RankingNeighbours(const RankingCollection& rankings) {
        for (const RankingPtr& ranking : rankings)
            add(ranking);
    }
    // Null entries are skipped. Each URL is kept without its occurrence suffix, so "a.com(1)" and
    // "a.com" share one neighbour URL.
    void add(const RankingPtr& ranking) {
        if (ranking)
            m_byEngineKeyword[MatchKey(ranking->Engine(), ranking->Keyword())].push_back(
                WithoutParenthesis(ranking->URL()));
    }
    // A ranking of the same engine and keyword whose URL the candidate's URL belongs to.
    bool hasMatch(const clsRanking& candidate) const {
        // A candidate whose engine and keyword have no ranking yet has nothing to belong to.
        auto it = m_byEngineKeyword.constFind(MatchKey(candidate.Engine(), candidate.Keyword()));
        if (it == m_byEngineKeyword.constEnd())
            return false;
        const QString url = WithoutParenthesis(candidate.URL());
        // Only the URLs of the same engine and keyword are walked. CompareURL decides whether the
        // candidate's URL belongs to one of them.
        for (const QString& itemUrl : *it)
            if (modLookUp::CompareURL(url, itemUrl))
                return true;
        return false;
    }

private:
    // Engine and keyword match key, mapped to the URLs already present for that pair.
    QHash<QString, std::vector<QString>> m_byEngineKeyword;
};

// One row of the day score summary.
struct DayScoreRow {
    QString engine;
    QString url;
    qint64 score = 0;
};

// The scores of a new day summed per engine and result URL while its rows are stored, so the
// summary needs no second pass over the day table.
class DayScoreSums {
public:
    // Looks up the engine's map only when the engine changes. Rankings arriving in any order still
    // sum correctly, just with more lookups. The cached pointer stays valid because unordered_map
    // never moves its elements.
    void add(const QString& engine, const QString& url, qint64 score) {
        if (!m_engine || engine != m_engineName) { // rankings come engine by engine
            m_engine = &m_byEngine[engine];
            m_engineName = engine;
        }
        (*m_engine)[url] += score;
    }

    // The rows the day table's GROUP BY gives; nullopt when two spellings share one group (the
    // columns compare without regard to case), as the database then picks the spelling it keeps.
    std::optional<std::vector<DayScoreRow>> rows() const {
        // Case-folded UTF-8 as stored: a group here is never split there.
        const auto folded = [](const QString& text) {
            // Folding the text as the database would store it means that two spellings the
            // database groups together also fall into one group here.
            return QString::fromUtf8(text.toUtf8()).toCaseFolded();
        };
        // Example: "Google"/"a.com" and "google"/"A.com" fold to the same pair. The second emplace
        // then fails and nullopt sends the caller to the SQL GROUP BY.
        std::set<std::pair<QString, QString>> groups;
        std::vector<DayScoreRow> rows;
        for (const auto& [engine, urls] : m_byEngine) {
            const QString foldedEngine = folded(engine);
            for (const auto& [url, score] : urls) {
                if (!groups.emplace(foldedEngine, folded(url)).second)
                    return std::nullopt;
                rows.push_back({engine, url, score});
            }
        }
        return rows;
    }

private:
    // Engine, then result URL, then the sum of its scores for the day.
    std::unordered_map<QString, std::unordered_map<QString, qint64>> m_byEngine;
    std::unordered_map<QString, qint64>* m_engine = nullptr; // elements never move
    QString m_engineName;
};

// Replaces the day's rows of the score summary: `rows` when given, else the sums over the day table.
bool RefreshScoreSummary(SqliteDatabase& db, const QString& table, int daySerial,
                         const std::optional<std::vector<DayScoreRow>>& rows) {
    // Makes sure the summary table exists, then clears the day's rows. Running it again for the
    // same day replaces the rows instead of adding to them.
    if (!db.execute(QString::fromUtf8(RankingSchema::ScoreSummaryTable)) ||
        !db.execute(QStringLiteral("DELETE FROM DayScore WHERE RankingDate = ?"), {daySerial}))
        return false;
    // Without precomputed rows the database sums the day table itself, which also covers days that
    // were saved more than once.
    if (!rows)
        return db.execute(QStringLiteral("INSERT INTO DayScore (RankingDate, Engine, URL, Score) "
                                         "SELECT ?, Engine, URL, COALESCE(SUM(Score), 0) FROM %1 "
                                         "GROUP BY Engine, URL")
                              .arg(table),
                          {daySerial});
    // Prepared once and rebound for each row.
    SqliteStatement insert = db.prepare(
        QStringLiteral("INSERT INTO DayScore (RankingDate, Engine, URL, Score) VALUES (?, ?, ?, ?)"));
    if (!insert.isValid())
        return false;
    for (const DayScoreRow& row : *rows) {
        if (!insert.bind(1, static_cast<qint64>(daySerial)) || !insert.bind(2, row.engine) ||
            !insert.bind(3, row.url) || !insert.bind(4, row.score) ||
            insert.step() == SqliteStatement::Step::Error) {
            // The statement's error is copied to the connection so that the caller's
            // LogDatabaseError reports it.
            db.setLastError(insert.lastError());
            return false;
        }
        // Reset is needed before the statement can be stepped again with the next row's values.
        insert.reset();
    }
    return true;
}

} // namespace

// Which result URLs a score total leaves out, asked once per URL.
class clsVista::ScoreSites {
public:
    // A null collection leaves both lists empty, so no URL counts as a competitor's. Each pattern
    // is the site address without its scheme. An empty pattern is dropped because it would be
    // contained in every URL.
    explicit ScoreSites(const URLCollectionPtr& urls) {
        if (!urls)
            return;
        for (const URLPtr& site : *urls) {
            if (!site)
                continue;
            const QString pattern = modCommon::RemoveHHTPFromURL(site->URL());
            if (!pattern.isEmpty())
                (site->isCompetitorSite() ? m_competitors : m_own) << pattern;
        }
    }
    // A competitor's row only when no own site matches too: an own "shop.example.com" beside a
    // competitor "example.com" keeps its score.
    bool isCompetitorRow(const QString& url) {
        // The answer is cached by the exact URL text. A URL seen again, on another engine or day,
        // costs one hash lookup.
        auto known = m_rows.constFind(url);
        if (known == m_rows.constEnd())
            known = m_rows.insert(url, containsAny(url, m_competitors) && !containsAny(url, m_own));
        return *known;
    }

private:
    // A case-insensitive substring test, so "A.com" matches a site "a.com" anywhere in the URL.
    static bool containsAny(const QString& url, const QStringList& sites) {
        return std::any_of(sites.begin(), sites.end(),
                           [&](const QString& site) { return url.contains(site, Qt::CaseInsensitive); });
    }
    QStringList m_own, m_competitors;
    QHash<QString, bool> m_rows;
};

// --- Names and statements ----------------------------------------------------------------------

QString clsVista::DayTableName(vb::Date day) {
    // The same day always gives the same name, which IsDayTableName accepts.
    return u'T' + vb::DaySerialText(day);
}

bool clsVista::IsDayTableName(const QString& name) {
    // Table names are pasted into SQL text, not bound. Only "T" followed by one to seven digits
    // passes, so a name read from History cannot carry anything else into a statement.
    static const QRegularExpression pattern(QStringLiteral("^T[0-9]{1,7}$"));
    return pattern.match(name).hasMatch();
}

// Blank input gives an empty clause and true. Each comma-separated term is one known column,
// optionally followed by ASC or DESC. Example: "pos desc, url" becomes "Pos DESC, URL". "Pos DESC
// x", an empty term, or an unknown column gives false, and the clause is left empty.
bool clsVista::BuildOrderClause(const QString& columns, QString& clause) {
    clause.clear();
    if (columns.trimmed().isEmpty())
        return true;
    QStringList parts;
    for (const QString& term : columns.split(u',')) {
        const QStringList words = term.split(u' ', Qt::SkipEmptyParts);
        if (words.isEmpty() || words.size() > 2)
            return false;
        auto column = std::find_if(kDayColumns.begin(), kDayColumns.end(),
                                   [&](const QString& name) { return vb::EqualsNoCase(name, words[0]); });
        if (column == kDayColumns.end())
            return false;
        // The column is written as the table spells it, never as the caller typed it, so the
        // clause text comes only from kDayColumns.
        QString part = *column;
        if (words.size() == 2) {
            if (vb::EqualsNoCase(words[1], QStringLiteral("DESC")))
                part += QStringLiteral(" DESC");
            else if (!vb::EqualsNoCase(words[1], QStringLiteral("ASC")))
                return false;
        }
        parts << part;
    }
    clause = parts.join(QStringLiteral(", "));
    return true;
}

// Appends the connection's last error to the tag.
void clsVista::LogDatabaseError(const QString& tag) {
    modCommon::WriteLog(tag + m_db.lastError());
}

// --- Connection --------------------------------------------------------------------------------

bool clsVista::InitializeDB(const QString& folder, bool logProblem) {
    // Only a Missing, Damaged or Unreadable file returns false. A file that passes the check but
    // cannot be written still returns true, with state ReadOnly and m_openProblem set for the
    // user. m_openProblem is cleared first so an earlier problem does not linger.
    m_openProblem.clear();
    // An empty folder gives an empty path, and the file counts as missing.
    const QString path = folder.isEmpty() ? QString() : paths::findCaseInsensitive(folder, kDatabaseFile);
    if (path.isEmpty() || !paths::fileExists(path)) {
        m_state = DatabaseState::Missing;
        return false;
    }
    QString why;
    // Checked on its own connection, so a damaged file never becomes m_db's path.
    m_state = CheckDatabaseFile(path, why);
    if (m_state == DatabaseState::Damaged || m_state == DatabaseState::Unreadable) {
        const bool damaged = m_state == DatabaseState::Damaged;
        m_openProblem = QStringLiteral("The file '") + path +
                        (damaged ? QStringLiteral("' is damaged or is not a ranking database.")
                                 : QStringLiteral("' cannot be read."));
        if (logProblem)
            modCommon::WriteLog(QStringLiteral("clsVista_InitializeDB_Error: '") + path +
                                (damaged ? QStringLiteral("' is not a ranking database: ")
                                         : QStringLiteral("' cannot be read: ")) +
                                why);
        return false;
    }
    // Only a file that passed the check gets here. Its rankings stay readable even when it cannot
    // be written.
    if (const QString problem = WriteProblem(path); !problem.isEmpty()) {
        // Its rankings can still be shown; a lookup would find what it could never store.
        m_state = DatabaseState::ReadOnly;
        m_openProblem = QStringLiteral("The file '") + path + QStringLiteral("' cannot be written: ") +
                        problem + QLatin1Char('.');
        if (logProblem)
            modCommon::WriteLog(QStringLiteral("clsVista_InitializeDB_Error: '") + path +
                                QStringLiteral("' cannot be written: ") + problem);
    }
    // Moving to another file closes the old connection. The same path keeps an open connection as
    // it is, and OpenDB reopens it lazily.
    if (path != m_db.path()) {
        m_db.close();
        m_db.setPath(path);
    }
    return true;
}

// Returns why the file cannot be written, or "" when it can.
QString clsVista::WriteProblem(const QString& path) {
    // The rights of the caller as they are now (AT_EACCESS): not those a root user's plain access()
    // would take back.
    if (::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    // A writable file is not enough: the folder must also let new files be made, since each save
    // keeps a journal there.
    if (!paths::canCreateFilesIn(QFileInfo(path).absolutePath()))
        return QStringLiteral("no file can be made in its folder, where each save keeps its journal");
    return QString();
}

// Opens a separate connection read-only and lists the History table's columns. A file without
// History, or without its RankingDate and TableName columns, counts as Damaged. Open or query
// failures map to Busy, Damaged or Unreadable.
clsVista::DatabaseState clsVista::CheckDatabaseFile(const QString& path, QString& why) {
    static const QString columnsQuery = QStringLiteral("SELECT name FROM pragma_table_info('History')");
    SqliteDatabase db;
    db.setPath(path);
    std::optional<RankingRecordSet> columns;
    // A lock held by another running copy is not waited for: whatever it writes, the file is a
    // database, and the connection that uses it waits as it always does.
    if (db.open(SqliteDatabase::Access::ReadOnly)) {
        // A zero timeout makes a locked file answer Busy at once instead of stalling the check.
        db.setBusyTimeout(0);
        columns = db.query(columnsQuery);
    }
    if (!columns && db.lastFailure() == SqliteDatabase::Failure::HotJournal) {
        // A save cut off in the middle: only a read-write connection rolls it back, as the first use
        // of the database would.
        db.close();
        // Reopened read-write, which lets the journal left by a cut-off save be rolled back before
        // the columns are read again.
        if (db.open()) {
            db.setBusyTimeout(0);
            columns = db.query(columnsQuery);
        }
    }
    if (!columns) {
        why = db.lastError();
        switch (db.lastFailure()) {
        case SqliteDatabase::Failure::Busy:
            return DatabaseState::Busy;
        case SqliteDatabase::Failure::NotADatabase:
            return DatabaseState::Damaged;
        default:
            return DatabaseState::Unreadable;
        }
    }
    QStringList names;
    for (columns->moveFirst(); !columns->eof(); columns->moveNext())
        names << columns->fieldText(QStringLiteral("name"));
    if (names.isEmpty()) {
        why = QStringLiteral("it has no History table");
        return DatabaseState::Damaged;
    }
    for (const QString& column : {QStringLiteral("RankingDate"), QStringLiteral("TableName")})
        if (!names.contains(column, Qt::CaseInsensitive)) {
            why = QStringLiteral("its History table has no ") + column + QStringLiteral(" column");
            return DatabaseState::Damaged;
        }
    return DatabaseState::Ready;
}

// An open connection is reused. A failed open is logged each time, and every query method returns
// its empty result.
bool clsVista::OpenDB() {
    if (m_db.isOpen())
        return true;
    if (m_db.open())
        return true;
    LogDatabaseError(QStringLiteral("clsVista_OpenDB_Error: "));
    return false;
}

// Looks up the day's History row by day serial. The result is "" when the database cannot be
// opened, the day has no row, or the stored name is not a day table name.
QString clsVista::GetTableName(vb::Date date) {
    if (!OpenDB())
        return QString();
    SqliteStatement statement =
        m_db.prepare(QStringLiteral("Select TableName from History where RankingDate = ?"));
    // A bind failure or no row both mean the day has no table.
    if (!statement.bind(1, static_cast<qint64>(vb::DaySerial(date))) ||
        statement.step() != SqliteStatement::Step::Row)
        return QString();
    const QString name = statement.text(0);
    return IsDayTableName(name) ? name : QString();
}

namespace {

// IF NOT EXISTS makes a repeated call for a table that already has its indexes do nothing.
bool createDayIndexes(SqliteDatabase& db, const QString& table) {
    return db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS %1_Engine ON %1 (Engine)").arg(table)) &&
           db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS %1_Keyword ON %1 (Keyword)").arg(table));
}

} // namespace

// Creates the day table if needed and records it in History. `created` tells whether this call
// made the table, and an empty name means failure.
QString clsVista::CreateTable(vb::Date date, bool& created) {
    const QString name = DayTableName(date);
    // The day table, its indexes and its History row come and go together with the caller's
    // transaction: a half-made day cannot exist.
    const QString createTable = QStringList{QStringLiteral("Create table IF NOT EXISTS ") + name,
                                            QStringLiteral("(MyKey VarChar(400) COLLATE NOCASE NOT Null,"),
                                            QStringLiteral("Engine VarChar(50) COLLATE NOCASE NOT NULL,"),
                                            QStringLiteral("Keyword VarChar(100) COLLATE NOCASE NOT Null,"),
                                            QStringLiteral("URL VarChar(300) COLLATE NOCASE NOT NULL,"),
                                            QStringLiteral("NUMCount DOUBLE NULL,"),
                                            QStringLiteral("Pos Int32 Null,"),
                                            QStringLiteral("Page Int32 Null,"),
                                            QStringLiteral("Score Int32 Null,"),
                                            QStringLiteral("CONSTRAINT PrimeKey PRIMARY KEY (MyKey))")}
                                    .join(QStringLiteral("\r\n"));
    // Checked before CREATE, since afterwards the table would always exist.
    created = !m_db.tableExists(name);
    // A new day's indexes are built once its rows are in (createDayIndexes): one sort instead of
    // a hundred thousand index updates.
    const bool ok =
        m_db.execute(createTable) && (created || createDayIndexes(m_db, name)) &&
        m_db.execute(QStringLiteral("INSERT OR IGNORE INTO History (RankingDate, TableName) VALUES (?, ?)"),
                     {static_cast<qint64>(vb::DaySerial(date)), name});
    if (!ok) {
        LogDatabaseError(QStringLiteral("clsVista_CreateTable_Error: "));
        // Reset on failure so the caller never builds indexes or a summary for a table that was
        // not made.
        created = false;
        return QString();
    }
    return name;
}

// --- Storing a lookup --------------------------------------------------------------------------

bool clsVista::SaveRankingData(const RankingCollectionPtr& rankings, bool& newTable) {
    // Stores each ranking's first result in today's table, adding new keys and updating known
    // ones. It returns true only when every ranking was stored and the transaction committed. An
    // empty or null collection returns true without opening the database.
    static const QString tag = QStringLiteral("clsVista_SaveRankingData_Error: ");
    if (!rankings || rankings->isEmpty())
        return true;
    try {
        if (!OpenDB())
            return false;
        // Read once, so the table name, History row and summary rows all use the same day even if
        // the save runs past midnight.
        const vb::Date today = vb::Today();
        // Every early return below leaves before commit, so nothing of this save is committed.
        SqliteTransaction transaction(m_db);
        if (!transaction.isActive()) {
            LogDatabaseError(tag);
            return false;
        }
        bool created = false;
        bool allStored = true;
        const QString table = CreateTable(today, created);
        if (table.isEmpty())
            return false;

        // A key already in today's table, for example from a second lookup that day, has its
        // numbers replaced. Its Engine, Keyword and URL columns stay as first stored.
        SqliteStatement upsert = m_db.prepare(
            QStringLiteral("INSERT INTO %1 (MyKey, Engine, Keyword, URL, NUMCount, Pos, Page, Score) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (MyKey) DO UPDATE SET "
                           "NUMCount = excluded.NUMCount, Pos = excluded.Pos, Page = excluded.Page, "
                           "Score = excluded.Score")
                .arg(table));
        if (!upsert.isValid()) {
            LogDatabaseError(tag);
            return false;
        }
        // A new day's summary is summed on the way; a key met twice leaves it to the day table.
        std::optional<DayScoreSums> sums;
        // Sums are kept only for a table made by this save. An existing table holds rows from
        // earlier saves that the sums would miss.
        if (created)
            sums.emplace();
        for (const RankingPtr& ranking : *rankings) {
            // A null ranking is logged and counts against the result, but the rest of the save
            // goes on.
            if (!ranking) {
                modCommon::WriteLog(tag + vb::VbError::standardDescription(vb::ErrObjectNotSet));
                allStored = false;
                continue;
            }
            const RankingResultCollectionPtr& results = ranking->RankingResults();
            // Only the first result (collections count from 1) is stored, as the lookup's result
            // for today.
            const RankingResultPtr result = results && !results->isEmpty() ? results->Item(1) : nullptr;
            if (!result)
                continue; // nothing found to store
            const bool bound = upsert.bind(1, ranking->Key()) && upsert.bind(2, ranking->Engine()) &&
                               upsert.bind(3, ranking->Keyword()) && upsert.bind(4, ranking->URL()) &&
                               upsert.bind(5, result->Count()) && upsert.bind(6, result->CurPos()) &&
                               upsert.bind(7, result->Page()) && upsert.bind(8, result->Score());
            // Read before the step. An insert changes the last row id and an ON CONFLICT update
            // leaves it alone, so an unchanged id means the key was stored earlier in this save.
            const qint64 lastRow = m_db.lastInsertRowId();
            if (!bound || upsert.step() == SqliteStatement::Step::Error) {
                modCommon::WriteLog(tag + upsert.lastError());
                allStored = false;
                // A step that fails while the transaction is still open only skips this ranking.
                if (!m_db.inTransaction())
                    return false; // the engine gave the whole save up
            } else if (sums) {
                if (m_db.lastInsertRowId() != lastRow)
                    sums->add(ranking->Engine(), ranking->URL(), result->Score());
                else
                    sums.reset(); // an update of a row stored earlier in this save
            }
            upsert.reset();
        }
        // The new day's indexes are built only now, after all its rows are in.
        if (created && !createDayIndexes(m_db, table)) {
            LogDatabaseError(tag);
            return false;
        }
        // rows() may itself give nullopt, when two spellings fold together, and that also falls
        // back to the SQL sum.
        if (!RefreshScoreSummary(m_db, table, vb::DaySerial(today), sums ? sums->rows() : std::nullopt)) {
            LogDatabaseError(tag);
            // The rankings matter more than the summary: without the day's summary rows, readers
            // sum the day table itself. Only a summary that may be stale stops the save.
            if (!m_db.inTransaction() ||
                (m_db.tableExists(QStringLiteral("DayScore")) &&
                 !m_db.execute(QStringLiteral("DELETE FROM DayScore WHERE RankingDate = ?"),
                               {vb::DaySerial(today)})))
                return false;
        }
        if (!transaction.commit()) {
            LogDatabaseError(tag);
            return false;
        }
        // Set only for a committed new table. The caller's flag is never cleared here.
        if (created)
            newTable = true;
        // The transaction is committed even when some rankings were skipped. False then tells the
        // caller that not every one is stored.
        return allStored;
    } catch (const std::exception& e) {
        LogError(tag, e);
        return false;
    }
}

// --- Ranking queries ---------------------------------------------------------------------------

DateCollection clsVista::GetALLDate() {
    // History's dates, newest first. A step error is logged, and the dates read so far are
    // returned.
    DateCollection dates;
    if (!OpenDB())
        return dates;
    SqliteStatement statement =
        m_db.prepare(QStringLiteral("Select RankingDate from History Order by RankingDate DESC"));
    for (;;) {
        SqliteStatement::Step step = statement.step();
        if (step == SqliteStatement::Step::Row) {
            dates.Add(static_cast<vb::Date>(statement.int64(0)));
            continue;
        }
        if (step == SqliteStatement::Step::Error)
            modCommon::WriteLog(QStringLiteral("clsVista_GetALLDate_Error: ") + statement.lastError());
        break;
    }
    return dates;
}

// Merges one day's rows into `rankings`, keyed by normalised MyKey. Known keys get that day's
// result added or updated. New keys are added with one result, when addAll is true or a neighbour
// of the same engine and keyword matches. Errors are logged and leave whatever was merged so far.
void clsVista::GetOneDateReport(int filterMode, const QString& filterValue, vb::Date reportDate,
                                RankingCollectionPtr& rankings, bool addAll, const QString& orderBy) {
    static const QString tag = QStringLiteral("clsVista_GetOneDateReport_Error: ");
    try {
        // A null collection is replaced by a new one, which the caller gets back through the
        // reference.
        if (!rankings)
            rankings = std::make_shared<RankingCollection>();
        const QString table = GetTableName(reportDate);
        if (table.isEmpty())
            return;

        // Score is not read: reports take the count, position and page only.
        QString sql = QStringLiteral("Select MyKey, Engine, Keyword, URL, NUMCount, Pos, Page from ") + table;
        QVariantList values;
        switch (filterMode) {
        case ByEngine:
            sql += QStringLiteral(" where Engine = ?");
            values << filterValue;
            break;
        case ByKeyword:
            sql += QStringLiteral(" where Keyword = ?");
            values << filterValue;
            break;
        case ByURL:
            // The filter is matched as a literal substring of URL, after its scheme is removed.
            sql += QStringLiteral(" where URL like ?") + kLikeEscape;
            values << ContainsPattern(modCommon::RemoveHHTPFromURL(filterValue));
            break;
        // Any other mode reads the whole day.
        default:
            break;
        }
        if (!orderBy.isEmpty()) {
            QString clause;
            // An invalid order is logged and nothing is read, so the collection is left as it was.
            if (!BuildOrderClause(orderBy, clause)) {
                modCommon::WriteLog(tag + QStringLiteral("Invalid sort order: ") + orderBy);
                return;
            }
            // URL is added as the last tie-break after the caller's columns.
            sql += QStringLiteral(" order by ") + clause + QStringLiteral(", URL ");
        }
        if (!OpenDB())
            return;
        SqliteStatement statement = m_db.prepare(sql);
        if (!statement.isValid() || !statement.bindAll(values)) {
            modCommon::WriteLog(tag + (statement.isValid() ? statement.lastError() : m_db.lastError()));
            return;
        }

        const QString dateText = vb::ShortDate(reportDate);
        std::optional<RankingNeighbours> neighbours; // built at the first row with a new key
        for (;;) {
            SqliteStatement::Step step = statement.step();
            if (step == SqliteStatement::Step::Error) {
                modCommon::WriteLog(tag + statement.lastError());
                break;
            }
            if (step == SqliteStatement::Step::Done)
                break;
            const QString key = NormaliseKey(vb::Trim(statement.text(0)));
            const double count = statement.real(4);
            const auto position = static_cast<int32_t>(statement.int64(5));
            const auto page = static_cast<int32_t>(statement.int64(6));

            // IndexOf counts from 1, so only a positive index means the key is already present.
            const int index = rankings->IndexOf(key);
            if (index > 0) {
                const RankingPtr& existing = rankings->Item(index);
                if (!existing)
                    continue; // an empty slot under the key: nothing to attach to
                const RankingResultCollectionPtr& results = existing->RankingResults();
                // The day's result is found by date text and updated in place, so merging the same
                // day twice never adds a second entry.
                RankingResultPtr result = results->Find(dateText).value_or(nullptr);
                if (!result) {
                    result = std::make_shared<clsRankingResult>();
                    results->Add(result, dateText);
                }
                result->setLookUpDate(reportDate);
                result->setCount(count);
                result->setCurPos(position);
                result->setPage(page);
                continue;
            }
            auto ranking = std::make_shared<clsRanking>();
            ranking->setEngine(vb::Trim(statement.text(1)));
            ranking->setKeyword(vb::Trim(statement.text(2)));
            ranking->setURL(vb::Trim(statement.text(3)));
            // Without addAll, a row with a new key is kept only when its URL belongs to a ranking
            // of the same engine and keyword already in the collection.
            if (!addAll) {
                if (!neighbours)
                    neighbours.emplace(*rankings);
                if (!neighbours->hasMatch(*ranking))
                    continue;
            }
            auto result = std::make_shared<clsRankingResult>();
            result->setLookUpDate(reportDate);
            result->setCount(count);
            result->setCurPos(position);
            result->setPage(page);
            ranking->RankingResults()->Add(result, dateText);
            // Added under the normalised key, so a later day's row with the same key updates this
            // ranking.
            rankings->Add(ranking, key);
            if (neighbours)
                neighbours->add(ranking);
        }
    } catch (const std::exception& e) {
        LogError(tag, e);
    }
}

// The report day is read first and the compare day is merged into the same collection, so both
// days' results share one ranking per key.
RankingCollectionPtr clsVista::GetRankingReport(int filterMode, const QString& filterValue,
                                                vb::Date reportDate, vb::Date compareDate,
                                                const QString& orderBy) {
    auto rankings = std::make_shared<RankingCollection>();
    GetOneDateReport(filterMode, filterValue, reportDate, rankings, true, orderBy);
    // A compare date in the year 1899, as the zero date is, means there is no comparison day.
    if (vb::toQDate(compareDate).year() != 1899)
        GetOneDateReport(filterMode, filterValue, compareDate, rankings, true, orderBy);
    return rankings;
}

// Every column of one day table, with up to three sort terms validated together. The result is
// null when the day has no table, the sort is invalid, or the open or query fails.
std::shared_ptr<RankingRecordSet> clsVista::GetAllRecords(vb::Date reportDate, const QString& order1,
                                                          const QString& order2, const QString& order3) {
    static const QString tag = QStringLiteral("GetAllRecords_Error: ");
    try {
        const QString table = GetTableName(reportDate);
        if (table.isEmpty())
            return nullptr;
        QStringList terms;
        for (const QString& order : {order1, order2, order3})
            if (!order.isEmpty())
                terms << order;
        // Example: order1 "Pos desc" and order3 "URL" with order2 empty give "Pos desc,URL", then
        // the clause "Pos DESC, URL".
        const QString columns = terms.join(u',');
        QString clause;
        if (!BuildOrderClause(columns, clause)) {
            modCommon::WriteLog(tag + QStringLiteral("Invalid sort order: ") + columns);
            return nullptr;
        }
        QString sql = QStringLiteral("Select * from ") + table;
        if (!clause.isEmpty())
            sql += QStringLiteral(" order by ") + clause;
        // Once the program has begun to end no events run here; the rows are still read whole, so a
        // report build stops at its own next step rather than taking them for none.
        const auto letEventsRun = [] {
            if (!programShuttingDown())
                ui().Yield();
        };
        letEventsRun();
        if (!OpenDB())
            return nullptr;
        letEventsRun();
        std::optional<RankingRecordSet> records = m_db.query(sql);
        if (!records) {
            LogDatabaseError(tag);
            return nullptr;
        }
        return std::make_shared<RankingRecordSet>(std::move(*records));
    } catch (const std::exception& e) {
        LogError(tag, e);
        return nullptr;
    }
}

// --- Chart series ------------------------------------------------------------------------------

std::vector<clsVista::LookupDay> clsVista::GetTableCol(vb::Date fromDate, vb::Date toDate) {
    // History's day tables from fromDate to toDate inclusive, oldest first. Names not of day-table
    // form are skipped. A step error throws, unlike the report queries, so the chart callers catch
    // and log it.
    std::vector<LookupDay> days;
    if (!OpenDB())
        return days;
    SqliteStatement statement = m_db.prepare(QStringLiteral(
        "Select RankingDate, TableName from History Where (RankingDate >= ? and RankingDate <= ?) "
        "Order by RankingDate"));
    if (!statement.bind(1, static_cast<qint64>(vb::DaySerial(fromDate))) ||
        !statement.bind(2, static_cast<qint64>(vb::DaySerial(toDate))))
        return days;
    for (;;) {
        SqliteStatement::Step step = statement.step();
        if (step == SqliteStatement::Step::Error)
            throw vb::VbError(vb::ErrDeviceIO, statement.lastError());
        if (step == SqliteStatement::Step::Done)
            break;
        const QString table = statement.text(1);
        if (IsDayTableName(table))
            days.push_back({static_cast<vb::Date>(statement.int64(0)), table});
    }
    return days;
}

// Stores the ranking's best row of one day under that day's date text. A day with no matching row
// still gets a result, with its defaults when new. Every failure is logged and leaves the ranking
// as it was.
void clsVista::GetRankingResult(clsRanking& ranking, const QString& table, vb::Date day) {
    try {
        // The table name goes into SQL text, so anything but a day-table name is refused.
        if (!IsDayTableName(table))
            throw vb::VbError(vb::ErrInvalidCall);
        // Exactly this engine and keyword; the URL anywhere in the rest of the key. A found position
        // wins over a row that recorded none. "+Engine" leaves the narrower Keyword index to the planner.
        SqliteStatement statement = m_db.prepare(
            QStringLiteral(
                "Select NUMCount, Pos, Page from %1 where +Engine = ? and Keyword = ? and MYkey like ?")
                .arg(table) +
            kLikeEscape + QStringLiteral(" order by (case when Pos > 0 then 0 else 1 end), Pos limit 1"));
        const QString pattern = SqliteDatabase::escapeLike(ranking.Engine() + ranking.Keyword()) +
                                ContainsPattern(modCommon::RemoveHHTPFromURL(ranking.URL()));
        if (!statement.isValid() || !statement.bind(1, ranking.Engine()) ||
            !statement.bind(2, ranking.Keyword()) || !statement.bind(3, pattern))
            throw vb::VbError(vb::ErrDeviceIO,
                              statement.isValid() ? statement.lastError() : m_db.lastError());
        const SqliteStatement::Step step = statement.step();
        if (step == SqliteStatement::Step::Error)
            throw vb::VbError(vb::ErrDeviceIO, statement.lastError());

        const QString dateText = vb::ShortDate(day);
        const RankingResultCollectionPtr& results = ranking.RankingResults();
        RankingResultPtr result = results->Find(dateText).value_or(nullptr);
        // A day without a result yet gets one even when no row matches, so every asked day is
        // present in the results.
        if (!result) {
            result = std::make_shared<clsRankingResult>();
            results->Add(result, dateText);
        }
        result->setLookUpDate(day);
        // When no row matches, an existing result keeps its earlier values and a new one keeps
        // position 0.
        if (step == SqliteStatement::Step::Row) {
            result->setCount(statement.real(0));
            result->setCurPos(static_cast<int32_t>(statement.int64(1)));
            result->setPage(static_cast<int32_t>(statement.int64(2)));
        }
    } catch (const std::exception& e) {
        LogError(QStringLiteral("clsVista_GetRankingResult_Error: "), e);
    }
}

// Names of all tables and views, uppercased for case-free checks. Any step error gives an empty
// set, so every day then counts as missing and is read alone.
QSet<QString> clsVista::ExistingTableNames() {
    QSet<QString> names;
    SqliteStatement statement =
        m_db.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table', 'view')"));
    if (!statement.isValid())
        return names;
    for (;;) {
        const SqliteStatement::Step step = statement.step();
        if (step == SqliteStatement::Step::Error)
            return {};
        if (step == SqliteStatement::Step::Done)
            return names;
        names.insert(statement.text(0).toUpper()); // table names ignore case
    }
}

// Fills one row per lookup day with the positions of up to three rankings, and also stores each
// day's result in those rankings. It returns true when any position is above 0. Without lookup
// days, one all-zero row for fromDate is given and false returned.
bool clsVista::PopThreeArray(std::vector<RankingPositionRow>& positions, const RankingPtr& ranking1,
                             const RankingPtr& ranking2, const RankingPtr& ranking3, vb::Date fromDate,
                             vb::Date toDate) {
    positions.clear();
    bool anyFound = false;
    try {
        const std::vector<LookupDay> days = GetTableCol(fromDate, toDate);
        if (days.empty()) {
            // Charts need at least one row, even when the range has no lookups.
            positions.push_back({vb::DaySerial(fromDate), 0, 0, 0});
            return false;
        }
        for (const LookupDay& day : days)
            positions.push_back({vb::DaySerial(day.date), 0, 0, 0});

        const std::array<const RankingPtr*, 3> rankings = {&ranking1, &ranking2, &ranking3};
        // Ranking k's positions go into Pos1, Pos2 or Pos3 through these member pointers.
        const std::array<int32_t RankingPositionRow::*, 3> columns = {
            &RankingPositionRow::Pos1, &RankingPositionRow::Pos2, &RankingPositionRow::Pos3};
        std::vector<size_t> asked;
        for (size_t k = 0; k < rankings.size(); ++k) {
            const RankingPtr& ranking = *rankings[k];
            // A ranking missing its engine, keyword or URL is never asked, and its column stays 0
            // on every row.
            if (ranking && !ranking->Engine().isEmpty() && !ranking->Keyword().isEmpty() &&
                !ranking->URL().isEmpty())
                asked.push_back(k);
        }
        // Days read in batches come back flagged. Any other day is read alone below.
        const std::vector<DayPositions> found = ReadDayPositions(days, rankings, asked);
        for (size_t k : asked) {
            clsRanking& ranking = **rankings[k];
            for (size_t i = 0; i < days.size(); ++i) {
                const QString dateText = vb::ShortDate(days[i].date);
                if (found[i].read) {
                    const RankingResultCollectionPtr& results = ranking.RankingResults();
                    RankingResultPtr result = results->Find(dateText).value_or(nullptr);
                    if (!result) {
                        result = std::make_shared<clsRankingResult>();
                        results->Add(result, dateText);
                    }
                    result->setLookUpDate(days[i].date);
                    // A read day with no matching row leaves the result's count, position and page
                    // as they were.
                    if (const std::optional<FoundPosition>& row = found[i].rankings[k]) {
                        result->setCount(row->count);
                        result->setCurPos(row->pos);
                        result->setPage(row->page);
                    }
                } else {
                    // Reads and stores that day's result for the ranking.
                    GetRankingResult(ranking, days[i].table, days[i].date); // logs why it cannot
                }
                // Each row reads its own day's result: a day whose query failed stays 0.
                if (RankingResultPtr result = ranking.RankingResults()->Find(dateText).value_or(nullptr)) {
                    // Example: ranking slot 1 at position 7 on the third day sets
                    // positions[2].Pos2 to 7.
                    positions[i].*columns[k] = result->CurPos();
                    anyFound = anyFound || result->CurPos() > 0;
                }
            }
        }
    } catch (const std::exception& e) {
        LogError(QStringLiteral("clsVista_PopThreeArray_Error: "), e);
        if (positions.empty()) // charts read at least one row
            positions.push_back({vb::DaySerial(fromDate), 0, 0, 0});
    }
    return anyFound;
}

// Reads every asked ranking's best row for each day in a few UNION ALL statements. A day is marked
// read only when its whole batch stepped to the end. Days left unread, because the table is
// missing or a statement failed, are for the caller to read one by one.
std::vector<clsVista::DayPositions>
clsVista::ReadDayPositions(const std::vector<LookupDay>& days,
                           const std::array<const RankingPtr*, 3>& rankings,
                           const std::vector<size_t>& asked) {
    std::vector<DayPositions> found(days.size());
    if (asked.empty())
        return found;
    // Used to leave out days whose tables no longer exist, which would make the whole statement
    // fail.
    const QSet<QString> tables = ExistingTableNames();
    // The matching rows of every day in one statement, each flagged with the rankings it answers.
    // "+Keyword" lets the key's engine-and-keyword prefix pick the rows from the primary key
    // instead of every engine's rows of the keyword. SQLite caps a compound select at 500 terms,
    // so days go in batches.
    constexpr size_t kDaysPerQuery = 400;
    QStringList conditions;
    for (size_t k : asked) {
        // Parameters are numbered by ranking slot, not by position in `asked`. Slot 2 always uses
        // ?7, ?8 and ?9, and every day's select in a statement shares them.
        const int first = static_cast<int>(k) * 3 + 1;
        conditions << QStringLiteral("(+Engine = ?%1 AND +Keyword = ?%2 AND MYkey LIKE ?%3%4)")
                          .arg(first)
                          .arg(first + 1)
                          .arg(first + 2)
                          .arg(kLikeEscape);
    }
    // Each select gives the day index, NUMCount, Pos and Page, then one match flag per asked
    // ranking in `asked` order. Its WHERE keeps rows that match any asked ranking.
    const QString rowSql = QStringLiteral("SELECT %1, NUMCount, Pos, Page, ") + conditions.join(u',') +
                           QStringLiteral(" FROM %2 WHERE ") + conditions.join(QStringLiteral(" OR "));
    // Columns 0 to 3 are day index, count, position and page, so the flags start at 4.
    constexpr int kFirstFlag = 4;
    for (size_t start = 0; start < days.size(); start += kDaysPerQuery) {
        const size_t end = std::min(days.size(), start + kDaysPerQuery);
        QStringList terms;
        std::vector<size_t> batch;
        for (size_t i = start; i < end; ++i) {
            // A day whose table is gone is read alone, which logs it as before.
            if (!IsDayTableName(days[i].table) || !tables.contains(days[i].table.toUpper()))
                continue;
            // The day's index is written into its select as a literal, which tells each row which
            // day it came from.
            terms << rowSql.arg(i).arg(days[i].table);
            batch.push_back(i);
        }
        if (terms.isEmpty())
            continue;
        SqliteStatement statement = m_db.prepare(terms.join(QStringLiteral(" UNION ALL ")));
        // A statement that cannot be prepared leaves its whole batch to be read day by day.
        if (!statement.isValid())
            continue;
        bool bound = true;
        for (size_t k : asked) {
            const clsRanking& ranking = **rankings[k];
            const int first = static_cast<int>(k) * 3 + 1;
            const QString pattern = SqliteDatabase::escapeLike(ranking.Engine() + ranking.Keyword()) +
                                    ContainsPattern(modCommon::RemoveHHTPFromURL(ranking.URL()));
            bound = bound && statement.bind(first, ranking.Engine()) &&
                    statement.bind(first + 1, ranking.Keyword()) && statement.bind(first + 2, pattern);
        }
        if (!bound)
            continue;
        // Indexed from the batch's first day. It is copied to `found` only when the batch
        // completes.
        std::vector<DayPositions> read(end - start);
        bool complete = false;
        for (;;) {
            const SqliteStatement::Step step = statement.step();
            if (step == SqliteStatement::Step::Error)
                break;
            if (step == SqliteStatement::Step::Done) {
                complete = true;
                break;
            }
            const auto day = static_cast<size_t>(statement.int64(0));
            // An index outside the batch cannot belong to it and is ignored.
            if (day < start || day >= end)
                continue;
            // As GetRankingResult orders a day's rows: a found position first, then the lowest
            // (no position at all lowest of all); the first of equals stays.
            const bool noPosition = statement.isNull(2);
            const double pos = noPosition ? 0 : statement.real(2);
            const FoundPosition row{noPosition || pos <= 0,
                                    noPosition,
                                    pos,
                                    statement.real(1),
                                    static_cast<int32_t>(statement.int64(2)),
                                    static_cast<int32_t>(statement.int64(3))};
            for (size_t a = 0; a < asked.size(); ++a) {
                // A zero flag means the row does not answer that ranking, though it answers
                // another.
                if (statement.int64(kFirstFlag + static_cast<int>(a)) == 0)
                    continue;
                std::optional<FoundPosition>& best = read[day - start].rankings[asked[a]];
                // The best row seen so far is kept for each day and ranking. Only a row that sorts
                // before it replaces it.
                if (!best || row.sortsBefore(*best))
                    best = row;
            }
        }
        // A step error partway through drops the whole batch, so no day takes a partial answer.
        if (!complete) // those days are read one by one instead
            continue;
        for (size_t i : batch) {
            found[i] = std::move(read[i - start]);
            // Set even when no row matched, since a finished batch with no row means the day has
            // none.
            found[i].read = true;
        }
    }
    return found;
}

// Each result URL's score sum for one day, optionally for one engine. DayScore is used when it has
// rows for the day (and engine), otherwise the day table is grouped. It returns false when the day
// table is gone or a read fails.
bool clsVista::ReadUrlScores(const LookupDay& day, const QString& engine, std::vector<UrlScore>& scores) {
    scores.clear();
    const QString engineFilter = engine.isEmpty() ? QString() : QStringLiteral(" AND Engine = ?");
    auto read = [&](const QString& sql, const QVariantList& values) {
        SqliteStatement statement = m_db.prepare(sql);
        if (!statement.isValid() || !statement.bindAll(values))
            return false;
        for (;;) {
            SqliteStatement::Step step = statement.step();
            if (step == SqliteStatement::Step::Done)
                return true;
            if (step == SqliteStatement::Step::Error) {
                m_db.setLastError(statement.lastError());
                return false;
            }
            scores.push_back({statement.text(0), statement.int64(1)});
        }
    };
    // "WHERE 1 = 1" lets the optional engine filter be appended as " AND Engine = ?" either way.
    const QString daySql =
        QStringLiteral("SELECT URL, COALESCE(SUM(Score), 0) FROM %1 WHERE 1 = 1").arg(day.table) +
        engineFilter + QStringLiteral(" GROUP BY URL");
    // A day whose table is gone sums to nothing, whatever summary rows it left behind.
    if (!IsDayTableName(day.table) || !m_db.prepare(daySql).isValid())
        return false;
    // The summary query binds the day serial and then the engine. The day table's query has only
    // the engine placeholder, so the serial is dropped before the fallback.
    QVariantList values{vb::DaySerial(day.date)};
    if (!engine.isEmpty())
        values << engine;
    // The summary kept by every save; a day without one (or an engine missing from it) is summed
    // from the day table itself, with the same result.
    if (m_db.tableExists(QStringLiteral("DayScore")) &&
        read(QStringLiteral("SELECT URL, Score FROM DayScore WHERE RankingDate = ?") + engineFilter,
             values) &&
        !scores.empty())
        return true;
    // Clears rows a failed summary read may have left, so the fallback does not add to them.
    scores.clear();
    values.removeFirst();
    return read(daySql, values);
}

// Sums DayScore per day serial over the range in one statement, leaving out competitor URLs
// through a temporary SQL function. A day missing from the map has no usable summary. An empty map
// can also mean the function or statement failed.
std::unordered_map<int, qint64> clsVista::ReadKeptTotals(int fromSerial, int toSerial, const QString& engine,
                                                         ScoreSites& sites) {
    // Transparent hashing lets find() take a string_view without building a std::string for each
    // row.
    struct BytesHash {
        using is_transparent = void;
        size_t operator()(std::string_view bytes) const { return std::hash<std::string_view>()(bytes); }
    };
    // Result URLs repeat from engine to engine and day to day: each is judged once.
    std::unordered_map<std::string, bool, BytesHash, std::equal_to<>> scored;
    // Called by SQLite once per summary row. Each distinct URL's bytes are judged once through
    // ScoreSites, then answered from the cache.
    const auto isScored = [&](std::string_view url) {
        auto known = scored.find(url);
        if (known == scored.end()) {
            const QString text = QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size()));
            known = scored.emplace(std::string(url), !sites.isCompetitorRow(text)).first;
        }
        return known->second;
    };
    std::unordered_map<int, qint64> totals;
    const QString function = QStringLiteral("vt_scored_url");
    // If the function cannot be defined, every day is summed from its own table.
    if (!m_db.defineTextPredicate(function, isScored))
        return totals; // every day is summed from its table
    {
        SqliteStatement statement = m_db.prepare(
            QStringLiteral("SELECT RankingDate, SUM(CASE WHEN vt_scored_url(URL) THEN Score ELSE 0 END) "
                           "FROM DayScore WHERE RankingDate >= ? AND RankingDate <= ?") +
            (engine.isEmpty() ? QString() : QStringLiteral(" AND Engine = ?")) +
            QStringLiteral(" GROUP BY RankingDate"));
        if (statement.isValid() && statement.bind(1, static_cast<qint64>(fromSerial)) &&
            statement.bind(2, static_cast<qint64>(toSerial)) &&
            (engine.isEmpty() || statement.bind(3, engine))) {
            for (;;) {
                const SqliteStatement::Step step = statement.step();
                if (step == SqliteStatement::Step::Row) {
                    // One row per day serial with its kept total.
                    totals[static_cast<int>(statement.int64(0))] = statement.int64(1);
                    continue;
                }
                if (step == SqliteStatement::Step::Error)
                    totals.clear();
                break;
            }
        }
    } // the statement goes before its function
    m_db.removeFunction(function);
    return totals;
}

// One row per lookup day: the day's short date text and the total score of result URLs that are
// not a competitor's. It returns true when any total is above 0. Without lookup days, one "0" row
// for fromDate is given and false returned.
bool clsVista::GetScores(std::vector<RankingScoreRow>& scores, vb::Date fromDate, vb::Date toDate,
                         const URLCollectionPtr& urls, const QString& engine) {
    scores.clear();
    bool anyScore = false;
    try {
        const std::vector<LookupDay> days = GetTableCol(fromDate, toDate);
        if (days.empty()) {
            scores.push_back({vb::GeneralDate(fromDate), QStringLiteral("0")});
            return false;
        }
        ScoreSites sites(urls);
        // The kept summary of the whole range in one statement; a day without summary rows, or
        // whose table is gone, is read alone as before.
        const QSet<QString> tables = ExistingTableNames();
        // Example: days of serials 45000 to 45010 are summed in one statement over 45000..45010.
        // Days inside the range without summary rows simply miss from the map.
        const std::unordered_map<int, qint64> kept =
            ReadKeptTotals(vb::DaySerial(days.front().date), vb::DaySerial(days.back().date), engine, sites);
        for (const LookupDay& day : days) {
            qint64 total = 0;
            const auto summary = kept.find(vb::DaySerial(day.date));
            // A kept total counts only while the day's table still exists, as ReadUrlScores
            // requires.
            if (summary != kept.end() && tables.contains(day.table.toUpper())) {
                total = summary->second;
            } else if (std::vector<UrlScore> rows; ReadUrlScores(day, engine, rows)) {
                for (const UrlScore& row : rows)
                    if (!sites.isCompetitorRow(row.url))
                        total += row.score;
            } else {
                // A day that cannot be read is logged and still gets a row, with total 0.
                LogDatabaseError(QStringLiteral("clsVista_GetScores_Error: "));
            }
            scores.push_back({vb::ShortDate(day.date), QString::number(total)});
            anyScore = anyScore || total > 0;
        }
    } catch (const std::exception& e) {
        LogError(QStringLiteral("clsVista_GetScores_Error: "), e);
        if (scores.empty()) // charts read at least one row
            scores.push_back({vb::GeneralDate(fromDate), QStringLiteral("0")});
    }
    return anyScore;
}

// For the report day, each own site's total is the sum of scores of result URLs that contain its
// address without scheme, ignoring case. Competitor sites get no entry. With no day table or no
// sites, the list has one unkeyed entry with an empty name and "0". An exception gives null.
NameValueCollectionPtr clsVista::GetURLScores(vb::Date reportDate, const URLCollectionPtr& urls) {
    try {
        const QString table = GetTableName(reportDate);
        auto list = std::make_shared<NameValueCollection>();
        if (table.isEmpty() || !urls || urls->isEmpty()) {
            list->Add(std::make_shared<clsNameValue>(QString(), QStringLiteral("0")));
            return list;
        }
        std::vector<UrlScore> scores;
        // A day table that cannot be summed scores 0 for every URL; the list still comes back.
        if (!ReadUrlScores({reportDate, table}, QString(), scores)) {
            LogDatabaseError(QStringLiteral("clsVista_GetURLScores_Error: "));
            scores.clear();
        }
        for (const URLPtr& site : *urls) {
            if (!site || site->isCompetitorSite())
                continue;
            const QString pattern = modCommon::RemoveHHTPFromURL(site->URL());
            // One result URL can count towards several sites. "a.com/x" adds to both "a.com" and
            // "a.com/x".
            qint64 total = 0;
            for (const UrlScore& row : scores)
                if (row.url.contains(pattern, Qt::CaseInsensitive))
                    total += row.score;
            // Keyed and named by the site's URL as entered, scheme included.
            list->Add(std::make_shared<clsNameValue>(site->URL(), QString::number(total)), site->URL());
        }
        return list;
    } catch (const std::exception& e) {
        LogError(QStringLiteral("clsVista_GetURLScores_Error: "), e);
        return nullptr;
    }
}
