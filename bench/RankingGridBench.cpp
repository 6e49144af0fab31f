// Filling and grouping the ranking grid for a day of 20,000 rankings (one engine fixed, 2,000
// keywords x 10 sites) beside a compare day, shown by a table view, against filling a plain
// QStandardItemModel with the same cells (texts and colours) in the same run. Also prints the
// longest time the event loop was held while the grid was filled, grouped, reset and painted: the
// first fill of the run (cold) and the worst of five more (warm), filled as the window fills it
// (rows built on the filler's worker, then selected, sized and painted on the window's thread).
#include "mainwindow/RankingGridFill.h"
#include "platform/grid/GridTable.h"
#include "platform/grid/GridTableModel.h"
#include "platform/widgets/GridTableView.h"
#include "projects/clsProject.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>

namespace {

constexpr int kKeywords = 2000;
constexpr int kSites = 10;
const vb::Date kReportDay = vb::DateSerial(2025, 3, 1);
const vb::Date kCompareDay = vb::DateSerial(2025, 2, 1);

struct Data {
    clsProject project;
    RankingCollectionPtr rankings = std::make_shared<RankingCollection>();
    RankingGridFill::Inputs inputs;

    Data() {
        for (int s = 0; s < kSites; ++s) {
            auto site = std::make_shared<clsURL>();
            site->setURL(QStringLiteral("www.site%1.com").arg(s));
            site->setIsCompetitor(s % 4 == 3 ? 1 : 0);
            project.URLs()->Add(site, site->URL());
        }
        const QString report = vb::ShortDate(kReportDay), compare = vb::ShortDate(kCompareDay);
        for (int k = 0; k < kKeywords; ++k) {
            for (int s = 0; s < kSites; ++s) {
                auto ranking = std::make_shared<clsRanking>();
                ranking->setEngine(QStringLiteral("Google"));
                ranking->setKeyword(QStringLiteral("keyword phrase %1").arg(k));
                ranking->setURL(QStringLiteral("www.site%1.com").arg(s));
                for (int d = 0; d < 2; ++d) {
                    const int position = (k * 7 + s * 3 + d * 11) % 60;
                    if ((k + s + d) % 9 == 0)
                        continue; // no result that day
                    auto result = std::make_shared<clsRankingResult>();
                    result->setCurPos(position);
                    result->setPage(position / 10 + 1);
                    result->setCount(1.0e6 + k * 13 + d * 1000);
                    result->setLookUpDate(d == 0 ? kReportDay : kCompareDay);
                    ranking->RankingResults()->Add(result, d == 0 ? report : compare);
                }
                rankings->Add(ranking, ranking->Key());
            }
        }
        inputs.project = &project;
        inputs.view = RankingGridFill::ViewByEngine;
        inputs.filter = 0;
        inputs.reportDate = report;
        inputs.compareDate = compare;
        inputs.groupBy = QStringLiteral("Keyword");
    }
};

Data& data() {
    static Data instance;
    return instance;
}

// The view the window shows, painted offscreen.
GridTableView& view() {
    static GridTableView* instance = [] {
        auto* v = new GridTableView;
        v->resize(900, 600);
        v->show();
        RankingGridFill::SetupReportGrid(v->grid());
        return v;
    }();
    return *instance;
}

double g_worstHoldMs = 0;

// The longest time the event loop went without a turn from asking for a fill until it was shown
// and painted: a zero-interval timer notes every turn.
struct Hold {
    double wallMs = 0; // the longest gap between two turns of the event loop
    double cpuMs = 0;  // the window thread's own CPU time in its longest gap (the rest is waiting for a core)
};

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

Hold fillHold(RankingGridFill::ReportGridFiller& filler, GridTableView& v,
              const RankingGridFill::Inputs& inputs, const RankingCollectionPtr& rankings) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    double lastCpu = threadCpuMs();
    Hold hold;
    auto turn = [&] {
        const qint64 now = clock.nsecsElapsed();
        const double cpu = threadCpuMs();
        hold.wallMs = std::max(hold.wallMs, static_cast<double>(now - last) / 1e6);
        hold.cpuMs = std::max(hold.cpuMs, cpu - lastCpu);
        last = now;
        lastCpu = cpu;
    };
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, turn);
    ticker.start();
    bool shown = false;
    filler.Populate(inputs, rankings, [&](bool grouped) {
        // What the window does once the rows are there: select, show, let the paint happen.
        if (grouped)
            RankingGridFill::SelectReportGridRow(
                v.grid(), inputs.view, inputs.groupBy, QStringLiteral("Google"),
                QStringLiteral("keyword phrase 1500"), QStringLiteral("www.site3.com"));
        v.sync();
        QCoreApplication::processEvents();
        shown = true;
    });
    turn();
    QEventLoop loop;
    while (!shown)
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    for (int i = 0; i < 3; ++i)
        loop.processEvents();
    turn();
    ticker.stop();
    if (v.model()->rowCount() == 0)
        std::printf("nothing shown\n");
    return hold;
}

void BM_GridFillAndGroup(benchmark::State& state) {
    Data& d = data();
    GridTableView& v = view();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        RankingGridFill::PopulateReport(v.grid(), d.inputs, d.rankings.get());
        RankingGridFill::SelectReportGridRow(v.grid(), d.inputs.view, d.inputs.groupBy,
                                             QStringLiteral("Google"), QStringLiteral("keyword phrase 1500"),
                                             QStringLiteral("www.site3.com"));
        const double fillMs = timer.nsecsElapsed() / 1e6;
        // The deferred reset and the first paint are the event loop's next turn.
        timer.restart();
        QCoreApplication::processEvents();
        v.repaint();
        const double resetMs = timer.nsecsElapsed() / 1e6;
        g_worstHoldMs = std::max(g_worstHoldMs, std::max(fillMs, resetMs));
        if (qEnvironmentVariableIsSet("VT_BENCH_TRACE")) {
            timer.restart();
            RankingGridFill::GroupReport(v.grid(), d.inputs);
            const double groupMs = timer.nsecsElapsed() / 1e6;
            timer.restart();
            int shown = 0;
            for (const RankingPtr& ranking : *d.rankings)
                shown += RankingGridFill::FilterRanking(d.inputs, *ranking) ? 1 : 0;
            std::printf(
                "fill %.0f ms (filter alone %.0f ms, regroup alone %.0f ms), reset and paint %.0f ms\n",
                fillMs, timer.nsecsElapsed() / 1e6, groupMs, resetMs);
        }
        if (v.model()->rowCount() == 0)
            state.SkipWithError("nothing shown");
    }
    state.counters["rows"] = v.grid().Rows();
}
BENCHMARK(BM_GridFillAndGroup)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_PlainStandardItemModel(benchmark::State& state) {
    // The same cells as the grouped grid holds, written into QStandardItems of a model that no
    // view watches while it fills, then shown.
    GridTable& grid = view().grid();
    RankingGridFill::PopulateReport(grid, data().inputs, data().rankings.get());
    QTableView table;
    table.resize(900, 600);
    table.show();
    std::unique_ptr<QStandardItemModel> shown;
    auto color = [](uint32_t c) {
        return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                      static_cast<int>((c >> 16) & 0xFF));
    };
    for (auto _ : state) {
        auto model = std::make_unique<QStandardItemModel>(grid.Rows() - 1, grid.Cols());
        for (int r = 1; r < grid.Rows(); ++r)
            for (int c = 0; c < grid.Cols(); ++c) {
                auto* item = new QStandardItem(grid.TextMatrix(r, c));
                if (const uint32_t fore = grid.CellForeColor(r, c); fore != GridTable::DefaultColor)
                    item->setForeground(color(fore));
                if (const uint32_t back = grid.CellBackColor(r, c); back != GridTable::DefaultColor)
                    item->setBackground(color(back));
                model->setItem(r - 1, c, item);
            }
        table.setModel(model.get());
        QCoreApplication::processEvents();
        table.repaint();
        shown = std::move(model);
    }
    table.setModel(nullptr);
}
BENCHMARK(BM_PlainStandardItemModel)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                seconds[run.run_name.function_name] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Data& d = data();
    Hold cold, warm;
    // The window is on show (painted, empty) before its first fill: its own first paint is not the fill's.
    view();
    QCoreApplication::processEvents();
    {
        RankingGridFill::ReportGridFiller filler(view().grid());
        cold = fillHold(filler, view(), d.inputs, d.rankings);
        for (int i = 0; i < 5; ++i) {
            const Hold next = fillHold(filler, view(), d.inputs, d.rankings);
            warm.wallMs = std::max(warm.wallMs, next.wallMs);
            warm.cpuMs = std::max(warm.cpuMs, next.cpuMs);
        }
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double measured = reporter.seconds["BM_GridFillAndGroup"];
    const double baseline = reporter.seconds["BM_PlainStandardItemModel"];
    std::printf(
        "Ranking grid fill + group of 20,000 rankings: %.3f s, plain QStandardItemModel %.3f s, "
        "ratio measured/baseline = %.2f; worst event-loop hold filling on the caller's thread %.0f ms\n",
        measured, baseline, baseline > 0 ? measured / baseline : 0.0, g_worstHoldMs);
    std::printf("Worst event-loop hold while the window's filler fills, groups and shows 20,000 rankings: "
                "cold %.1f ms, warm %.1f ms (worst of 5); the window thread's CPU time in its longest gap: "
                "cold %.1f ms, warm %.1f ms\n",
                cold.wallMs, warm.wallMs, cold.cpuMs, warm.cpuMs);
    benchmark::Shutdown();
    return 0;
}
