// Costs that must grow in step with the work, not with its square:
//  - parsing a result page whose entries all belong to one own site (1,000 and 8,000 entries),
//    against the same page whose entries match no project site (the parse without the matches);
//  - reading the settings when the store holds 5,000 values (GetSettings with 5,000 engine
//    weights), against the same 5,000 look-ups in an in-memory hash;
//  - the optimizer's keyword density of a 700 KB page with 5,000 META keywords, against the same
//    page with 50 keywords;
//  - reading a keyword-suggestion reply and the result URLs of a search page, 5,000 and 50,000
//    entries each (each entry once: 10 x the entries should cost about 10 x, not 100 x).
#include "core/EngineCatalog.h"
#include "core/RegistryAPI.h"
#include "core/clsPreference.h"
#include "core/modGlobals.h"
#include "keywords/KeywordGathering.h"
#include "keywords/KeywordTool.h"
#include "lookup/clsEngine.h"
#include "lookup/clsResultProcess.h"
#include "lookup/modLookUp.h"
#include "optimizer/OptimizerAnalysis.h"
#include "platform/storage/Paths.h"
#include "platform/storage/RegistryStore.h"
#include "projects/clsProject.h"
#include "projects/clsRanking.h"
#include "projects/clsURL.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>

namespace {

// Measures whether several parsing and settings paths grow in step with their input, using Google
// Benchmark with fixed iteration counts and wall-clock time. main must run first: it points the
// config and data locations into a temporary directory, writes a one-engine data file, and creates
// the global engine, the global preference and a one-site project (g_project) that the parse
// benchmarks share. A Reporter records each run's time per iteration under "name/args", and main
// then prints ratios between paired runs. kStoredValues is both the number of stored engine
// weights and the number of hash look-ups, so the two settings benchmarks do the same count of
// look-ups.
constexpr int kStoredValues = 5000;

// Builds a page in the shape that main's engine data file describes: the entries sit between <ol
// class=r> and </ol>, each <li> holds a title in <b> and a URL in <cite>, and the match count lies
// between "of about" and "for". Every entry carries the same URL, so either all entries match a
// project site or none do; for example, entries=2 gives two <li> lines.
QString pageOf(int entries, const QString& url) {
    QString html =
        QStringLiteral("<html><body><p>Results 1 - 10 of about <b>2,340,000</b> for</p><ol class=r>");
    for (int i = 1; i <= entries; ++i)
        html += QStringLiteral("<li><b>Result %1</b><br><cite>%2</cite></li>\n").arg(i).arg(url);
    return html + QStringLiteral("</ol></body></html>");
}

std::shared_ptr<clsProject> g_project;

// Only GetResult is timed; building the queue and the lookup process is excluded with PauseTiming.
// The links count is set to entries+1, capped at 32000 so it fits int16_t, so that the project's
// limit does not cut the page short; for example, 8000 entries gives 8001.
void parsePage(benchmark::State& state, const QString& url) {
    const int entries = static_cast<int>(state.range(0));
    const QString page = pageOf(entries, url);
    for (auto _ : state) {
        state.PauseTiming();
        ResultProcessCollection queue;
        auto rankings = std::make_shared<RankingCollection>();
        g_project->setLinksNum(static_cast<int16_t>(std::min(entries + 1, 32000)));
        modLookUp::CreateLookupResultProcess(QStringLiteral("Engine"), QStringLiteral("red shoes"), queue,
                                             rankings, g_project);
        // Takes the one lookup process that CreateLookupResultProcess put into the queue for the
        // single engine.
        const auto item = queue.Item(1);
        state.ResumeTiming();
        item->GetResult(page);
        state.PauseTiming();
        // A page read only in part would look fast, so the count is checked, with timing paused so
        // the check is not measured.
        if (item->LinksCount() != entries)
            state.SkipWithError("the page was not read whole");
        state.ResumeTiming();
    }
    // The entries-per-second rate, inverted, gives the time spent per entry.
    state.counters["us_per_entry"] =
        benchmark::Counter(static_cast<double>(entries),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ParseOwnSiteEntries(benchmark::State& state) {
    parsePage(state, QStringLiteral("http://www.own.com/shoes.html"));
}
// The 1,000 and 8,000 sizes let main compare the growth against 8 (linear) or 64 (quadratic).
BENCHMARK(BM_ParseOwnSiteEntries)
    ->Arg(1000)
    ->Arg(8000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// The same parse on a URL that matches no project site; main divides the own-site time by this
// one.
void BM_ParseOtherEntries(benchmark::State& state) {
    parsePage(state, QStringLiteral("http://www.other.org/shoes.html"));
}
BENCHMARK(BM_ParseOtherEntries)
    ->Arg(1000)
    ->Arg(8000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// The engine table for GetSettings: 5,000 engines, whose weights are stored.
class ManyEngines : public EngineCatalog {
public:
    // Returns 5,000 default weights of "1", each keyed by its engine name.
    vb::Collection<NameValuePtr> GetEnginesDefaultWeight() override {
        vb::Collection<NameValuePtr> weights;
        for (int e = 1; e <= kStoredValues; ++e)
            weights.Add(std::make_shared<clsNameValue>(name(e), QStringLiteral("1")), name(e));
        return weights;
    }
    // Parses the number after the 7-character "Engine " prefix, so "Engine 42" gives 42 and any
    // other name gives 0; IsEngineExist is therefore true only for names of this form with a
    // positive number.
    int GetEngineIndex(const QString& engineName) override {
        return engineName.startsWith(QLatin1String("Engine ")) ? engineName.mid(7).toInt() : 0;
    }
    bool IsEngineExist(const QString& engineName) override { return GetEngineIndex(engineName) > 0; }
    static QString name(int e) { return QStringLiteral("Engine %1").arg(e); }
};

// Swaps in ManyEngines and restores the previous catalog at the end. The stored values are written
// in one committed batch before the loop, so only GetSettings is timed. Values run e % 20, so
// engine 20 stores "0".
void BM_GetSettings5000Values(benchmark::State& state) {
    EngineCatalog* table = engineCatalog();
    ManyEngines engines;
    setEngineCatalog(&engines);
    {
        RegistryAPI::CreateRegistryKey(RegistryRoot::CurrentUser, g_sRegEngineWeight);
        RegistryStore::Batch batch(RegistryRoot::CurrentUser);
        for (int e = 1; e <= kStoredValues; ++e)
            RegistryAPI::SetRegistryString(RegistryRoot::CurrentUser, g_sRegEngineWeight,
                                           ManyEngines::name(e), QString::number(e % 20));
        batch.commit();
    }
    for (auto _ : state) {
        clsPreference preference;
        preference.GetSettings();
        // Every stored value must come back as an engine weight; a short read would make the
        // timing meaningless.
        if (preference.EngineWeight().Count() != kStoredValues)
            state.SkipWithError("the weights were not read");
    }
    setEngineCatalog(table);
}
BENCHMARK(BM_GetSettings5000Values)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The baseline: the same 5,000 names, case-folded, looked up in a QHash. Passing found to
// DoNotOptimize keeps the loop from being dropped. No fixed iteration count is set, so the library
// chooses one.
void BM_HashLookups5000(benchmark::State& state) {
    QHash<QString, QString> values;
    for (int e = 1; e <= kStoredValues; ++e)
        values.insert(ManyEngines::name(e).toCaseFolded(), QString::number(e % 20));
    for (auto _ : state) {
        int found = 0;
        for (int e = 1; e <= kStoredValues; ++e)
            found += values.contains(ManyEngines::name(e).toCaseFolded()) ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_HashLookups5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The META keywords are "keyword0 term" up to keywords-1, joined by commas. The body repeats
// phrases that cycle through keyword0 to keyword6999 until it passes 700,000 characters, so each
// META keyword also appears in the body. Reserving 720,000 avoids regrowth while filling.
QString densityPage(int keywords) {
    QStringList list;
    for (int i = 0; i < keywords; ++i)
        list.append(QStringLiteral("keyword%1 term").arg(i));
    QString body;
    body.reserve(720000);
    for (int i = 0; body.size() < 700000; ++i)
        body += QStringLiteral("keyword%1 term filler words here ").arg(i % 7000);
    return QStringLiteral("<html><head><meta name=\"keywords\" content=\"") + list.join(QLatin1Char(',')) +
           QStringLiteral("\"></head><body>") + body + QStringLiteral("</body></html>");
}

void BM_KeywordDensity700KB(benchmark::State& state) {
    const QString page = densityPage(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Both Measure and KeywordDensity are timed; only the page size varies between the
        // 50-keyword and 5,000-keyword runs.
        const OptimizerAnalysis::PageMeasures measures = OptimizerAnalysis::Measure(page);
        benchmark::DoNotOptimize(OptimizerAnalysis::KeywordDensity(measures).size());
    }
}
BENCHMARK(BM_KeywordDensity700KB)
    ->Arg(50)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// The reply holds one moreSpecific element per entry, with text "keyword i", scale 3 and volume
// 1000+i; the row count must equal entries.
void BM_SuggestionReplyEntries(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    QString reply = QStringLiteral("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                                   "<soap:Body><getKeywordVariationsResponse><getKeywordVariationsReturn>");
    for (int i = 0; i < entries; ++i)
        reply += QStringLiteral("<moreSpecific><text>keyword %1</text><advertiserCompetitionScale>3"
                                "</advertiserCompetitionScale><avgSearchVolume>%2</avgSearchVolume>"
                                "</moreSpecific>")
                     .arg(i)
                     .arg(1000 + i);
    reply += QStringLiteral("</getKeywordVariationsReturn></getKeywordVariationsResponse></soap:Body>"
                            "</soap:Envelope>");
    for (auto _ : state) {
        QList<kwtool::Variation> rows;
        kwtool::ReadKeywordVariations(reply, QString(), rows);
        if (rows.size() != entries)
            state.SkipWithError("the reply was not read whole");
    }
}
BENCHMARK(BM_SuggestionReplyEntries)
    ->Arg(5000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// The entry markers match the built page: results lie between <ol> and </ol>, each <li> is a
// section, and the URL runs from <a href=" to the next quote. Each entry has its own host, siteN.
void BM_SearchPageResultURLs(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    kwgather::EngineEntry entry;
    entry.ResultStart = QStringLiteral("<ol>");
    entry.ResultEnd = QStringLiteral("</ol>");
    entry.SectionStart = QStringLiteral("<li>");
    entry.SectionEnd = QStringLiteral("</li>");
    entry.BeginURL = QStringLiteral("<a href=\"");
    entry.EndURL = QStringLiteral("\"");
    QString page = QStringLiteral("<html><body><ol>");
    for (int i = 0; i < entries; ++i)
        page += QStringLiteral("<li><a href=\"http://site%1.example.com/page.html\">r</a></li>").arg(i);
    page += QStringLiteral("</ol></body></html>");
    for (auto _ : state) {
        if (kwgather::GetResultURLs(entry, page).size() != entries)
            state.SkipWithError("the page was not read whole");
    }
}
BENCHMARK(BM_SearchPageResultURLs)
    ->Arg(5000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// Keeps only per-iteration runs, not aggregates, keyed as "function/args", for example
// "BM_ParseOwnSiteEntries/8000". Dividing by the unit multiplier turns the reported time into
// seconds. A name that never ran reads as 0 through operator[] in main, and main's guards then
// print a ratio of 0.
class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                seconds[run.run_name.function_name +
                        (run.run_name.args.empty() ? std::string() : "/" + run.run_name.args)] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

} // namespace

// The config and data locations are pointed into the temporary directory before BuildStartupPaths
// runs, and the folders are created before the engine data file is written into them.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
    paths::setProgramFolder(dir.filePath("program"));
    QDir().mkpath(dir.filePath("program"));
    modGlobals::BuildStartupPaths();
    g_sWorkingFolder = dir.filePath("work");
    QDir().mkpath(g_sWorkingFolder);
    QDir().mkpath(QFileInfo(g_sEngineDataFile).path());
    QFile file(g_sEngineDataFile);
    file.open(QIODevice::WriteOnly);
    // One market holding one engine named "Engine", whose start, end, section, title, URL and
    // match markers are the ones pageOf writes; parsePage asks for that engine by name.
    file.write("[Markets]\r\n1=US/Global\r\n\r\n[US/Global]\r\n1=Engine\r\n\r\n"
               "[Engine]\r\nEngineKey=engine.invalid\r\nEngineURL=http://engine.invalid\r\n"
               "QueryKeyword1=/s?q=<keyword>\r\nSubmitMethod=Get\r\nWeight=10\r\n"
               "ResultStartString=<ol class=r>\r\nResultEndString=</ol>\r\nSectionstart=<li>\r\n"
               "SectionEnd=</li>\r\nbeginTitle=<b>\r\nendTitle=</b>\r\nbeginURL=<cite>\r\nendURL=</cite>\r\n"
               "beginMatches=of about\r\nendMatches=for\r\nNextPage1=>Next<\r\n");
    file.close();
    g_oEngine = std::make_unique<clsEngine>();
    g_oEngine->loadEngineData();
    g_oPreference = std::make_unique<clsPreference>();
    g_project = std::make_shared<clsProject>();
    g_project->setID(QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
    g_project->setDontSaveResultData(1);
    auto site = std::make_shared<clsURL>();
    site->setURL(QStringLiteral("www.own.com"));
    g_project->URLs()->Add(site, site->URL());

    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // For each page size, prints the own-site time against the no-match time; a ratio near 1 means
    // matching adds little.
    for (const char* entries : {"1000", "8000"}) {
        const double own = reporter.seconds[std::string("BM_ParseOwnSiteEntries/") + entries];
        const double other = reporter.seconds[std::string("BM_ParseOtherEntries/") + entries];
        std::printf("page of %s entries: own site %.1f ms, no match %.1f ms, ratio %.2f\n", entries,
                    own * 1000, other * 1000, other > 0 ? own / other : 0.0);
    }
    const double own1000 = reporter.seconds["BM_ParseOwnSiteEntries/1000"];
    const double own8000 = reporter.seconds["BM_ParseOwnSiteEntries/8000"];
    // 8,000 own-site entries should cost about 8 times 1,000; a ratio near 64 shows quadratic
    // growth.
    std::printf("8,000 own entries cost %.1f x 1,000 (8 = linear, 64 = quadratic)\n",
                own1000 > 0 ? own8000 / own1000 : 0.0);
    const double settings = reporter.seconds["BM_GetSettings5000Values"];
    const double hash = reporter.seconds["BM_HashLookups5000"];
    std::printf("GetSettings over %d stored values: %.1f ms, %.0f x the same look-ups in a hash (%.3f ms)\n",
                kStoredValues, settings * 1000, hash > 0 ? settings / hash : 0.0, hash * 1000);
    const double few = reporter.seconds["BM_KeywordDensity700KB/50"];
    const double many = reporter.seconds["BM_KeywordDensity700KB/5000"];
    std::printf("keyword density of a 700 KB page: 5,000 keywords %.1f ms, 50 keywords %.1f ms (%.1f x)\n",
                many * 1000, few * 1000, few > 0 ? many / few : 0.0);
    for (const char* name : {"BM_SuggestionReplyEntries", "BM_SearchPageResultURLs"}) {
        const double small = reporter.seconds[std::string(name) + "/5000"];
        const double large = reporter.seconds[std::string(name) + "/50000"];
        std::printf(
            "%s: 50,000 entries %.1f ms, 5,000 entries %.1f ms (%.1f x; 10 = linear, 100 = quadratic)\n",
            name, large * 1000, small * 1000, small > 0 ? large / small : 0.0);
    }
    // The shared objects are released after the benchmarks finish and before app goes out of
    // scope.
    benchmark::Shutdown();
    g_project.reset();
    g_oPreference.reset();
    g_oEngine = nullptr;
    return 0;
}
