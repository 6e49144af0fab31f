// Saving one lookup day of 100,000 rankings in one transaction, against the same rows committed one
// by one (measured on the first 1,000 and scaled to the day), and against a bare loop of prepared
// inserts of the same rows into the same schema in one transaction, indexes made after the rows (the
// floor: no score summary, no History row).
#include "RankingBench.h"

#include "platform/database/SqliteDatabase.h"

using namespace rankingbench;

namespace {

// Only this many rows are committed one at a time; main scales that time up to the full day. For
// example, 2 s for 1,000 rows with a 100,000-row day gives 200 s.
constexpr int kRowByRowCount = 1000;

QString benchFolder() {
    // The static QTemporaryDir lives until the program exits, so every iteration of every
    // benchmark reuses one project folder and calls createDatabase on it first.
    static QTemporaryDir dir;
    return dir.path() + QStringLiteral("/project");
}

void BM_SaveRankingData(benchmark::State& state) {
    // The rows are generated once, outside the loop, so only the saving is timed.
    const RankingCollectionPtr rankings = makeDay(kFirstDay);
    for (auto _ : state) {
        // Creating and opening the database and setting the clock are paused out of the
        // measurement.
        state.PauseTiming();
        createDatabase(benchFolder());
        auto vista = std::make_unique<clsVista>();
        vista->InitializeDB(benchFolder());
        setToday(kFirstDay);
        bool newTable = false;
        state.ResumeTiming();
        vista->SaveRankingData(rankings, newTable);
        state.PauseTiming();
        // newTable is checked while timing is paused; a false value marks the run skipped.
        if (!newTable)
            state.SkipWithError("the day was not stored");
        // The store is released while timing is still paused, so closing it is not counted.
        vista.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SaveRankingData)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_CommitRowByRow(benchmark::State& state) {
    const RankingCollectionPtr rankings = makeDay(kFirstDay);
    for (auto _ : state) {
        state.PauseTiming();
        createDatabase(benchFolder());
        {
            // The inner block ends this clsVista's lifetime before the direct connection below
            // opens the same Ranking.vdb file.
            clsVista vista; // makes the day table
            vista.InitializeDB(benchFolder());
            saveDay(vista, kFirstDay, 1);
        }
        SqliteDatabase db;
        db.setPath(benchFolder() + QStringLiteral("/Ranking.vdb"));
        db.open();
        // When MyKey already exists, ON CONFLICT overwrites the four measured columns, so rows
        // already in the table are updated instead of failing the primary key.
        SqliteStatement upsert = db.prepare(QStringLiteral(
            "INSERT INTO T45658 (MyKey, Engine, Keyword, URL, NUMCount, Pos, Page, Score) VALUES (?, ?, ?, "
            "?, ?, "
            "?, ?, ?) ON CONFLICT (MyKey) DO UPDATE SET NUMCount = excluded.NUMCount, Pos = excluded.Pos, "
            "Page = excluded.Page, Score = excluded.Score"));
        state.ResumeTiming();
        // No BEGIN is issued, so under SQLite's autocommit each step commits its own row.
        // Collection items are read 1-based, rows 1 through 1000.
        for (int i = 1; i <= kRowByRowCount; ++i) {
            const RankingPtr& ranking = rankings->Item(i);
            // Only each ranking's first result is stored, the same as in the raw insert loop.
            const RankingResultPtr& result = ranking->RankingResults()->Item(1);
            upsert.bind(1, ranking->Key());
            upsert.bind(2, ranking->Engine());
            upsert.bind(3, ranking->Keyword());
            upsert.bind(4, ranking->URL());
            upsert.bind(5, result->Count());
            upsert.bind(6, result->CurPos());
            upsert.bind(7, result->Page());
            upsert.bind(8, result->Score());
            if (upsert.step() == SqliteStatement::Step::Error)
                state.SkipWithError("a row was not stored");
            // Resetting the statement lets it be stepped again; the next row's binds replace these
            // values.
            upsert.reset();
        }
    }
}

void BM_RawPreparedInserts(benchmark::State& state) {
    const RankingCollectionPtr rankings = makeDay(kFirstDay);
    for (auto _ : state) {
        state.PauseTiming();
        createDatabase(benchFolder());
        SqliteDatabase db;
        db.setPath(benchFolder() + QStringLiteral("/Ranking.vdb"));
        db.open();
        state.ResumeTiming();
        // The transaction, the table creation, the inserts and the index builds are all inside the
        // timed region.
        db.execute(QStringLiteral("BEGIN"));
        db.execute(QStringLiteral(
            "CREATE TABLE T45658 (MyKey VarChar(400) COLLATE NOCASE NOT Null, Engine VarChar(50) COLLATE "
            "NOCASE NOT NULL, Keyword VarChar(100) COLLATE NOCASE NOT Null, URL VarChar(300) COLLATE NOCASE "
            "NOT NULL, NUMCount DOUBLE NULL, Pos Int32 Null, Page Int32 Null, Score Int32 Null, CONSTRAINT "
            "PrimeKey PRIMARY KEY (MyKey))"));
        // A plain INSERT with no conflict clause, because the table is new and empty in each
        // iteration.
        SqliteStatement insert = db.prepare(
            QStringLiteral("INSERT INTO T45658 (MyKey, Engine, Keyword, URL, NUMCount, Pos, Page, Score) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
        for (const RankingPtr& ranking : *rankings) {
            const RankingResultPtr& result = ranking->RankingResults()->Item(1);
            insert.bind(1, ranking->Key());
            insert.bind(2, ranking->Engine());
            insert.bind(3, ranking->Keyword());
            insert.bind(4, ranking->URL());
            insert.bind(5, result->Count());
            insert.bind(6, result->CurPos());
            insert.bind(7, result->Page());
            insert.bind(8, result->Score());
            if (insert.step() == SqliteStatement::Step::Error)
                state.SkipWithError("a row was not stored");
            insert.reset();
        }
        // The indexes are built once over all the loaded rows, so the inserts do not update them
        // row by row.
        db.execute(QStringLiteral("CREATE INDEX T45658_Engine ON T45658 (Engine)"));
        db.execute(QStringLiteral("CREATE INDEX T45658_Keyword ON T45658 (Keyword)"));
        db.execute(QStringLiteral("COMMIT"));
    }
}
BENCHMARK(BM_RawPreparedInserts)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
// Last: its thousand commits take long, and the two measures above run back to back.
BENCHMARK(BM_CommitRowByRow)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.seconds("BM_SaveRankingData");
    // The per-1,000 time is scaled by kKeywords * kEngines * kSites divided by kRowByRowCount to
    // estimate a full day of single commits.
    const double rowByRow =
        reporter.seconds("BM_CommitRowByRow") * double(kKeywords * kEngines * kSites) / kRowByRowCount;
    const double raw = reporter.seconds("BM_RawPreparedInserts");
    const double oursCpu = reporter.cpuSeconds("BM_SaveRankingData");
    const double rawCpu = reporter.cpuSeconds("BM_RawPreparedInserts");
    // Every ratio is guarded against a zero denominator. For example, 1.2 s saved against 1.0 s
    // raw prints 1.20x, inside the 1.3 goal.
    std::printf("Saving a day of 100,000 rankings: %.3f s; committed one by one %.3f s (%.1fx slower); "
                "raw prepared inserts, indexes after the rows %.3f s (ours / raw = %.2fx, goal <= 1.3; CPU "
                "time %.3f s / %.3f s = %.2fx)\n",
                ours, rowByRow, ours > 0 ? rowByRow / ours : 0.0, raw, raw > 0 ? ours / raw : 0.0, oursCpu,
                rawCpu, rawCpu > 0 ? oursCpu / rawCpu : 0.0);
    benchmark::Shutdown();
    return 0;
}
