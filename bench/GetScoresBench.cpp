// A year of GetScores for one project of 100,000 and of 4,000 rankings a day, read from the kept score
// summary in one range query, against the plain way: one SUM query per day table with a NOT LIKE per
// competitor site (measured on 30 days and scaled to the year).
#include "RankingBench.h"

#include "core/modCommon.h"
#include "platform/database/SqliteDatabase.h"

using namespace rankingbench;

namespace {

constexpr int kDays = 365;
constexpr int kBaselineDays = 30;

// One real day of rows; the other 364 days are views onto it with their own History and summary rows,
// so the year fits on a disk. Views read hot pages: the baseline is, if anything, faster than with
// real tables.
struct Year {
    QTemporaryDir dir;
    QString folder = dir.path() + QStringLiteral("/project");
    explicit Year(int keywords) {
        createDatabase(folder);
        {
            clsVista vista;
            vista.InitializeDB(folder);
            saveDay(vista, kFirstDay, keywords);
        }
        SqliteDatabase db;
        db.setPath(folder + QStringLiteral("/Ranking.vdb"));
        db.open();
        SqliteTransaction transaction(db);
        const int first = vb::DaySerial(kFirstDay);
        for (int serial = first + 1; serial < first + kDays; ++serial) {
            db.execute(QStringLiteral("CREATE VIEW T%1 AS SELECT * FROM T%2").arg(serial).arg(first));
            db.execute(QStringLiteral("INSERT INTO History VALUES (?, ?)"),
                       {serial, QStringLiteral("T%1").arg(serial)});
            db.execute(QStringLiteral("INSERT INTO DayScore SELECT ?, Engine, URL, Score FROM DayScore WHERE "
                                      "RankingDate = ?"),
                       {serial, first});
        }
        transaction.commit();
    }
};
// 500 keywords (100,000 rankings a day) or 20 (4,000 a day).
Year& year(int keywords) {
    static Year large(kKeywords);
    static Year small(20);
    return keywords == kKeywords ? large : small;
}

void BM_GetScoresYear(benchmark::State& state) {
    clsVista vista;
    vista.InitializeDB(year(static_cast<int>(state.range(0))).folder);
    const URLCollectionPtr sites = makeSites();
    for (auto _ : state) {
        std::vector<RankingScoreRow> scores;
        vista.GetScores(scores, kFirstDay, kFirstDay + kDays - 1, sites, QString());
        if (scores.size() != kDays)
            state.SkipWithError("days missing");
        benchmark::DoNotOptimize(scores);
    }
}
BENCHMARK(BM_GetScoresYear)
    ->Arg(kKeywords)
    ->Arg(20)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

void BM_PlainSumPerDay(benchmark::State& state) {
    SqliteDatabase db;
    db.setPath(year(static_cast<int>(state.range(0))).folder + QStringLiteral("/Ranking.vdb"));
    db.open();
    QString conditions;
    QVariantList patterns;
    const URLCollectionPtr sites = makeSites();
    for (const URLPtr& site : *sites)
        if (site->isCompetitorSite()) {
            conditions += conditions.isEmpty() ? QStringLiteral(" where ") : QStringLiteral(" and ");
            conditions += QStringLiteral("Not (URL Like ? ESCAPE '\\')");
            patterns << u'%' + SqliteDatabase::escapeLike(modCommon::RemoveHHTPFromURL(site->URL())) + u'%';
        }
    for (auto _ : state) {
        long long total = 0;
        for (int day = 0; day < kBaselineDays; ++day) {
            auto rows = db.query(
                QStringLiteral("Select SUM(Score) Total_Score from T%1").arg(vb::DaySerial(kFirstDay) + day) +
                    conditions,
                patterns);
            total += rows ? rows->fieldInt64(QStringLiteral("Total_Score")) : 0;
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_PlainSumPerDay)
    ->Arg(kKeywords)
    ->Arg(20)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double scale = double(kDays) / kBaselineDays;
    for (const int keywords : {kKeywords, 20}) {
        const std::string arg = "/" + std::to_string(keywords);
        const double ours = reporter.seconds("BM_GetScoresYear" + arg);
        const double plain = reporter.seconds("BM_PlainSumPerDay" + arg) * scale;
        const double oursCpu = reporter.cpuSeconds("BM_GetScoresYear" + arg);
        std::printf("A year of GetScores, %d rankings a day: %.1f ms (goal < 100 ms; CPU time %.1f ms); SUM "
                    "with NOT LIKE per "
                    "day table %.1f ms; ours / plain = %.3f\n",
                    keywords * kEngines * kSites, ours * 1000, oursCpu * 1000, plain * 1000,
                    plain > 0 ? ours / plain : 0.0);
    }
    benchmark::Shutdown();
    return 0;
}
