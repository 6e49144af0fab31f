// The report window's chart images over a year: the history chart of one ranking beside two
// comparisons over 365 lookup dates, and the project's score chart of the year, each read from the
// ranking database, drawn and saved as GIF. Then the GIF writer against Qt's own PNG writer on the
// same image.
#include "RankingBench.h"

#include "platform/documents/ChartSurface.h"
#include "reports/modGraph.h"

#include <QGuiApplication>
#include <QImage>

using namespace rankingbench;

namespace {

// The charts ask for kFirstDay through kFirstDay + kDays - 1, so every chart below expects exactly
// 365 rows, one per date.
constexpr int kDays = 365;
constexpr int kYearKeywords = 20; // 20 keywords x 10 engines x 20 sites = 4,000 rankings a day

// The fields must stay in this order: folder is built from dir.path(), so dir has to be
// constructed first. The constructor creates the database and saves 365 consecutive days of
// kYearKeywords keywords each before any benchmark reads it.
struct Year {
    QTemporaryDir dir;
    QString folder = dir.path() + QStringLiteral("/project");
    Year() {
        createDatabase(folder);
        clsVista vista;
        vista.InitializeDB(folder);
        for (int day = 0; day < kDays; ++day)
            saveDay(vista, kFirstDay + day, kYearKeywords);
        vb::setClock({});
    }
};
// The function-local static builds the year's database on the first call only. Every benchmark in
// this file then shares it, and it lasts until the process exits.
Year& year() {
    static Year instance;
    return instance;
}

// Builds only the engine, keyword and URL of a ranking. For example, keyword 3 with site 1 gives
// page4, with site 2 gives page0, and with site 5 gives page3, because the page number is (keyword
// + site) % 5.
RankingPtr ranking(int engine, int keyword, int site) {
    auto result = std::make_shared<clsRanking>();
    result->setEngine(engineText(engine));
    result->setKeyword(keywordText(keyword));
    result->setURL(QStringLiteral("http://%1/page%2.html").arg(siteText(site)).arg((keyword + site) % 5));
    return result;
}

// Every chart here is drawn on a fresh surface with the same name, so the benchmarks differ only
// in what they draw.
ChartSurface reportSurface() {
    ChartSurface chart;
    chart.Name = QStringLiteral("drwReport");
    return chart;
}

// A report draws chart after chart on one surface: one untimed round first maps its pixels in.
template <typename Round> void timedRounds(benchmark::State& state, Round round) {
    // Runs once outside the timing so that the first pass over the surface's pixels does not count
    // in the result.
    round();
    for (auto _ : state)
        round();
}

// bars selects the bar chart; otherwise the line chart is drawn with both comparison URLs. Each
// round reads the rows again, draws them and saves over the same GIF.
void historyChart(benchmark::State& state, bool bars) {
    clsVista vista;
    vista.InitializeDB(year().folder);
    const RankingPtr selection = ranking(0, 3, 1), compare1 = ranking(0, 3, 2), compare2 = ranking(0, 3, 5);
    ChartSurface chart = reportSurface();
    const QString path = year().dir.path() + QStringLiteral("/history.gif");
    timedRounds(state, [&] {
        std::vector<RankingPositionRow> rows;
        vista.PopThreeArray(rows, selection, compare1, compare2, kFirstDay, kFirstDay + kDays - 1);
        // Each lookup date must yield one row; any other count marks the benchmark as failed.
        if (rows.size() != kDays)
            state.SkipWithError("days missing");
        if (bars)
            modGraph::DrawBarChart(rows, chart, *selection, QStringLiteral("Compare URL: a, b"),
                                   QStringLiteral("Date Range: a To: b"));
        else
            modGraph::DrawLineChart(rows, chart, *selection, modGraph::CompareURLs, compare1->URL(),
                                    compare2->URL(), QStringLiteral("Date Range: a To: b"));
        if (!chart.SaveGif(path))
            state.SkipWithError("not saved");
    });
    // Records the width of the last drawn image, so runs that produce different chart sizes can be
    // told apart.
    state.counters["width"] = chart.image().width();
}

// The database part of the history charts alone.
void BM_HistoryRowsYear(benchmark::State& state) {
    clsVista vista;
    vista.InitializeDB(year().folder);
    // These are the same three rankings as in historyChart, so this time is the database share of
    // that benchmark.
    const RankingPtr selection = ranking(0, 3, 1), compare1 = ranking(0, 3, 2), compare2 = ranking(0, 3, 5);
    for (auto _ : state) {
        std::vector<RankingPositionRow> rows;
        vista.PopThreeArray(rows, selection, compare1, compare2, kFirstDay, kFirstDay + kDays - 1);
        // Keeps the rows alive so the query is not discarded as unused work.
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_HistoryRowsYear)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_DrawHistoryBarYear(benchmark::State& state) {
    clsVista vista;
    vista.InitializeDB(year().folder);
    const RankingPtr selection = ranking(0, 3, 1);
    // The rows are read once, outside the timing, so only the drawing is measured.
    std::vector<RankingPositionRow> rows;
    vista.PopThreeArray(rows, selection, ranking(0, 3, 2), ranking(0, 3, 5), kFirstDay,
                        kFirstDay + kDays - 1);
    ChartSurface chart = reportSurface();
    const auto draw = [&] {
        modGraph::DrawBarChart(rows, chart, *selection, QStringLiteral("Compare URL: a, b"),
                               QStringLiteral("Date Range: a To: b"));
    };
    timedRounds(state, draw);
}
BENCHMARK(BM_DrawHistoryBarYear)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_HistoryBarChartYear(benchmark::State& state) {
    historyChart(state, true);
}
BENCHMARK(BM_HistoryBarChartYear)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_HistoryLineChartYear(benchmark::State& state) {
    historyChart(state, false);
}
BENCHMARK(BM_HistoryLineChartYear)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_ScoreChartYear(benchmark::State& state) {
    clsVista vista;
    vista.InitializeDB(year().folder);
    // The site collection is passed to GetScores together with an empty string as the last
    // argument.
    const URLCollectionPtr sites = makeSites();
    ChartSurface chart = reportSurface();
    const QString path = year().dir.path() + QStringLiteral("/score.gif");
    timedRounds(state, [&] {
        std::vector<RankingScoreRow> scores;
        vista.GetScores(scores, kFirstDay, kFirstDay + kDays - 1, sites, QString());
        // GetScores must return one score row per day of the year.
        if (scores.size() != kDays)
            state.SkipWithError("days missing");
        modGraph::DrawBarScoreChart(scores, chart, QStringLiteral("Ranking score for: bench"),
                                    QStringLiteral("Date Range: a To: b"));
        if (!chart.SaveGif(path))
            state.SkipWithError("not saved");
    });
    state.counters["width"] = chart.image().width();
}
BENCHMARK(BM_ScoreChartYear)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The year's history bar chart, drawn once; only the writers are timed.
const ChartSurface& drawnYear() {
    // The lambda runs once, on the first call. Both writer benchmarks therefore save exactly the
    // same pixels.
    static ChartSurface chart = [] {
        clsVista vista;
        vista.InitializeDB(year().folder);
        std::vector<RankingPositionRow> rows;
        const RankingPtr selection = ranking(0, 3, 1);
        vista.PopThreeArray(rows, selection, ranking(0, 3, 2), ranking(0, 3, 5), kFirstDay,
                            kFirstDay + kDays - 1);
        ChartSurface surface = reportSurface();
        modGraph::DrawBarChart(rows, surface, *selection, QStringLiteral("Compare URL: a, b"),
                               QStringLiteral("Date Range: a To: b"));
        return surface;
    }();
    return chart;
}

void BM_SaveGif(benchmark::State& state) {
    const ChartSurface& chart = drawnYear();
    const QString path = year().dir.path() + QStringLiteral("/writer.gif");
    // Each iteration overwrites the same file.
    for (auto _ : state)
        if (!chart.SaveGif(path))
            state.SkipWithError("not saved");
}
BENCHMARK(BM_SaveGif)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

void BM_SaveQtPng(benchmark::State& state) {
    const ChartSurface& chart = drawnYear();
    const QString path = year().dir.path() + QStringLiteral("/writer.png");
    // QImage::save with the "PNG" format writes the same image through Qt's own PNG encoder.
    for (auto _ : state)
        if (!chart.image().save(path, "PNG"))
            state.SkipWithError("not saved");
}
BENCHMARK(BM_SaveQtPng)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // This must be set before QGuiApplication is constructed so that the application starts
    // without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // fonts for the chart texts
    // The factor is 1.0 because both writers save one identical image per iteration. In
    // GetRankingReportBench the factor scales a baseline that does less work.
    return runWithRatio(argc, argv, "BM_SaveGif", "BM_SaveQtPng", 1.0,
                        "Saving the year's history chart as GIF (baseline: Qt's PNG writer)");
}
