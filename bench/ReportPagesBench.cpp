// The keyword summary and the keyword date comparison of a project with 500 keywords x 10 engines x
// 5 sites (25,000 rankings a day), each written as an HTML page, against reading the same day's
// rows from the database alone (GetAllRecords) in the same run.
#include "RankingBench.h"
#include "platform/storage/Paths.h"
#include "projects/clsProject.h"
#include "reports/DateCompareReports.h"
#include "reports/HtmlSummaryReports.h"

#include <QFile>

using namespace rankingbench;

namespace {

// Five sites with the shared keyword and engine sets give the 500 x 10 x 5 = 25,000 rows a day
// that BM_GetAllRecordsOfTheDay expects back from the database.
constexpr int kReportSites = 5;
// The comparison day is the first generated day and the report day comes seven days later; Setup
// saves both, so the comparison page has two stored days to read.
const vb::Date kCompareDay = kFirstDay;
const vb::Date kReportDay = kFirstDay + 7;

// Five sites on three pages each: a report day of 25,000 rankings.
RankingCollectionPtr makeReportDay(vb::Date day) {
    return makeDay(day, kKeywords, kReportSites, 3);
}

// Holds all the state the three benchmarks share. Members are initialised in declaration order, so
// dir must stay above folder, because folder is built from dir's path; the temporary folder and
// everything in it is removed when the object is destroyed.
struct Setup {
    QTemporaryDir dir;
    QString folder = dir.path() + QStringLiteral("/project");
    std::shared_ptr<clsVista> vista = std::make_shared<clsVista>();
    ProjectPtr project = std::make_shared<clsProject>();

    Setup() {
        // The program folder with the two templates the pages read.
        const QString templates = dir.path() + QStringLiteral("/program/templates");
        // A template file that cannot be opened is skipped here without any error; a page built
        // from a missing template shows up only through the ok check in the benchmarks.
        QDir().mkpath(templates);
        const QByteArray page =
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><!--Sytle--></head><body>"
            "<table><tr><td><center><!--Logo--><h1>[ProjectName]</h1>[Date] [CompareDate]\r\n";
        for (const char* name : {"/kwdsummary.html", "/kwdsummarydate.html"}) {
            QFile file(templates + QLatin1String(name));
            if (file.open(QIODevice::WriteOnly))
                file.write(page);
        }
        // The program folder is set only after the templates exist under it, and before any report
        // runs.
        paths::setProgramFolder(dir.path() + QStringLiteral("/program"));
        createDatabase(folder);
        vista->InitializeDB(folder);
        for (vb::Date day : {kCompareDay, kReportDay}) {
            // The clock is set to each day before its rows are saved, so each day's batch is
            // stored as that day; created is required by the call but never checked.
            setToday(day);
            bool created = false;
            vista->SaveRankingData(makeReportDay(day), created);
        }
        project->setName(QStringLiteral("Benchmark"));
        project->setLinksNum(50);
        // The project lists the same site, engine and keyword texts the rows were generated from,
        // each keyed by its own text, so the reports can match every stored row.
        for (int s = 0; s < kReportSites; ++s) {
            auto site = std::make_shared<clsURL>();
            site->setURL(siteText(s));
            project->URLs()->Add(site, site->URL());
        }
        for (int e = 0; e < kEngines; ++e)
            project->Engines()->Add(engineText(e), engineText(e));
        for (int k = 0; k < kKeywords; ++k) {
            auto keyword = std::make_shared<clsKeyword>();
            keyword->setKeyword(keywordText(k));
            project->Keywords()->Add(keyword, keyword->Keyword());
        }
    }

    // Builds a fresh context on every call, so a field changed by one report run cannot carry over
    // into the next iteration.
    reports::ReportContext context() {
        reports::ReportContext c;
        c.project = project;
        c.vista = vista;
        c.reportFolder = folder + QStringLiteral("/reports/");
        c.reportDate = kReportDay;
        c.compareDate = kCompareDay;
        c.interactive = false;
        return c;
    }
};

Setup& setup() {
    // A function-local static is built on first use, so the setup cost falls outside every timed
    // loop and all three benchmarks read one database. It is destroyed at program exit.
    static Setup instance;
    return instance;
}

void BM_KeywordSummaryHTML(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) {
        auto c = s.context();
        // Only the result's ok flag is checked; a failure marks the run skipped and the loop goes
        // on.
        if (!reports::CreateKWGroupHTML(c).ok)
            state.SkipWithError("page not written");
    }
}
BENCHMARK(BM_KeywordSummaryHTML)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_KeywordCompareHTML(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) {
        auto c = s.context();
        if (!reports::CreateKWGrpDTCmpHTML(c).ok)
            state.SkipWithError("page not written");
    }
}
BENCHMARK(BM_KeywordCompareHTML)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_GetAllRecordsOfTheDay(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) {
        auto records = s.vista->GetAllRecords(kReportDay, QStringLiteral("Keyword"), QStringLiteral("Engine"),
                                              QStringLiteral("URL"));
        // A short read fails the run instead of looking fast: the count must be exactly kKeywords
        // * kEngines * kReportSites, that is 25,000.
        if (!records || records->recordCount() != kKeywords * kEngines * kReportSites)
            state.SkipWithError("rows missing");
        // Keeps the returned records alive as an observable result, so the read cannot be
        // optimised away.
        benchmark::DoNotOptimize(records);
    }
}
BENCHMARK(BM_GetAllRecordsOfTheDay)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The database read time is the denominator for both pages. For example, a 0.6 s page against
    // a 0.2 s read prints ratio 3.0; a missing or zero read time prints 0.0 instead of dividing by
    // zero.
    const double read = reporter.seconds("BM_GetAllRecordsOfTheDay");
    for (const char* page : {"BM_KeywordSummaryHTML", "BM_KeywordCompareHTML"}) {
        const double seconds = reporter.seconds(page);
        std::printf("%s: %.3f s per page, reading the day's rows alone %.3f s, ratio page/read = %.1f\n",
                    page, seconds, read, read > 0 ? seconds / read : 0.0);
    }
    benchmark::Shutdown();
    return 0;
}
