// Saving one lookup day of 100,000 rankings in one transaction, against the same rows committed one
// by one (measured on the first 1,000 and scaled to the day).
#include "RankingBench.h"

#include "platform/SqliteDatabase.h"

using namespace rankingbench;

namespace {

constexpr int kRowByRowCount = 1000;

QString benchFolder() {
    static QTemporaryDir dir;
    return dir.path() + QStringLiteral("/project");
}

void BM_SaveRankingData(benchmark::State& state) {
    const RankingCollectionPtr rankings = makeDay(kFirstDay);
    for (auto _ : state) {
        state.PauseTiming();
        createDatabase(benchFolder());
        auto vista = std::make_unique<clsVista>();
        vista->InitializeDB(benchFolder());
        setToday(kFirstDay);
        bool newTable = false;
        state.ResumeTiming();
        vista->SaveRankingData(rankings, newTable);
        state.PauseTiming();
        if (!newTable)
            state.SkipWithError("the day was not stored");
        vista.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SaveRankingData)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_CommitRowByRow(benchmark::State& state) {
    const RankingCollectionPtr rankings = makeDay(kFirstDay);
    for (auto _ : state) {
        state.PauseTiming();
        createDatabase(benchFolder());
        {
            clsVista vista; // makes the day table
            vista.InitializeDB(benchFolder());
            saveDay(vista, kFirstDay, 1);
        }
        SqliteDatabase db;
        db.setPath(benchFolder() + QStringLiteral("/Ranking.vdb"));
        db.open();
        SqliteStatement upsert = db.prepare(QStringLiteral(
            "INSERT INTO T45658 (MyKey, Engine, Keyword, URL, NUMCount, Pos, Page, Score) VALUES (?, ?, ?, "
            "?, ?, "
            "?, ?, ?) ON CONFLICT (MyKey) DO UPDATE SET NUMCount = excluded.NUMCount, Pos = excluded.Pos, "
            "Page = excluded.Page, Score = excluded.Score"));
        state.ResumeTiming();
        for (int i = 1; i <= kRowByRowCount; ++i) {
            const RankingPtr& ranking = rankings->Item(i);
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
            upsert.reset();
        }
    }
}
BENCHMARK(BM_CommitRowByRow)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return runWithRatio(argc, argv, "BM_SaveRankingData", "BM_CommitRowByRow",
                        double(kKeywords * kEngines * kSites) / kRowByRowCount,
                        "Saving a day of 100,000 rankings (baseline: committed one by one)");
}
