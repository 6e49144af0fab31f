// The keyword date comparison: one GetRankingReport per keyword (500) over two days of 100,000
// rows, against the same calls on tables without the Engine and Keyword indexes (measured on 50
// keywords and scaled).
#include "RankingBench.h"

#include "platform/database/SqliteDatabase.h"

using namespace rankingbench;

namespace {

// The run without indexes covers only 50 keywords. main scales its time by 500 / 50 = 10 to
// compare it with the full run.
constexpr int kBaselineKeywords = 50;

// Both days, kFirstDay and kFirstDay + 7, are saved into the indexed database. The file is then
// copied, so the plain database holds identical rows.
struct TwoDays {
    QTemporaryDir dir;
    QString indexed = dir.path() + QStringLiteral("/indexed");
    QString plain = dir.path() + QStringLiteral("/plain");
    TwoDays() {
        createDatabase(indexed);
        clsVista vista;
        vista.InitializeDB(indexed);
        saveDay(vista, kFirstDay);
        saveDay(vista, kFirstDay + 7);
        QDir().mkpath(plain);
        QFile::copy(indexed + QStringLiteral("/Ranking.vdb"), plain + QStringLiteral("/Ranking.vdb"));
        SqliteDatabase db;
        db.setPath(plain + QStringLiteral("/Ranking.vdb"));
        db.open();
        // These are the two day tables. The Engine and Keyword indexes are dropped only in the
        // copy.
        for (const char* table : {"T45658", "T45665"})
            db.executeScript(QStringLiteral("DROP INDEX %1_Engine; DROP INDEX %1_Keyword;").arg(table));
    }
};
TwoDays& days() {
    static TwoDays instance;
    return instance;
}

// Makes one GetRankingReport per keyword, comparing kFirstDay + 7 with kFirstDay. The summed Count
// must equal keywords x kEngines x kSites. For example, 50 keywords give 50 x kEngines x kSites.
void compareKeywords(benchmark::State& state, const QString& folder, int keywords) {
    clsVista vista;
    vista.InitializeDB(folder);
    for (auto _ : state) {
        int rankings = 0;
        for (int k = 0; k < keywords; ++k)
            rankings += vista
                            .GetRankingReport(clsVista::ByKeyword, keywordText(k), kFirstDay + 7, kFirstDay,
                                              QString())
                            ->Count();
        if (rankings != keywords * kEngines * kSites)
            state.SkipWithError("rankings missing");
    }
}

void BM_KeywordComparison(benchmark::State& state) {
    compareKeywords(state, days().indexed, kKeywords);
}
BENCHMARK(BM_KeywordComparison)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_KeywordComparisonWithoutIndexes(benchmark::State& state) {
    compareKeywords(state, days().plain, kBaselineKeywords);
}
// Only one iteration runs, because every keyword query scans the tables without indexes.
BENCHMARK(BM_KeywordComparisonWithoutIndexes)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // The ratio factor is kKeywords / kBaselineKeywords, 500 / 50 = 10.0. It scales the 50-keyword
    // baseline up to the full 500.
    return runWithRatio(argc, argv, "BM_KeywordComparison", "BM_KeywordComparisonWithoutIndexes",
                        double(kKeywords) / kBaselineKeywords,
                        "500 GetRankingReport keyword comparisons (baseline: no Engine/Keyword indexes)");
}
