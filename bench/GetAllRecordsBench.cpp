// Reading a day of 100,000 rows sorted by three columns into the record set the reports walk,
// against stepping the same query with the plain SQLite calls.
#include "RankingBench.h"

using namespace rankingbench;

namespace {

// The member order matters: dir, then folder, then vista. vista is initialized once here and
// reused by every iteration. saveDay is called without a keyword count and fills kKeywords x
// kEngines x kSites rows, the count that BM_GetAllRecords checks.
struct Day {
    QTemporaryDir dir;
    QString folder = dir.path() + QStringLiteral("/project");
    clsVista vista;
    Day() {
        createDatabase(folder);
        vista.InitializeDB(folder);
        saveDay(vista, kFirstDay);
    }
};
// The day's database is built on the first call only and shared by both benchmarks.
Day& day() {
    static Day instance;
    return instance;
}

void BM_GetAllRecords(benchmark::State& state) {
    Day& d = day();
    for (auto _ : state) {
        auto records = d.vista.GetAllRecords(kFirstDay, QStringLiteral("Engine"), QStringLiteral("Keyword"),
                                             QStringLiteral("URL"));
        // A null record set or any row count other than kKeywords x kEngines x kSites marks the
        // run as failed.
        if (!records || records->recordCount() != kKeywords * kEngines * kSites)
            state.SkipWithError("rows missing");
        benchmark::DoNotOptimize(records);
    }
}
BENCHMARK(BM_GetAllRecords)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_PlainSqliteStep(benchmark::State& state) {
    Day& d = day();
    sqlite3* db = nullptr;
    // Opens the same Ranking.vdb file directly, outside clsVista.
    sqlite3_open_v2((d.folder + QStringLiteral("/Ranking.vdb")).toUtf8().constData(), &db,
                    SQLITE_OPEN_READWRITE, nullptr);
    for (auto _ : state) {
        sqlite3_stmt* stmt = nullptr;
        // The statement is prepared inside the timed loop, and it sorts by the same three columns
        // that GetAllRecords is given.
        sqlite3_prepare_v2(db, "Select * from T45658 order by Engine, Keyword, URL", -1, &stmt, nullptr);
        long long checksum = 0;
        // Reads all 8 columns of each row and chooses the accessor by each value's type.
        while (sqlite3_step(stmt) == SQLITE_ROW)
            for (int c = 0; c < 8; ++c)
                switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_INTEGER:
                    checksum += sqlite3_column_int64(stmt, c);
                    break;
                case SQLITE_FLOAT:
                    checksum += static_cast<long long>(sqlite3_column_double(stmt, c));
                    break;
                default:
                    // For text values, adds the first byte and the length so that every column's
                    // data is actually read.
                    checksum += *sqlite3_column_text(stmt, c) + sqlite3_column_bytes(stmt, c);
                }
        sqlite3_finalize(stmt);
        // The checksum keeps the column reads from being optimized away.
        benchmark::DoNotOptimize(checksum);
    }
    sqlite3_close(db);
}
BENCHMARK(BM_PlainSqliteStep)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return runWithRatio(
        argc, argv, "BM_GetAllRecords", "BM_PlainSqliteStep", 1.0,
        "GetAllRecords of 100,000 rows sorted by three columns (baseline: plain sqlite3 step)");
}
