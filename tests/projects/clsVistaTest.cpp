/*
 * Runs clsVista against a real SQLite file copied from the Ranking.vdb template for each test.
 * Each lookup day gets its own table, named T plus the day serial and listed in History, and a
 * DayScore summary kept beside it. The tests then read the data back as day lists, one-date and
 * two-date reports, sorted record sets, position series and score series. The VistaTest fixture
 * binds a clsVista to the copy and pins the vb clock to noon of a chosen day, because saves are
 * filed under the clock's day. OpenDatabaseTest instead builds each file by hand, to check how
 * InitializeDB tells ready, missing, damaged, read-only and busy databases apart and what it logs.
 */
#include "projects/clsVista.h"
#include "platform/database/SqliteDatabase.h"
#include "support/ReadOnlyFolder.h"
#include "support/TempTree.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Every table name T45658 asserted below comes from this serial.
const vb::Date kNewYear = vb::DateSerial(2025, 1, 1); // day serial 45658

// The defaults match makeRanking's, so a row that lists only engine, keyword, URL and position
// still gives a full result: score 0, count 1000, page 1.
struct Row {
    const char* engine;
    const char* keyword;
    const char* url;
    int pos;
    int score = 0;
    double count = 1000;
    int page = 1;
};

// Builds a ranking with exactly one result, filed in RankingResults under the short date text of
// `day`. The reports look a day up under that same key. `day` defaults to kNewYear.
RankingPtr makeRanking(const QString& engine, const QString& keyword, const QString& url, int pos,
                       int score = 0, double count = 1000, int page = 1, vb::Date day = kNewYear) {
    auto ranking = std::make_shared<clsRanking>();
    ranking->setEngine(engine);
    ranking->setKeyword(keyword);
    ranking->setURL(url);
    auto result = std::make_shared<clsRankingResult>();
    result->setCurPos(pos);
    result->setScore(score);
    result->setCount(count);
    result->setPage(page);
    result->setLookUpDate(day);
    ranking->RankingResults()->Add(result, vb::ShortDate(day));
    return ranking;
}

// Files each ranking under its own Key(), as a keyed lookup collection would be. Row has no date,
// so every result is dated kNewYear.
RankingCollectionPtr makeRankings(std::initializer_list<Row> rows) {
    auto rankings = std::make_shared<RankingCollection>();
    for (const Row& row : rows) {
        RankingPtr ranking = makeRanking(QString::fromUtf8(row.engine), QString::fromUtf8(row.keyword),
                                         QString::fromUtf8(row.url), row.pos, row.score, row.count, row.page);
        rankings->Add(ranking, ranking->Key());
    }
    return rankings;
}

// The list is keyed by URL text. The tests treat any nonzero IsCompetitor, 1 or -1, as a
// competitor: in the score cases below, a rival.com given -1 is left out of the totals just as one
// given 1 is.
URLCollectionPtr makeSites(std::initializer_list<std::pair<const char*, int>> sites) {
    auto urls = std::make_shared<URLCollection>();
    for (const auto& [url, competitor] : sites) {
        auto site = std::make_shared<clsURL>();
        site->setURL(QString::fromUtf8(url));
        site->setIsCompetitor(static_cast<int16_t>(competitor));
        urls->Add(site, site->URL());
    }
    return urls;
}

// Each test gets a fresh copy of the template inside the temp tree, a clsVista bound to it, and a
// clock pinned to kNewYear.
class VistaTest : public TempTreeTest {
protected:
    void SetUp() override {
        // QFile::copy does not make folders, so the project folder must exist first.
        QDir().mkpath(projectFolder());
        // VT_PROGRAM_DIR is the folder where the build places the template database.
        ASSERT_TRUE(QFile::copy(QStringLiteral(VT_PROGRAM_DIR "/Ranking.vdb"), databasePath()))
            << "the build makes the template";
        // A copy can keep the source's permission bits. Without owner write, InitializeDB would
        // report the file ReadOnly, as the read-only test further down expects.
        QFile::setPermissions(databasePath(), QFile::ReadOwner | QFile::WriteOwner);
        // InitializeDB is given the folder, and binds to the Ranking.vdb inside it.
        ASSERT_TRUE(vista.InitializeDB(projectFolder()));
        setToday(kNewYear);
    }
    // Clearing the clock hook lets later code see the real time again.
    void TearDown() override { vb::setClock({}); }

    QString projectFolder() const { return tree.path("project"); }
    QString databasePath() const { return projectFolder() + QStringLiteral("/Ranking.vdb"); }
    static void setToday(vb::Date day) {
        // Noon (day + 0.5) lies mid-day. SaveRankingData files rows under this clock's day, not
        // under each result's LookUpDate, as the midnight test shows.
        vb::setClock([day] { return vb::toQDateTime(day + 0.5); });
    }
    // Saves the rows as the lookup of `day`; returns NewTable.
    bool save(vb::Date day, std::initializer_list<Row> rows) {
        // The clock is set before saving because the save picks the day's table from it.
        setToday(day);
        bool newTable = false;
        vista.SaveRankingData(makeRankings(rows), newTable);
        return newTable;
    }
    // Opens a second connection of its own on the same file, so the assertions see only what
    // clsVista wrote to disk.
    std::optional<RankingRecordSet> query(const QString& sql, const QVariantList& values = {}) {
        SqliteDatabase db;
        db.setPath(databasePath());
        EXPECT_TRUE(db.open());
        return db.query(sql, values);
    }
    // The short date text is the key of results inside a ranking and the Day text of score rows.
    static QString dayText(vb::Date day) { return vb::ShortDate(day); }

    clsVista vista;
};

// --- Storing ---------------------------------------------------------------------------------

TEST_F(VistaTest, FirstSaveOfADayCreatesItsTableThenLaterSavesUpdateByKey) {
    // The first save of a day reports a new table; the table is T45658 for 1 January 2025.
    EXPECT_TRUE(save(kNewYear, {{"Google", "red shoes", "http://www.example.com/shop/", 3, 47, 1500, 1}}));

    auto columns = query(QStringLiteral("PRAGMA table_info(T45658)"));
    ASSERT_TRUE(columns);
    QStringList names;
    for (columns->moveFirst(); !columns->eof(); columns->moveNext())
        names << columns->fieldText(QStringLiteral("name"));
    EXPECT_EQ(names, (QStringList{"MyKey", "Engine", "Keyword", "URL", "NUMCount", "Pos", "Page", "Score"}));
    // Making the day adds one History row that pairs the day serial with the table name.
    auto history = query(QStringLiteral("SELECT RankingDate, TableName FROM History"));
    ASSERT_TRUE(history && history->recordCount() == 1);
    EXPECT_EQ(history->fieldLong(QStringLiteral("RankingDate")), 45658);
    EXPECT_EQ(history->fieldText(QStringLiteral("TableName")), QStringLiteral("T45658"));

    // Same day: the scheme-less and slash-less URL is the same key; the first URL text stays.
    bool newTable = false;
    setToday(kNewYear);
    // The https, slash-less URL normalizes to the first row's key and updates that row. The "(1)"
    // suffix keeps a key of its own and is inserted as a new row.
    auto second = makeRankings({{"Google", "red shoes", "https://www.example.com/shop", 2, 60, 1800, 1},
                                {"Google", "red shoes", "http://www.example.com/shop/(1)", 9, 5, 1800, 1}});
    vista.SaveRankingData(second, newTable);
    EXPECT_FALSE(newTable);

    // Ordering by Pos puts the updated row (Pos 2) before the new one (Pos 9).
    auto rows = query(QStringLiteral("SELECT * FROM T45658 ORDER BY Pos"));
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->recordCount(), 2);
    EXPECT_EQ(rows->fieldText(QStringLiteral("MyKey")),
              QStringLiteral("Googlered shoeswww.example.com/shop"));
    // The update rewrote Pos, Score and NUMCount but kept the URL text from the first save.
    EXPECT_EQ(rows->fieldText(QStringLiteral("URL")), QStringLiteral("http://www.example.com/shop/"));
    EXPECT_EQ(rows->fieldLong(QStringLiteral("Pos")), 2);
    EXPECT_EQ(rows->fieldLong(QStringLiteral("Score")), 60);
    EXPECT_EQ(rows->fieldDouble(QStringLiteral("NUMCount")), 1800.0);
    rows->moveNext();
    EXPECT_EQ(rows->fieldText(QStringLiteral("MyKey")),
              QStringLiteral("Googlered shoeswww.example.com/shop/(1)"));
    EXPECT_EQ(rows->fieldText(QStringLiteral("URL")), QStringLiteral("http://www.example.com/shop/(1)"));
    // Any logged step would fail the test; the log text is printed to show which one.
    EXPECT_TRUE(tree.errorLog().isEmpty()) << tree.errorLog().constData();
}

TEST_F(VistaTest, TwoRunsOnOneDayKeepEveryRowAndTheDayScoreFollows) {
    save(kNewYear,
         {{"Google", "shoes", "http://a.com/", 1, 10}, {"Google", "boots", "http://a.com/", 2, 20}});
    // This Google/boots row has the key of the first save's boots row and overwrites its score.
    // The Bing row is new.
    save(kNewYear, {{"Google", "boots", "http://a.com", 3, 5}, {"Bing", "boots", "http://a.com/", 4, 7}});
    save(kNewYear, {{"Google", "boots", "https://a.com/", 3, 6}}); // the same key again

    auto rows = query(QStringLiteral("SELECT Engine, Keyword, Score FROM T45658 ORDER BY Engine, Keyword"));
    ASSERT_TRUE(rows);
    QStringList stored;
    for (; !rows->eof(); rows->moveNext())
        stored << rows->fieldText(QStringLiteral("Engine")) + u'/' +
                      rows->fieldText(QStringLiteral("Keyword")) + u'=' +
                      rows->fieldText(QStringLiteral("Score"));
    // Rows from all three saves remain, each key once, with its latest score.
    EXPECT_EQ(stored, (QStringList{"Bing/boots=7", "Google/boots=6", "Google/shoes=10"}));

    std::vector<RankingScoreRow> scores;
    // For a.com across all engines the day totals 7 + 6 + 10 = 23.
    EXPECT_TRUE(vista.GetScores(scores, kNewYear, kNewYear, makeSites({{"a.com", 0}}), QString()));
    ASSERT_EQ(scores.size(), 1u);
    EXPECT_EQ(scores[0].Total, QStringLiteral("23"));
    // The engine filter ignores case: "google" picks up 6 + 10 = 16.
    EXPECT_TRUE(
        vista.GetScores(scores, kNewYear, kNewYear, makeSites({{"a.com", 0}}), QStringLiteral("google")));
    EXPECT_EQ(scores[0].Total, QStringLiteral("16"));
    // Three saves of one day leave a single History entry.
    EXPECT_EQ(vista.GetALLDate().Count(), 1);
}

TEST_F(VistaTest, TheDayScoreSummaryEqualsTheSumsOverTheDayTable) {
    // Each case is saved as the first lookup of its own day, then once more where `again` is given.
    struct Case {
        const char* what;
        std::initializer_list<Row> rows;
        std::initializer_list<Row> again;
    };
    // Each case needs the summary to group rows exactly as GROUP BY on the day table does. The
    // cases cover shared engines and URLs, quotes and LIKE wildcards in the text, names that
    // differ only in case, one key twice in a save, and a second save of the same day.
    const Case cases[] = {
        {"engines and URLs shared by keywords",
         {{"Google", "shoes", "http://a.com/x", 1, 50},
          {"Google", "boots", "http://a.com/x", 2, 40},
          {"Google", "boots", "http://b.com/", 3, 7},
          {"Bing", "shoes", "http://a.com/x", 1, 50},
          {"Bing", "boots", "http://a.com/x(1)", 9, 0},
          {"Go'ogle", "%_", "http://a.com/%_'", 4, 30}},
         {}},
        {"spellings that differ in case only",
         {{"Google", "shoes", "http://a.com/X", 1, 50},
          {"google", "boots", "http://A.com/x", 2, 40},
          {"GOOGLE", "socks", "http://a.com/x", 3, 30}},
         {}},
        {"one key twice in one save",
         {{"Google", "shoes", "http://a.com/", 1, 50},
          {"Google", "shoes", "https://a.com", 2, 40},
          {"Google", "boots", "http://a.com/", 3, 30}},
         {}},
        {"a day saved twice",
         {{"Google", "shoes", "http://a.com/", 1, 50}, {"Google", "boots", "http://b.com/", 2, 40}},
         {{"Google", "shoes", "http://a.com", 5, 10}, {"Bing", "boots", "http://b.com/", 1, 90}}},
    };
    // As a lookup hands them over: unkeyed, so one key may come twice.
    const auto saveUnkeyed = [&](vb::Date day, std::initializer_list<Row> rows) {
        // The clock moves to the case's day, so each case fills a table of its own.
        setToday(day);
        auto rankings = std::make_shared<RankingCollection>();
        for (const Row& row : rows)
            rankings->Add(makeRanking(QString::fromUtf8(row.engine), QString::fromUtf8(row.keyword),
                                      QString::fromUtf8(row.url), row.pos, row.score, row.count, row.page));
        bool newTable = false;
        // Every case must be stored without a failure reported.
        EXPECT_TRUE(vista.SaveRankingData(rankings, newTable));
        return newTable;
    };
    vb::Date day = kNewYear;
    for (const Case& c : cases) {
        // Only the first save of each day may report a new table, and a repeat save of that day
        // must not.
        EXPECT_TRUE(saveUnkeyed(day, c.rows)) << c.what;
        if (c.again.size() > 0)
            EXPECT_FALSE(saveUnkeyed(day, c.again)) << c.what;
        // Both queries bind the day serial as their single parameter.
        const auto rowsOf = [&](const QString& sql) {
            QStringList rows;
            auto records = query(sql, {vb::DaySerial(day)});
            EXPECT_TRUE(records) << c.what;
            for (; records && !records->eof(); records->moveNext())
                rows << records->fieldText(QStringLiteral("Engine")) + u'|' +
                            records->fieldText(QStringLiteral("URL")) + u'|' +
                            records->fieldText(QStringLiteral("Score"));
            return rows;
        };
        const QStringList summary = rowsOf(QStringLiteral(
            "SELECT Engine, URL, Score FROM DayScore WHERE RankingDate = ? ORDER BY Engine, URL"));
        // The `? > 0` clause only takes the bound serial, so both queries share one value list.
        // The day table itself is chosen by name through DayTableName.
        const QStringList grouped =
            rowsOf(QStringLiteral("SELECT Engine, URL, COALESCE(SUM(Score), 0) Score FROM %1 WHERE ? > 0 "
                                  "GROUP BY Engine, URL ORDER BY Engine, URL")
                       .arg(clsVista::DayTableName(day)));
        // Two empty lists would also compare equal, so the summary must hold rows.
        EXPECT_FALSE(summary.isEmpty()) << c.what;
        // Comparing as std::string makes a mismatch print both full lists.
        EXPECT_EQ(summary.join(u'\n').toStdString(), grouped.join(u'\n').toStdString()) << c.what;
        day += 1;
    }
    EXPECT_TRUE(tree.errorLog().isEmpty()) << tree.errorLog().constData();
}

TEST_F(VistaTest, HostileTextIsStoredAndReadBackVerbatim) {
    // The keyword carries SQL text. Stored as a value it changes nothing, and the History count
    // below shows that the table is still there.
    const QString keyword = QStringLiteral("x'); DROP TABLE History;--");
    const QString url = QStringLiteral("http://a.com/%_'");
    bool newTable = false;
    auto rankings = std::make_shared<RankingCollection>();
    rankings->Add(makeRanking(QStringLiteral("Go'ogle"), keyword, url, 4, 10));
    rankings->Add(makeRanking(QStringLiteral("Go'ogle"), keyword, QStringLiteral("http://a.com/xyz"), 5, 10));
    vista.SaveRankingData(rankings, newTable);
    // The second save finds both rows again by their keys, despite the quotes, and updates them,
    // so the count stays at 2.
    vista.SaveRankingData(rankings, newTable); // finds its rows again

    auto records = vista.GetAllRecords(kNewYear, QStringLiteral("Pos"));
    ASSERT_TRUE(records);
    ASSERT_EQ(records->recordCount(), 2);
    // Field lookups ignore case: "keyword" reads the Keyword column.
    EXPECT_EQ(records->fieldText(QStringLiteral("keyword")), keyword);
    EXPECT_EQ(records->fieldText(QStringLiteral("url")), url);
    EXPECT_EQ(vista.GetALLDate().Count(), 1); // History survived

    RankingCollectionPtr byKeyword;
    // The filter value is the keyword text itself. A null collection with true gets a new
    // collection made for it.
    vista.GetOneDateReport(clsVista::ByKeyword, keyword, kNewYear, byKeyword, true, QString());
    ASSERT_TRUE(byKeyword);
    EXPECT_EQ(byKeyword->Count(), 2);
    // "%_" in a URL filter is text, not a wildcard: "xyz" does not match.
    RankingCollectionPtr byUrl =
        vista.GetRankingReport(clsVista::ByURL, QStringLiteral("https://a.com/%_'"), kNewYear, 0, QString());
    ASSERT_EQ(byUrl->Count(), 1);
    // Item indexes start at 1.
    EXPECT_EQ(byUrl->Item(1)->URL(), url);
    EXPECT_EQ(byUrl->Item(1)->Engine(), QStringLiteral("Go'ogle"));
}

TEST_F(VistaTest, NothingToStoreCreatesNoDayTable) {
    bool newTable = false;
    // Neither an empty collection nor a null one creates a day table.
    vista.SaveRankingData(std::make_shared<RankingCollection>(), newTable);
    vista.SaveRankingData(nullptr, newTable);
    auto rankings = std::make_shared<RankingCollection>();
    // A null entry and a ranking with no results are queued for the next save.
    rankings->Add(nullptr);
    auto noResult = std::make_shared<clsRanking>();
    noResult->setEngine(QStringLiteral("Google"));
    rankings->Add(noResult);
    EXPECT_FALSE(newTable);
    EXPECT_EQ(vista.GetALLDate().Count(), 0);

    // Rankings without a result (or missing) are passed over; the others are stored.
    rankings->Add(makeRanking(QStringLiteral("Google"), QStringLiteral("shoes"), QStringLiteral("a.com"), 1));
    vista.SaveRankingData(rankings, newTable);
    EXPECT_TRUE(newTable);
    // Of the three entries, only the ranking with a result makes a row.
    auto rows = query(QStringLiteral("SELECT COUNT(*) AS n FROM T45658"));
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->fieldLong(QStringLiteral("n")), 1);
}

TEST_F(VistaTest, ARankingThatCannotBeWrittenIsSkippedAndLogged) {
    save(kNewYear, {{"Google", "shoes", "http://a.com/", 1, 10}});
    SqliteDatabase db;
    db.setPath(databasePath());
    ASSERT_TRUE(db.open());
    // The trigger aborts any insert of a 'bad' keyword row, and the RAISE message becomes the
    // logged text.
    ASSERT_TRUE(
        db.execute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON T45658 WHEN NEW.Keyword = 'bad' "
                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    // The test's own connection is closed before clsVista writes again.
    db.close();

    // The shoes row updates an existing key, so no insert fires the trigger. The bad row is
    // refused and the boots row is inserted.
    save(kNewYear, {{"Google", "shoes", "http://a.com/", 2, 20},
                    {"Google", "bad", "http://a.com/", 3, 30},
                    {"Google", "boots", "http://a.com/", 4, 40}});
    auto rows = query(QStringLiteral("SELECT Keyword, Pos FROM T45658 ORDER BY Pos"));
    ASSERT_TRUE(rows);
    QStringList stored;
    for (; !rows->eof(); rows->moveNext())
        stored << rows->fieldText(QStringLiteral("Keyword")) + u'=' + rows->fieldText(QStringLiteral("Pos"));
    EXPECT_EQ(stored, (QStringList{"shoes=2", "boots=4"}));
    // One log entry, tagged with its method and ended by CRLF; the save carried on past the
    // refused row.
    EXPECT_EQ(tree.errorLog(), QByteArray("clsVista_SaveRankingData_Error: refused\r\n"));

    // The day's score summary follows the rows that were stored.
    std::vector<RankingScoreRow> scores;
    EXPECT_TRUE(vista.GetScores(scores, kNewYear, kNewYear, makeSites({{"a.com", 0}}), QString()));
    ASSERT_EQ(scores.size(), 1u);
    // 20 + 40: the refused row's 30 is not in the summary.
    EXPECT_EQ(scores[0].Total, QStringLiteral("60"));
}

TEST_F(VistaTest, ASummaryThatCannotBeKeptNeverCostsTheRankings) {
    save(kNewYear, {{"Google", "shoes", "http://a.com/", 1, 10}});
    {
        SqliteDatabase db;
        db.setPath(databasePath());
        ASSERT_TRUE(db.open() &&
                    db.execute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON DayScore "
                                              "BEGIN SELECT RAISE(ABORT, 'summary refused'); END")));
    }
    // Both rankings must reach T45658 even though the summary insert fails.
    save(kNewYear,
         {{"Google", "shoes", "http://a.com/", 2, 20}, {"Google", "boots", "http://a.com/", 3, 30}});

    auto rows = query(QStringLiteral("SELECT COUNT(*) AS n FROM T45658"));
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->fieldLong(QStringLiteral("n")), 2);
    EXPECT_EQ(tree.errorLog(), QByteArray("clsVista_SaveRankingData_Error: summary refused\r\n"));
    // The first save's summary is gone with it, so the day is summed afresh.
    std::vector<RankingScoreRow> scores;
    EXPECT_TRUE(vista.GetScores(scores, kNewYear, kNewYear, makeSites({{"a.com", 0}}), QString()));
    ASSERT_EQ(scores.size(), 1u);
    // 20 + 30, summed from the day table; the first save's 10 is not carried over.
    EXPECT_EQ(scores[0].Total, QStringLiteral("50"));
}

TEST_F(VistaTest, AFailedDayCreationLeavesNoHalfMadeDay) {
    SqliteDatabase db;
    db.setPath(databasePath());
    ASSERT_TRUE(db.open());
    // When the History insert is refused, the day's table must not be left behind without its
    // History row.
    ASSERT_TRUE(db.execute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON History "
                                          "BEGIN SELECT RAISE(ABORT, 'no room'); END")));
    bool newTable = false;
    vista.SaveRankingData(makeRankings({{"Google", "shoes", "http://a.com/", 1}}), newTable);
    // Nothing was stored, so no new table is reported.
    EXPECT_FALSE(newTable);
    EXPECT_FALSE(db.tableExists(QStringLiteral("T45658")));
    EXPECT_EQ(tree.errorLog(), QByteArray("clsVista_CreateTable_Error: no room\r\n"));
}

TEST_F(VistaTest, LookupOverMidnightIsFiledUnderTheDayOfTheSave) {
    auto rankings = std::make_shared<RankingCollection>();
    // The result is dated 31 December 2024 (kNewYear - 1), while the clock stands on kNewYear.
    rankings->Add(makeRanking(QStringLiteral("Google"), QStringLiteral("shoes"), QStringLiteral("a.com"), 1,
                              0, 10, 1, kNewYear - 1));
    setToday(kNewYear);
    bool newTable = false;
    vista.SaveRankingData(rankings, newTable);
    DateCollection dates = vista.GetALLDate();
    ASSERT_EQ(dates.Count(), 1);
    EXPECT_EQ(dates.Item(1), kNewYear);
}

TEST_F(VistaTest, MissingOrVanishedDatabaseIsNeverCreated) {
    clsVista other;
    // A folder without Ranking.vdb fails, and the look must not create the file the way a default
    // SQLite open would.
    EXPECT_FALSE(other.InitializeDB(tree.path("elsewhere")));
    EXPECT_FALSE(QFile::exists(tree.path("elsewhere/Ranking.vdb")));

    // The object keeps its path. With the file gone, the save's open fails and is logged, and no
    // empty file is created.
    ASSERT_TRUE(QFile::remove(databasePath()));
    bool newTable = false;
    vista.SaveRankingData(makeRankings({{"Google", "shoes", "a.com", 1}}), newTable);
    EXPECT_FALSE(newTable);
    EXPECT_EQ(vista.GetALLDate().Count(), 0);
    EXPECT_FALSE(QFile::exists(databasePath()));
    EXPECT_TRUE(tree.errorLog().startsWith("clsVista_OpenDB_Error: ")) << tree.errorLog().constData();
}

TEST_F(VistaTest, DatabaseOpensWithTheStockCommandLineTool) {
    save(kNewYear, {{"Google", "shoes", "http://a.com/", 1, 10}});
    // findExecutable returns an empty string when no sqlite3 is on the search path.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (tool.isEmpty())
        GTEST_SKIP() << "sqlite3 command-line tool not installed";
    QProcess process;
    process.start(tool,
                  {databasePath(), QStringLiteral("SELECT TableName FROM History; SELECT URL FROM T45658;")});
    // A 10-second limit keeps a stuck tool from holding up the run.
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0);
    // In its default output mode, sqlite3 prints each single-column row on its own line.
    EXPECT_EQ(process.readAllStandardOutput(), QByteArray("T45658\nhttp://a.com/\n"));
}

// --- Queries ---------------------------------------------------------------------------------

TEST_F(VistaTest, DatesComeNewestFirst) {
    // With History empty, the collection is empty.
    EXPECT_EQ(vista.GetALLDate().Count(), 0);
    save(kNewYear, {{"Google", "shoes", "a.com", 1}});
    save(kNewYear + 7, {{"Google", "shoes", "a.com", 1}});
    // The saves run out of date order, so the result must come from sorting, not from insert
    // order.
    save(kNewYear - 30, {{"Google", "shoes", "a.com", 1}});
    DateCollection dates = vista.GetALLDate();
    ASSERT_EQ(dates.Count(), 3);
    // Newest first, counting from index 1.
    EXPECT_EQ(dates.Item(1), kNewYear + 7);
    EXPECT_EQ(dates.Item(2), kNewYear);
    EXPECT_EQ(dates.Item(3), kNewYear - 30);
}

TEST_F(VistaTest, OneDateReportAttachesRowsToTheRankingsShown) {
    // The example.com rows for Google/shoes include a "(1)" suffix and a deeper page. The other
    // rows vary engine, keyword or site.
    save(kNewYear, {{"Google", "shoes", "http://www.example.com/", 4},
                    {"Google", "shoes", "http://www.example.com/(1)", 8},
                    {"Google", "shoes", "http://www.example.com/deep/page.html", 12},
                    {"Google", "shoes", "http://www.other.com/", 2},
                    {"Google", "boots", "http://www.example.com/", 6},
                    {"Bing", "shoes", "http://www.example.com/", 1}});

    // The main window's set, filed under the lookup's keys.
    auto shown = std::make_shared<RankingCollection>();
    // This ranking already holds a result from a week earlier (position 5), so after the report it
    // holds two results.
    RankingPtr known = makeRanking(QStringLiteral("Google"), QStringLiteral("shoes"),
                                   QStringLiteral("http://www.example.com/"), 5, 0, 10, 1, kNewYear - 7);
    shown->Add(known, known->Key());
    // False keeps the caller's collection and attaches the day's rows to it.
    vista.GetOneDateReport(clsVista::ByEngine, QStringLiteral("Google"), kNewYear, shown, false, QString());

    // The three expected are the shown ranking and the two rows whose keys begin with its key
    // "Googleshoeswww.example.com". The other.com and boots keys do not.
    ASSERT_EQ(shown->Count(), 3) << "the suffix row and the deeper page join; other.com and boots do not";
    // The day's stored row (position 4) is attached under the day's short date text. Find returns
    // an empty optional when no result has that key.
    RankingResultPtr result = known->RankingResults()->Find(dayText(kNewYear)).value_or(nullptr);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->CurPos(), 4);
    EXPECT_EQ(result->LookUpDate(), kNewYear);
    EXPECT_TRUE(shown->Contains(QStringLiteral("Googleshoeswww.example.com/(1)")));
    EXPECT_TRUE(shown->Contains(QStringLiteral("Googleshoeswww.example.com/deep/page.html")));
    RankingResultPtr added = shown->Item(QStringLiteral("Googleshoeswww.example.com/(1)"))
                                 ->RankingResults()
                                 ->Find(dayText(kNewYear))
                                 .value_or(nullptr);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->CurPos(), 8);
    EXPECT_EQ(added->LookUpDate(), kNewYear);

    // Reading the day again rewrites the same results.
    vista.GetOneDateReport(clsVista::ByEngine, QStringLiteral("Google"), kNewYear, shown, false, QString());
    // Reading again adds no ranking and no third result; it only replaces the day's entry.
    EXPECT_EQ(shown->Count(), 3);
    EXPECT_EQ(known->RankingResults()->Count(), 2);

    RankingCollectionPtr none;
    // A day with no table still yields a new, empty collection when one is asked for.
    vista.GetOneDateReport(clsVista::ByEngine, QStringLiteral("Google"), kNewYear + 1, none, true, QString());
    ASSERT_TRUE(none); // created even when the day has no table
    EXPECT_EQ(none->Count(), 0);
}

TEST_F(VistaTest, RankingReportComparesTwoDays) {
    save(kNewYear, {{"Google", "shoes", "http://a.com/", 3}, {"Google", "shoes", "http://b.com/", 7}});
    save(kNewYear + 7, {{"Google", "shoes", "http://a.com/", 1}, {"Google", "shoes", "http://c.com/", 9}});

    // The keyword filter ignores case, and a second date of 0 reads only kNewYear, giving a.com
    // and b.com.
    RankingCollectionPtr oneDay =
        vista.GetRankingReport(clsVista::ByKeyword, QStringLiteral("SHOES"), kNewYear, 0, QString());
    EXPECT_EQ(oneDay->Count(), 2);

    // Two dates give every ranking found on either day: a.com, b.com and c.com.
    RankingCollectionPtr both = vista.GetRankingReport(clsVista::ByKeyword, QStringLiteral("shoes"),
                                                       kNewYear + 7, kNewYear, QString());
    ASSERT_EQ(both->Count(), 3);
    RankingPtr a = both->Item(QStringLiteral("Googleshoesa.com"));
    EXPECT_EQ(a->RankingResults()->Count(), 2);
    // a.com holds one result per day; the earlier day's, found by its date text, has position 3.
    EXPECT_EQ(a->RankingResults()->Item(dayText(kNewYear))->CurPos(), 3);
    RankingPtr b = both->Item(QStringLiteral("Googleshoesb.com"));
    // b.com appears only on the earlier day, so it holds one result.
    ASSERT_EQ(b->RankingResults()->Count(), 1);
    EXPECT_EQ(b->RankingResults()->Item(1)->LookUpDate(), kNewYear);
}

TEST_F(VistaTest, SortOrderComesFromTheColumnList) {
    save(kNewYear, {{"Google", "shoes", "http://b.com/", 3},
                    {"Google", "shoes", "http://a.com/", 3},
                    {"Google", "shoes", "http://c.com/", 1}});
    RankingCollectionPtr sorted;
    // The last argument is a column list for sorting. Here the positions 3, 3, 1 come out as a, b,
    // c.
    vista.GetOneDateReport(clsVista::ByEngine, QStringLiteral("Google"), kNewYear, sorted, true,
                           QStringLiteral("Pos desc"));
    ASSERT_EQ(sorted->Count(), 3);
    EXPECT_EQ(sorted->Item(1)->URL(), QStringLiteral("http://a.com/")); // then by URL
    EXPECT_EQ(sorted->Item(2)->URL(), QStringLiteral("http://b.com/"));
    EXPECT_EQ(sorted->Item(3)->URL(), QStringLiteral("http://c.com/"));

    // A second statement, a subquery and an unknown column are all refused. The report stays
    // empty, GetAllRecords returns no record set, an error is logged, and History stays intact.
    for (const char* order : {"Pos; DROP TABLE History", "Pos, (SELECT 1)", "Nope"}) {
        RankingCollectionPtr refused;
        vista.GetOneDateReport(clsVista::ByEngine, QStringLiteral("Google"), kNewYear, refused, true,
                               QString::fromUtf8(order));
        EXPECT_EQ(refused->Count(), 0) << order;
        EXPECT_FALSE(vista.GetAllRecords(kNewYear, QString::fromUtf8(order))) << order;
    }
    EXPECT_TRUE(tree.errorLog().contains("clsVista_GetOneDateReport_Error: "));
    // The GetAllRecords entry follows an earlier entry in the log, hence the CRLF before it in the
    // match.
    EXPECT_TRUE(tree.errorLog().contains("\r\nGetAllRecords_Error: "));
    EXPECT_EQ(vista.GetALLDate().Count(), 1);
}

TEST_F(VistaTest, AllRecordsOfADaySortedByThreeColumns) {
    save(kNewYear, {{"Bing", "b", "http://a.com/", 2, 5},
                    {"Google", "a", "http://a.com/", 1, 9},
                    {"Bing", "a", "http://b.com/", 3, 7},
                    {"Bing", "a", "http://a.com/", 4, 3}});
    // A day with no table returns an empty optional.
    EXPECT_FALSE(vista.GetAllRecords(kNewYear + 1, QStringLiteral("Engine")));
    // Sorting by Engine, then Keyword, then URL descending gives Bing/a/b.com (3), Bing/a/a.com
    // (4), Bing/b (2), Google/a (1).
    auto records = vista.GetAllRecords(kNewYear, QStringLiteral("Engine"), QStringLiteral("Keyword"),
                                       QStringLiteral("URL DESC"));
    ASSERT_TRUE(records);
    ASSERT_EQ(records->recordCount(), 4);
    QStringList order;
    for (records->moveFirst(); !records->eof(); records->moveNext())
        order << records->fieldText(QStringLiteral("engine")) + u'/' +
                     records->fieldText(QStringLiteral("KEYWORD")) + u'/' +
                     QString::number(records->fieldLong(QStringLiteral("pos")));
    EXPECT_EQ(order, (QStringList{"Bing/a/3", "Bing/a/4", "Bing/b/2", "Google/a/1"}));

    // One argument may also hold a comma list, in any case and with spaces around the commas. The
    // first record is again position 3.
    auto listed =
        vista.GetAllRecords(kNewYear, QStringLiteral("engine , keyword"), QStringLiteral("url desc"));
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->fieldLong(QStringLiteral("Pos")), 3);
    // An empty sort text still returns every row of the day.
    auto unsorted = vista.GetAllRecords(kNewYear, QString());
    ASSERT_TRUE(unsorted);
    EXPECT_EQ(unsorted->recordCount(), 4);
    EXPECT_TRUE(tree.errorLog().isEmpty()) << tree.errorLog().constData();
}

// --- Chart series ----------------------------------------------------------------------------

TEST_F(VistaTest, RangeWithoutLookupDaysGivesTheFallbackRow) {
    save(kNewYear, {{"Google", "shoes", "http://a.com/", 1, 10}});
    std::vector<RankingPositionRow> positions;
    RankingPtr ranking =
        makeRanking(QStringLiteral("Google"), QStringLiteral("shoes"), QStringLiteral("a.com"), 0);
    // The getter still hands back a collection afterwards, so the ranking starts with no results.
    ranking->setRankingResults(nullptr);
    // The range has no lookup day, so the call returns false and yields one row for the range's
    // first day, with position 0. Null second and third rankings are passed over.
    EXPECT_FALSE(vista.PopThreeArray(positions, ranking, nullptr, nullptr, kNewYear + 1, kNewYear + 30));
    ASSERT_EQ(positions.size(), 1u);
    EXPECT_EQ(positions[0].DaySerial, vb::DaySerial(kNewYear + 1));
    EXPECT_EQ(positions[0].Pos1, 0);

    std::vector<RankingScoreRow> scores;
    // Scores fall back the same way: one row, dated the range's first day, totalling "0".
    EXPECT_FALSE(vista.GetScores(scores, kNewYear + 1, kNewYear + 30, makeSites({{"a.com", 0}}), QString()));
    ASSERT_EQ(scores.size(), 1u);
    EXPECT_EQ(scores[0].Day, dayText(kNewYear + 1));
    EXPECT_EQ(scores[0].Total, QStringLiteral("0"));
}

TEST_F(VistaTest, PositionsPerDayMatchEngineAndKeywordExactly) {
    save(kNewYear, {{"Google", "shoes", "http://www.a.com/", 0},
                    {"Google", "shoes", "http://www.a.com/(1)", 7},
                    {"Google", "shoes red", "http://www.a.com/", 1},
                    {"Google", "shoes", "http://www.b.com/", 2}});
    save(kNewYear + 1, {{"Google", "shoes red", "http://www.a.com/", 1}});
    save(kNewYear + 2,
         {{"Google", "shoes", "http://www.a.com/x", 5}, {"Google", "shoes", "http://www.b.com/", 0}});
    save(kNewYear + 3, {{"Google", "shoes", "http://www.b.com/", 4}}); // outside the range

    auto wanted = [](const char* url) {
        auto ranking = std::make_shared<clsRanking>();
        ranking->setEngine(QStringLiteral("Google"));
        ranking->setKeyword(QStringLiteral("shoes"));
        ranking->setURL(QString::fromUtf8(url));
        return ranking;
    };
    auto unwanted = std::make_shared<clsRanking>(); // empty engine: not asked for
    std::vector<RankingPositionRow> positions;
    // The first URL has no scheme, and the third has a scheme and a trailing slash; both still
    // match their stored rows.
    EXPECT_TRUE(vista.PopThreeArray(positions, wanted("www.a.com"), unwanted, wanted("http://www.b.com/"),
                                    kNewYear, kNewYear + 2));
    ASSERT_EQ(positions.size(), 3u); // both ends included
    // Day 1: the found "(1)" row beats the not-found row, "shoes red" never counts.
    EXPECT_EQ(positions[0].DaySerial, 45658);
    EXPECT_EQ(positions[0].Pos1, 7);
    EXPECT_EQ(positions[0].Pos2, 0);
    EXPECT_EQ(positions[0].Pos3, 2);
    EXPECT_EQ(positions[1].Pos1, 0);
    EXPECT_EQ(positions[2].DaySerial, 45660);
    EXPECT_EQ(positions[2].Pos1, 5);
    // b.com's stored position 0 means not found and is charted as 0.
    EXPECT_EQ(positions[2].Pos3, 0);

    // A second ranking alone still charts its own days.
    std::vector<RankingPositionRow> second;
    // With only the middle slot filled and the range reaching day 3, there are four rows, and the
    // b.com positions go into Pos2.
    EXPECT_TRUE(vista.PopThreeArray(second, nullptr, wanted("www.b.com"), nullptr, kNewYear, kNewYear + 3));
    ASSERT_EQ(second.size(), 4u);
    EXPECT_EQ(second[3].DaySerial, 45661);
    EXPECT_EQ(second[3].Pos2, 4);
    EXPECT_EQ(second[0].Pos2, 2);
}

TEST_F(VistaTest, PositionsAcrossDaysWithGapsAndSeveralRowsInACell) {
    save(kNewYear, {{"Google", "shoes", "http://www.a.com/", 0},
                    {"Google", "shoes", "http://www.a.com/(1)", 6, 0, 700, 1},
                    {"Google", "shoes", "http://www.a.com/(2)", 3, 0, 900, 2},
                    {"Bing", "shoes", "http://www.a.com/", 1}});
    save(kNewYear + 1, {{"Google", "boots", "http://www.a.com/", 2}}); // no row for "shoes"
    save(kNewYear + 2, {{"Google", "shoes", "http://www.a.com/", 4}});
    save(kNewYear + 3,
         {{"Google", "shoes", "http://www.b.com/", 8}, {"Google", "shoes", "http://a.com/", 0}});
    {
        SqliteDatabase db;
        db.setPath(databasePath());
        ASSERT_TRUE(db.open() && db.execute(QStringLiteral("DROP TABLE T45660"))); // History keeps the day
    }
    auto ranking = [](const char* engine, const char* keyword, const char* url) {
        auto result = std::make_shared<clsRanking>();
        result->setEngine(QString::fromUtf8(engine));
        result->setKeyword(QString::fromUtf8(keyword));
        result->setURL(QString::fromUtf8(url));
        return result;
    };
    struct Case {
        // Null slots are passed over.
        RankingPtr first, second, third;
        // The expected Pos1, Pos2 and Pos3 for each day of the range.
        std::vector<std::array<int32_t, 3>> days;
        // The expected return value: true in the cases that find a position, false where every
        // cell is 0.
        bool any;
    };
    // The same object fills two slots in the second case, and both slots chart it.
    const RankingPtr shared = ranking("Google", "shoes", "www.b.com");
    const Case cases[] = {
        // The best found row of a cell wins; a day without a row or without a table gives 0.
        {ranking("Google", "shoes", "www.a.com"),
         ranking("bing", "SHOES", "http://www.a.com/"),
         shared,
         {{3, 1, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 8}},
         true},
        {shared, nullptr, shared, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {8, 0, 8}}, true},
        {ranking("Google", "shoes", "c.com"),
         ranking("", "shoes", "a.com"),
         nullptr,
         {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
         false},
    };
    for (const Case& c : cases) {
        std::vector<RankingPositionRow> positions;
        EXPECT_EQ(vista.PopThreeArray(positions, c.first, c.second, c.third, kNewYear, kNewYear + 3), c.any);
        ASSERT_EQ(positions.size(), c.days.size());
        for (size_t i = 0; i < positions.size(); ++i) {
            EXPECT_EQ(positions[i].DaySerial, vb::DaySerial(kNewYear + static_cast<int>(i)));
            EXPECT_EQ((std::array<int32_t, 3>{positions[i].Pos1, positions[i].Pos2, positions[i].Pos3}),
                      c.days[i])
                << "day " << i;
        }
    }
    // The ranking keeps each read day's result, the chosen row's count and page with it.
    const RankingPtr kept = cases[0].first;
    RankingResultPtr first = kept->RankingResults()->Find(dayText(kNewYear)).value_or(nullptr);
    ASSERT_TRUE(first);
    // Count and page come from the row whose position 3 won: count 900, page 2.
    EXPECT_EQ(first->Count(), 900.0);
    EXPECT_EQ(first->Page(), 2);
    // Day 1 had a table but no shoes row, and a result is still kept for it.
    EXPECT_TRUE(kept->RankingResults()->Find(dayText(kNewYear + 1)).has_value());
    // Day 2's table is gone, so no result is kept and the failed read is logged.
    EXPECT_FALSE(kept->RankingResults()->Find(dayText(kNewYear + 2)).has_value());
    EXPECT_NE(tree.errorLog().indexOf("clsVista_GetRankingResult_Error: "), -1);
}

TEST_F(VistaTest, TotalScoreLeavesOutCompetitorRowsOnly) {
    // Day 0 totals 50 + 30 + 40 + 20 + 5 = 145. Day 1 has only the rival row (40), and day 2 a
    // zero score.
    save(kNewYear, {{"Google", "shoes", "http://shop.example.com/a", 1, 50},
                    {"Google", "shoes", "http://www.example.com/", 2, 30},
                    {"Google", "boots", "http://www.rival.com/", 1, 40},
                    {"Go'ogle", "shoes", "http://shop.example.com/a(1)", 3, 20},
                    {"Google", "boots", "http://other.net/", 4, 5}});
    save(kNewYear + 1, {{"Google", "shoes", "http://www.rival.com/", 1, 40}});
    save(kNewYear + 2, {{"Google", "shoes", "http://www.example.com/", 9, 0}});

    struct Case {
        URLCollectionPtr sites;
        const char* engine;
        QStringList totals;
        bool any;
    };
    const Case cases[] = {
        {makeSites({}), "", {"145", "40", "0"}, true},
        // own shop.example.com beside competitor example.com keeps its score
        {makeSites({{"shop.example.com", 0}, {"example.com", 1}, {"rival.com", -1}}),
         "",
         {"75", "0", "0"},
         true},
        {makeSites({{"rival.com", 1}}), "Go'ogle", {"20", "0", "0"}, true},
        {makeSites({{"rival.com", 1}, {"example.com", 1}, {"other.net", 1}}), "", {"0", "0", "0"}, false},
        {nullptr, "Bing", {"0", "0", "0"}, false},
    };
    for (const Case& c : cases) {
        std::vector<RankingScoreRow> scores;
        EXPECT_EQ(vista.GetScores(scores, kNewYear, kNewYear + 2, c.sites, QString::fromUtf8(c.engine)),
                  c.any);
        QStringList totals;
        for (const RankingScoreRow& row : scores)
            totals << row.Total;
        EXPECT_EQ(totals, c.totals) << c.engine;
        // Each History day in the range yields a row, even when its total is 0.
        ASSERT_EQ(scores.size(), 3u);
        EXPECT_EQ(scores[1].Day, dayText(kNewYear + 1));
    }

    // The kept summary gives the same totals as summing the day tables.
    auto sites = makeSites({{"shop.example.com", 0}, {"example.com", 1}, {"rival.com", 1}});
    std::vector<RankingScoreRow> fromSummary, fromTables;
    vista.GetScores(fromSummary, kNewYear, kNewYear + 2, sites, QString());
    SqliteDatabase db;
    db.setPath(databasePath());
    // With DayScore emptied, GetScores has to sum the day tables, and the totals must match those
    // read from the summary.
    ASSERT_TRUE(db.open() && db.execute(QStringLiteral("DELETE FROM DayScore")));
    vista.GetScores(fromTables, kNewYear, kNewYear + 2, sites, QString());
    ASSERT_EQ(fromTables.size(), fromSummary.size());
    for (size_t i = 0; i < fromTables.size(); ++i)
        EXPECT_EQ(fromTables[i].Total, fromSummary[i].Total);
    EXPECT_TRUE(tree.errorLog().isEmpty()) << tree.errorLog().constData();
}

TEST_F(VistaTest, ScoresOverARangeWithGapsEqualThePerDaySums) {
    // Lookups on days 0, 1, 3 and 6 of the range; day 3 lost its summary rows.
    const int lookupDays[] = {0, 1, 3, 6};
    // Day d stores own-site scores 50 + d and 10d, a rival row of 40 and an other.net row of 5.
    for (int d : lookupDays)
        save(kNewYear + d, {{"Google", "shoes", "http://shop.example.com/a", 1 + d, 50 + d},
                            {"Google", "boots", "http://www.rival.com/", 2, 40},
                            {"Bing", "shoes", "http://shop.example.com/a", 3, 10 * d},
                            {"Bing", "boots", "http://other.net/", 4, 5}});
    {
        SqliteDatabase db;
        db.setPath(databasePath());
        // Only the day-3 summary rows are removed, so that day must be summed from its table while
        // the others come from DayScore.
        ASSERT_TRUE(db.open() &&
                    db.execute(QStringLiteral("DELETE FROM DayScore WHERE RankingDate = ?"), {45658 + 3}));
    }
    const URLCollectionPtr siteLists[] = {makeSites({}), makeSites({{"example.com", 0}, {"rival.com", 1}}),
                                          nullptr};
    for (const URLCollectionPtr& sites : siteLists)
        for (const QString engine : {QString(), QStringLiteral("bing"), QStringLiteral("Yahoo")}) {
            std::vector<RankingScoreRow> range;
            // The range reaches a day before and a day after the lookups, but only days listed in
            // History produce rows.
            const bool any = vista.GetScores(range, kNewYear - 1, kNewYear + 7, sites, engine);
            QStringList days, totals, expected;
            bool expectedAny = false;
            for (const RankingScoreRow& row : range)
                days << row.Day, totals << row.Total;
            for (int d : lookupDays) {
                std::vector<RankingScoreRow> single;
                expectedAny =
                    vista.GetScores(single, kNewYear + d, kNewYear + d, sites, engine) || expectedAny;
                // A single day always returns one row, even with a total of 0.
                ASSERT_EQ(single.size(), 1u);
                expected << single[0].Total;
            }
            EXPECT_EQ(days, (QStringList{dayText(kNewYear), dayText(kNewYear + 1), dayText(kNewYear + 3),
                                         dayText(kNewYear + 6)}));
            EXPECT_EQ(totals, expected) << engine.toStdString();
            EXPECT_EQ(any, expectedAny) << engine.toStdString();
        }

    // Summed from the day tables alone, the range gives the same totals.
    std::vector<RankingScoreRow> kept, fromTables;
    const URLCollectionPtr sites = makeSites({{"example.com", 0}, {"rival.com", 1}});
    vista.GetScores(kept, kNewYear, kNewYear + 6, sites, QString());
    {
        SqliteDatabase db;
        db.setPath(databasePath());
        ASSERT_TRUE(db.open() && db.execute(QStringLiteral("DELETE FROM DayScore")));
    }
    vista.GetScores(fromTables, kNewYear, kNewYear + 6, sites, QString());
    QStringList keptTotals, tableTotals;
    for (size_t i = 0; i < kept.size() && i < fromTables.size(); ++i)
        keptTotals << kept[i].Total, tableTotals << fromTables[i].Total;
    EXPECT_EQ(keptTotals, tableTotals);
    // 55 + 11d for d = 0, 1, 3, 6: own rows 50 + d and 10d plus other.net's 5, with the rival's 40
    // left out.
    EXPECT_EQ(keptTotals, (QStringList{"55", "66", "88", "121"}));
    EXPECT_TRUE(tree.errorLog().isEmpty()) << tree.errorLog().constData();
}

TEST_F(VistaTest, ADayWhoseTableIsGoneScoresNothing) {
    save(kNewYear, {{"Google", "shoes", "http://www.example.com/", 1, 50}});
    save(kNewYear + 1, {{"Google", "shoes", "http://www.example.com/", 2, 30}});
    {
        SqliteDatabase db;
        db.setPath(databasePath());
        // Dropping day 1's table leaves its History row, so the day is still listed.
        ASSERT_TRUE(db.open() && db.execute(QStringLiteral("DROP TABLE T45659"))); // History keeps the day
    }
    auto sites = makeSites({{"www.example.com", 0}});
    std::vector<RankingScoreRow> scores;
    // True because day 0 still totals 50; the day without a table totals 0.
    EXPECT_TRUE(vista.GetScores(scores, kNewYear, kNewYear + 1, sites, QString()));
    ASSERT_EQ(scores.size(), 2u);
    EXPECT_EQ(scores[0].Total, QStringLiteral("50"));
    EXPECT_EQ(scores[1].Total, QStringLiteral("0"));

    // The site is listed for that day with a value of "0".
    NameValueCollectionPtr list = vista.GetURLScores(kNewYear + 1, sites);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(list->Item(1)->Value(), QStringLiteral("0"));
}

TEST_F(VistaTest, ChartsKeepTheirFallbackRowWhenTheDayListCannotBeRead) {
    save(kNewYear, {{"Google", "shoes", "http://www.example.com/", 1, 50}});
    {
        SqliteDatabase db;
        db.setPath(databasePath());
        // A History whose reading fails part way (integer overflow at run time).
        ASSERT_TRUE(db.open() && db.execute(QStringLiteral("ALTER TABLE History RENAME TO Days")) &&
                    db.execute(QStringLiteral("CREATE VIEW History AS SELECT RankingDate, TableName FROM "
                                              "Days UNION ALL SELECT abs(-9223372036854775807 - 1), 'T1'")));
    }
    std::vector<RankingScoreRow> scores;
    // Reading the day list fails, so the call returns false with one fallback row, dated the
    // range's first day, totalling "0", and the failure is logged.
    EXPECT_FALSE(vista.GetScores(scores, kNewYear, kNewYear + 1, makeSites({}), QString()));
    ASSERT_EQ(scores.size(), 1u);
    EXPECT_EQ(scores[0].Day, dayText(kNewYear));
    EXPECT_EQ(scores[0].Total, QStringLiteral("0"));

    std::vector<RankingPositionRow> positions;
    auto ranking =
        makeRanking(QStringLiteral("Google"), QStringLiteral("shoes"), QStringLiteral("example.com"), 0);
    ranking->setRankingResults(nullptr);
    // The position series keeps its one fallback row for kNewYear as well.
    EXPECT_FALSE(vista.PopThreeArray(positions, ranking, nullptr, nullptr, kNewYear, kNewYear + 1));
    ASSERT_EQ(positions.size(), 1u);
    EXPECT_EQ(positions[0].DaySerial, 45658);
    EXPECT_NE(tree.errorLog().indexOf("clsVista_GetScores_Error: "), -1);
}

TEST_F(VistaTest, UrlScoresSumEveryRowContainingTheOwnUrl) {
    save(kNewYear, {{"Google", "shoes", "http://www.example.com/", 1, 50},
                    {"Bing", "boots", "https://www.example.com/a(1)", 3, 20},
                    {"Google", "boots", "http://www.rival.com/", 1, 40}});

    // The competitor rival.com is left out of the list. nothing.org is kept under its name as
    // given, scheme and slash included.
    auto sites = makeSites({{"www.example.com", 0}, {"rival.com", 1}, {"http://www.nothing.org/", 0}});
    NameValueCollectionPtr list = vista.GetURLScores(kNewYear, sites);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->Item(QStringLiteral("www.example.com"))->Value(), QStringLiteral("70"));
    EXPECT_EQ(list->Item(2)->Name(), QStringLiteral("http://www.nothing.org/"));
    EXPECT_EQ(list->Item(2)->Value(), QStringLiteral("0"));

    // A day without a table, an empty site list and a null list each give one unnamed entry worth
    // "0".
    for (const auto& [day, urls] : {std::pair{kNewYear + 1, sites}, std::pair{kNewYear, makeSites({})},
                                    std::pair{kNewYear, URLCollectionPtr()}}) {
        NameValueCollectionPtr single = vista.GetURLScores(day, urls);
        ASSERT_TRUE(single);
        ASSERT_EQ(single->Count(), 1);
        EXPECT_EQ(single->Item(1)->Name(), QString());
        EXPECT_EQ(single->Item(1)->Value(), QStringLiteral("0"));
    }
    // A list of competitors only gives no entries at all, not the unnamed "0" entry.
    NameValueCollectionPtr competitorsOnly = vista.GetURLScores(kNewYear, makeSites({{"rival.com", 1}}));
    ASSERT_TRUE(competitorsOnly);
    EXPECT_EQ(competitorsOnly->Count(), 0);
}

// --- Opening ---------------------------------------------------------------------------------

// A project folder whose "Ranking.vdb" each test makes as it needs.
class OpenDatabaseTest : public TempTreeTest {
protected:
    // The tests write Ranking.vdb into this folder, and SqliteDatabase does not make folders.
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(folder())); }

    QString folder() const { return tree.path("project"); }
    QString database() const { return folder() + QStringLiteral("/Ranking.vdb"); }
    void copyTemplate(const QString& to) const {
        ASSERT_TRUE(QFile::copy(QStringLiteral(VT_PROGRAM_DIR "/Ranking.vdb"), to));
        // Owner read/write is set so that the copy counts as writable.
        QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
    }
    // An SQLite file holding only what `schema` makes.
    void makeDatabase(const char* schema) const {
        // An empty file exists first; SQLite takes a zero-length file as an empty database.
        tree.writeFile(database(), QByteArray());
        SqliteDatabase db;
        db.setPath(database());
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(db.executeScript(QString::fromLatin1(schema))) << db.lastError().toStdString();
    }
    // Hidden and system entries are included, so a leftover journal or temporary file would show
    // up.
    QStringList folderEntries() const {
        return QDir(folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                        QDir::System);
    }
};

// A file that is there but is no ranking database is told from a missing one and from a good one,
// logged once with its reason, and never written: not by the look, not by the object's later use.
TEST_F(OpenDatabaseTest, OnlyARankingDatabaseIsBoundAndAnyOtherFileStaysAsItIs) {
    using State = clsVista::DatabaseState;
    struct Case {
        const char* name;
        std::function<void()> make;
        State state;
        const char* why; // the logged reason; null when nothing is logged
    };
    // Each case puts one kind of file at the path: text that is no database, an empty file, SQLite
    // files without the needed table or column, a good template copy, or no file at all.
    const std::vector<Case> cases = {
        {"junk", [this] { tree.writeFile(database(), "not a database, only text"); }, State::Damaged,
         "file is not a database"},
        {"empty file", [this] { tree.writeFile(database(), QByteArray()); }, State::Damaged,
         "it has no History table"},
        {"SQLite without History", [this] { makeDatabase("CREATE TABLE Other (x);"); }, State::Damaged,
         "it has no History table"},
        {"History without TableName", [this] { makeDatabase("CREATE TABLE History (RankingDate INTEGER);"); },
         State::Damaged, "its History table has no TableName column"},
        {"template copy", [this] { copyTemplate(database()); }, State::Ready, nullptr},
        {"missing", [] {}, State::Missing, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Any file from the previous case is removed first, because the cases share one path.
        QFile::remove(database());
        c.make();
        // What this case adds to the log.
        const qsizetype logStart = tree.errorLog().size();
        const auto logged = [&] { return QString::fromUtf8(tree.errorLog().mid(logStart)); };
        const QStringList entries = folderEntries();
        // The folder listing and the file's bytes are taken before the look, to show that the look
        // and the later save change neither.
        const QByteArray bytes = QFile::exists(database()) ? tree.readFile(database()) : QByteArray();

        clsVista vista;
        const bool usable = c.state == State::Ready;
        // Only a Ready database binds; a damaged or missing file returns false.
        EXPECT_EQ(vista.InitializeDB(folder()), usable);
        EXPECT_EQ(vista.LastOpenState(), c.state);
        if (c.state == State::Damaged) {
            EXPECT_EQ(vista.OpenProblem(), QStringLiteral("The file '") + database() +
                                               QStringLiteral("' is damaged or is not a ranking database."));
            EXPECT_EQ(logged(), QStringLiteral("clsVista_InitializeDB_Error: '") + database() +
                                    QStringLiteral("' is not a ranking database: ") +
                                    QString::fromUtf8(c.why) + QStringLiteral("\r\n"));
        } else {
            EXPECT_EQ(vista.OpenProblem(), QString());
            EXPECT_EQ(logged(), QString());
        }
        // Told once: a caller that logged it already looks again quietly.
        const QString told = logged();
        // With false as the second argument, the repeat look writes nothing to the log.
        EXPECT_EQ(vista.InitializeDB(folder(), false), usable);
        EXPECT_EQ(logged(), told);

        // An object left unbound stores nothing anywhere.
        bool newTable = false;
        // Only the Ready case creates a table and lists a date.
        vista.SaveRankingData(makeRankings({{"Google", "shoes", "a.com", 1}}), newTable);
        EXPECT_EQ(newTable, usable);
        EXPECT_EQ(vista.GetALLDate().Count(), usable ? 1 : 0);
        if (!usable) {
            // For an unbound object, no journal or other file appears in the folder, and the file
            // keeps its exact bytes.
            EXPECT_EQ(folderEntries(), entries);
            if (QFile::exists(database())) {
                EXPECT_EQ(tree.readFile(database()), bytes);
            }
        }
    }
}

// A ranking database that cannot be written, for want of rights on the file or on its folder (where
// each save makes its journal), is told and logged at the open, with its reason: its rankings are
// read as before, and nothing is ever stored in it.
TEST_F(OpenDatabaseTest, ADatabaseThatCannotBeWrittenIsToldAtTheOpenAndOnlyRead) {
    // The template is copied once for both passes.
    copyTemplate(database());
    {
        // A writable object stores one day first, so the read-only object has a date to read.
        clsVista writer;
        ASSERT_TRUE(writer.InitializeDB(folder()));
        bool newTable = false;
        ASSERT_TRUE(writer.SaveRankingData(makeRankings({{"Google", "shoes", "a.com", 1}}), newTable));
    }
    // These bytes are compared after each pass, to show the read-only object never changed the
    // file.
    const QByteArray bytes = tree.readFile(database());
    const QString fileReason = QStringLiteral("Permission denied");
    const QString folderReason =
        QStringLiteral("no file can be made in its folder, where each save keeps its journal");
    constexpr QFile::Permissions kReadOnlyFile = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    // The first pass makes only the file read-only; the second makes the whole folder read-only.
    for (const bool wholeFolder : {false, true}) {
        SCOPED_TRACE(wholeFolder ? "read-only folder" : "read-only file");
        const qsizetype logStart = tree.errorLog().size();
        const auto logged = [&] { return QString::fromUtf8(tree.errorLog().mid(logStart)); };
        {
            std::optional<ReadOnlyFolder> readOnlyFolder;
            std::optional<PermissionBitsHold> hold; // also when the test runs as root
            if (wholeFolder) {
                readOnlyFolder.emplace(folder());
                // Where the folder still accepts new files, the read-only case cannot arise, so
                // the test is skipped.
                if (!readOnlyFolder->holds())
                    GTEST_SKIP() << "this system lets the test write into a read-only folder";
            } else {
                hold.emplace();
                ASSERT_TRUE(QFile::setPermissions(database(), kReadOnlyFile));
                // Where a read-only file still opens for writing, the check does not apply.
                if (QFile(database()).open(QIODevice::ReadWrite))
                    GTEST_SKIP() << "this system lets the test write a read-only file";
            }
            const QString reason = wholeFolder ? folderReason : fileReason;
            clsVista vista;
            // A read-only database is still bound and reads as before.
            EXPECT_TRUE(vista.InitializeDB(folder()));
            EXPECT_EQ(vista.LastOpenState(), clsVista::DatabaseState::ReadOnly);
            EXPECT_FALSE(vista.CanStore());
            EXPECT_EQ(vista.OpenProblem(), QStringLiteral("The file '") + database() +
                                               QStringLiteral("' cannot be written: ") + reason + u'.');
            EXPECT_EQ(logged(), QStringLiteral("clsVista_InitializeDB_Error: '") + database() +
                                    QStringLiteral("' cannot be written: ") + reason +
                                    QStringLiteral("\r\n"));
            // Told once: a caller that logged it already looks again quietly.
            EXPECT_TRUE(vista.InitializeDB(folder(), false));
            EXPECT_EQ(vista.LastOpenState(), clsVista::DatabaseState::ReadOnly);
            // Across both looks, the reason is logged only once.
            EXPECT_EQ(logged().count(QStringLiteral("cannot be written")), 1);

            EXPECT_EQ(vista.GetALLDate().Count(), 1);
            bool newTable = false;
            // The save is refused, and no table is made.
            EXPECT_FALSE(vista.SaveRankingData(makeRankings({{"Google", "boots", "a.com", 2}}), newTable));
            EXPECT_FALSE(newTable);
        }
        // The write bit comes back, so the next pass and the reopen below start from a writable
        // file.
        ASSERT_TRUE(QFile::setPermissions(database(), kReadOnlyFile | QFile::WriteOwner));
        EXPECT_EQ(tree.readFile(database()), bytes);
        // No journal was left behind, so no save began on the file.
        EXPECT_FALSE(QFile::exists(database() + QStringLiteral("-journal")));
        // Writable again, it is a ranking database like any other.
        clsVista vista;
        EXPECT_TRUE(vista.InitializeDB(folder()));
        EXPECT_EQ(vista.LastOpenState(), clsVista::DatabaseState::Ready);
        EXPECT_TRUE(vista.CanStore());
        EXPECT_EQ(vista.OpenProblem(), QString());
    }
}

// A database another connection is writing is a database: it is bound whether or not the look at
// it had to give way, and serves once the writer is done.
TEST_F(OpenDatabaseTest, ADatabaseAnotherConnectionIsWritingOpens) {
    copyTemplate(database());
    // In SQLite's rollback journal mode, IMMEDIATE still lets other connections read, while
    // EXCLUSIVE shuts them out. The look reports Ready in the first case and Busy in the second.
    for (const auto& [begin, state] : {std::pair{"BEGIN IMMEDIATE", clsVista::DatabaseState::Ready},
                                       std::pair{"BEGIN EXCLUSIVE", clsVista::DatabaseState::Busy}}) {
        SCOPED_TRACE(begin);
        SqliteDatabase writer;
        writer.setPath(database());
        ASSERT_TRUE(writer.open());
        ASSERT_TRUE(writer.execute(QString::fromLatin1(begin)));
        // The row stays uncommitted while the look runs.
        ASSERT_TRUE(
            writer.execute(QStringLiteral("INSERT INTO History (RankingDate, TableName) VALUES (1, 'T1')")));
        clsVista vista;
        EXPECT_TRUE(vista.InitializeDB(folder()));
        EXPECT_EQ(vista.LastOpenState(), state);
        // Busy is not a problem: no text is shown and nothing is logged.
        EXPECT_EQ(vista.OpenProblem(), QString());
        ASSERT_TRUE(writer.execute(QStringLiteral("ROLLBACK")));
        writer.close();
        // After the rollback, the bound object sees no dates, since the writer's row never took
        // effect.
        EXPECT_EQ(vista.GetALLDate().Count(), 0);
    }
    EXPECT_EQ(tree.errorLog(), QByteArray());
}

// Another copy's save cut off after it began writing the file leaves a journal that the read-only
// look cannot roll back: the database is rolled back and bound, not taken for a damaged one.
TEST_F(OpenDatabaseTest, ASaveCutOffInTheMiddleIsRolledBackAndTheDatabaseOpens) {
    const QString writerFolder = tree.path("writer");
    ASSERT_TRUE(QDir().mkpath(writerFolder));
    const QString writerDatabase = writerFolder + QStringLiteral("/Ranking.vdb");
    copyTemplate(writerDatabase);
    SqliteDatabase writer;
    writer.setPath(writerDatabase);
    ASSERT_TRUE(writer.open());
    // A small cache makes the save write pages into the file before it ends.
    ASSERT_TRUE(writer.execute(QStringLiteral("PRAGMA cache_size = 10")));
    ASSERT_TRUE(writer.execute(QStringLiteral("BEGIN IMMEDIATE")));
    // 2000 rows of 200-character names take enough pages for the small cache to spill into the
    // file.
    const QString name = QString(200, u'x');
    for (int day = 1; day <= 2000; ++day)
        ASSERT_TRUE(writer.execute(
            QStringLiteral("INSERT INTO History (RankingDate, TableName) VALUES (?, ?)"), {day, name}));
    // What the cut-off leaves: the file and its journal, with nobody holding a lock.
    ASSERT_TRUE(
        QFile::copy(writerDatabase + QStringLiteral("-journal"), database() + QStringLiteral("-journal")));
    // The file is copied while the transaction is still open, so it holds uncommitted pages that
    // match the copied journal.
    ASSERT_TRUE(QFile::copy(writerDatabase, database()));
    // The rollback restores only the writer's own file; the copies keep their half-written state.
    ASSERT_TRUE(writer.execute(QStringLiteral("ROLLBACK")));
    writer.close();
    // The original, once rolled back, differs from the copy, which proves the copy holds pages
    // written before the end of the save.
    ASSERT_NE(tree.readFile(database()), tree.readFile(writerDatabase)) << "the save wrote into the file";

    clsVista vista;
    EXPECT_TRUE(vista.InitializeDB(folder()));
    // The hot journal is rolled back rather than the file being taken as damaged.
    EXPECT_EQ(vista.LastOpenState(), clsVista::DatabaseState::Ready);
    // Rolling back the journal removes it.
    EXPECT_FALSE(QFile::exists(database() + QStringLiteral("-journal")));
    // None of the 2000 uncommitted History rows survive the rollback.
    EXPECT_EQ(vista.GetALLDate().Count(), 0);
    EXPECT_EQ(tree.errorLog(), QByteArray());
}

} // namespace
