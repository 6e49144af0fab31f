#pragma once

// Shared set-up of the ranking database benchmarks: a project of 500 keywords x 10 engines x 20
// URLs (100,000 rankings a day) and a reporter that prints the measured path against its baseline.
#include "projects/RankingSchema.h"
#include "projects/clsVista.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <sqlite3.h>
#include <string>

namespace rankingbench {

constexpr int kKeywords = 500;
constexpr int kEngines = 10;
constexpr int kSites = 20;
const vb::Date kFirstDay = vb::DateSerial(2025, 1, 1);

inline QString keywordText(int k) {
    return QStringLiteral("keyword phrase %1").arg(k);
}
inline QString engineText(int e) {
    return QStringLiteral("Engine %1").arg(e);
}
inline QString siteText(int s) {
    return QStringLiteral("www.site%1.com").arg(s);
}

// One lookup day: each engine, keyword and site found on one of the site's pages, or not.
inline RankingCollectionPtr makeDay(vb::Date day, int keywords = kKeywords, int sites = kSites,
                                    int pagesPerSite = 5) {
    auto rankings = std::make_shared<RankingCollection>();
    const QString dateText = vb::ShortDate(day);
    for (int e = 0; e < kEngines; ++e)
        for (int k = 0; k < keywords; ++k)
            for (int s = 0; s < sites; ++s) {
                auto ranking = std::make_shared<clsRanking>();
                ranking->setEngine(engineText(e));
                ranking->setKeyword(keywordText(k));
                ranking->setURL(
                    QStringLiteral("http://%1/page%2.html").arg(siteText(s)).arg((k + s) % pagesPerSite));
                auto result = std::make_shared<clsRankingResult>();
                const int position = (k * 7 + s * 3 + e + vb::DaySerial(day)) % 60;
                result->setCurPos(position);
                result->setScore(position > 0 ? 100 - position : 0);
                result->setPage(position / 10 + 1);
                result->setCount(1.0e6 + k);
                result->setLookUpDate(day);
                ranking->RankingResults()->Add(result, dateText);
                rankings->Add(ranking);
            }
    return rankings;
}

// The project's sites: every fourth one a competitor.
inline URLCollectionPtr makeSites() {
    auto urls = std::make_shared<URLCollection>();
    for (int s = 0; s < kSites; ++s) {
        auto site = std::make_shared<clsURL>();
        site->setURL(siteText(s));
        site->setIsCompetitor(s % 4 == 3 ? 1 : 0);
        urls->Add(site, site->URL());
    }
    return urls;
}

// An empty ranking database in `folder`, as the template is.
inline bool createDatabase(const QString& folder) {
    QDir().mkpath(folder);
    const QByteArray path = (folder + QStringLiteral("/Ranking.vdb")).toUtf8();
    QFile::remove(QString::fromUtf8(path));
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) ==
                  SQLITE_OK &&
              sqlite3_exec(db, RankingSchema::TemplateScript, nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, RankingSchema::ScoreSummaryTable, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

inline void setToday(vb::Date day) {
    vb::setClock([day] { return vb::toQDateTime(day + 0.5); });
}

// Saves one day into the project folder's database through clsVista.
inline void saveDay(clsVista& vista, vb::Date day, int keywords = kKeywords) {
    setToday(day);
    bool newTable = false;
    vista.SaveRankingData(makeDay(day, keywords), newTable);
}

// Collects the real and CPU time per iteration of each benchmark ("name" or "name/args") and prints
// measured / baseline at the end. Real time includes waiting for the disk, which on a shared machine
// varies more than the work itself: the CPU time ratio is the steadier figure.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration) {
                const std::string name =
                    run.run_name.function_name +
                    (run.run_name.args.empty() ? std::string() : "/" + run.run_name.args);
                const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
                m_seconds[name] = run.GetAdjustedRealTime() / unit;
                m_cpuSeconds[name] = run.GetAdjustedCPUTime() / unit;
            }
        ConsoleReporter::ReportRuns(runs);
    }
    double seconds(const std::string& name) const { return find(m_seconds, name); }
    double cpuSeconds(const std::string& name) const { return find(m_cpuSeconds, name); }

private:
    static double find(const std::map<std::string, double>& times, const std::string& name) {
        auto it = times.find(name);
        return it == times.end() ? 0.0 : it->second;
    }
    std::map<std::string, double> m_seconds;
    std::map<std::string, double> m_cpuSeconds;
};

// Runs every benchmark of the executable and prints the ratio of the two named ones; `scale`
// brings the baseline to the measured path's amount of work.
inline int runWithRatio(int argc, char** argv, const char* measured, const char* baseline, double scale,
                        const char* what) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double measuredSeconds = reporter.seconds(measured);
    const double baselineSeconds = reporter.seconds(baseline) * scale;
    std::printf("%s: %.3f s, baseline %.3f s, ratio baseline/measured = %.1f\n", what, measuredSeconds,
                baselineSeconds, measuredSeconds > 0 ? baselineSeconds / measuredSeconds : 0.0);
    benchmark::Shutdown();
    return 0;
}

} // namespace rankingbench
