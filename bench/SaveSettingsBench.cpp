// Saving the settings with 60 engines and the 50 position weights, first save and a later one,
// against one atomic rewrite of a file of the same size (the least a save can cost). Target: a save
// well under 50 ms, so the preferences dialog's OK does not freeze.
#include "core/EngineCatalog.h"
#include "core/clsPreference.h"
#include "core/modGlobals.h"
#include "platform/storage/FileIO.h"
#include "platform/storage/Paths.h"
#include "platform/storage/RegistryStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>

namespace {

// Sixty engines, the catalog size this benchmark is meant to measure.
constexpr int kEngines = 60;

// Installed as the engine catalog in main before any benchmark runs, and cleared before it goes
// out of scope.
class SixtyEngines : public EngineCatalog {
public:
    vb::Collection<NameValuePtr> GetEnginesDefaultWeight() override {
        vb::Collection<NameValuePtr> weights;
        // Engine e gets a default weight of e % 20, so engine 25 gets 5 and engine 20 gets 0; each
        // entry is keyed by the engine's name.
        for (int e = 1; e <= kEngines; ++e)
            weights.Add(std::make_shared<clsNameValue>(name(e), QString::number(e % 20)), name(e));
        return weights;
    }
    // A case-insensitive linear search that returns the 1-based index, or 0 when no name matches;
    // IsEngineExist turns that 0 into false.
    int GetEngineIndex(const QString& engineName) override {
        for (int e = 1; e <= kEngines; ++e)
            if (name(e).compare(engineName, Qt::CaseInsensitive) == 0)
                return e;
        return 0;
    }
    bool IsEngineExist(const QString& engineName) override { return GetEngineIndex(engineName) > 0; }
    // For example, name(3) gives "Engine 3 (UK) / Web".
    static QString name(int e) { return QStringLiteral("Engine %1 (UK) / Web").arg(e); }
};

QString storeFile() {
    return RegistryStore::filePath(RegistryRoot::CurrentUser);
}

void BM_FirstSaveSettings(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // Deleting the store before each iteration makes every timed save a first save; loading
        // the settings is paused out.
        QFile::remove(storeFile());
        clsPreference preference;
        preference.GetSettings();
        state.ResumeTiming();
        if (!preference.SaveSettings())
            state.SkipWithError("the settings were not stored");
    }
}
BENCHMARK(BM_FirstSaveSettings)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

void BM_LaterSaveSettings(benchmark::State& state) {
    clsPreference preference;
    preference.GetSettings();
    // One untimed save runs first, so every timed save in the loop writes over an existing store.
    preference.SaveSettings();
    int round = 0;
    for (auto _ : state) {
        // Every weight and a text changed: the save rewrites everything it owns.
        state.PauseTiming();
        // round changes every iteration, so the reporter name and every weight (round % 30) differ
        // from the previous save.
        ++round;
        preference.setReporterName(QStringLiteral("Reporter %1").arg(round));
        for (const NameValuePtr& weight : preference.EngineWeight())
            weight->setValue(QString::number(round % 30));
        state.ResumeTiming();
        if (!preference.SaveSettings())
            state.SkipWithError("the settings were not stored");
    }
}
BENCHMARK(BM_LaterSaveSettings)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

void BM_OneAtomicRewrite(benchmark::State& state) {
    // Uses the bytes of the store the earlier benchmarks wrote if the file can be read, otherwise
    // 8000 'x' bytes.
    const QByteArray bytes = fileio::readFile(storeFile()).value_or(QByteArray(8000, 'x'));
    // A separate file in the config folder, so this rewrite leaves the settings store untouched.
    const QString path = QDir(paths::configFolder()).filePath(QStringLiteral("copy.reg"));
    for (auto _ : state)
        if (!fileio::writeFileAtomic(path, bytes, QFile::ReadOwner | QFile::WriteOwner))
            state.SkipWithError("the file was not written");
}
BENCHMARK(BM_OneAtomicRewrite)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

class Reporter : public benchmark::ConsoleReporter {
public:
    // Records only per-iteration runs, not aggregates. The adjusted real time is in the run's own
    // unit, so dividing by the unit multiplier gives seconds: 12 ms / 1000 = 0.012 s.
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
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // The XDG folders and the program folder must be set before BuildStartupPaths, so that all
    // derived paths land inside the temporary directory.
    qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
    paths::setProgramFolder(dir.filePath("program"));
    QDir().mkpath(dir.filePath("program"));
    modGlobals::BuildStartupPaths();
    SixtyEngines engines;
    setEngineCatalog(&engines);

    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // operator[] inserts 0 for a name that never ran, for example one filtered out on the command
    // line; the ratio then prints 0.0.
    const double write = reporter.seconds["BM_OneAtomicRewrite"];
    for (const char* name : {"BM_FirstSaveSettings", "BM_LaterSaveSettings"}) {
        const double save = reporter.seconds[name];
        std::printf("%s (%d engines, 50 positions): %.2f ms a save, %.1f x one atomic rewrite of the "
                    "store (%.2f ms); target < 50 ms\n",
                    name, kEngines, save * 1000, write > 0 ? save / write : 0.0, write * 1000);
    }
    benchmark::Shutdown();
    // Clears the catalog pointer before engines is destroyed at the end of main.
    setEngineCatalog(nullptr);
    return 0;
}
