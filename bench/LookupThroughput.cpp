// A lookup of 1,000 items (50 keywords x 20 engines, two result pages each) through the test HTTP
// server on 127.0.0.1, against curl fetching the same 2,000 pages with the same number of
// parallel connections. Also reports the event loop's CPU time per item (and its kernel part), the
// whole process's CPU time per item, the requests the server saw (never more than the 2,000
// pages), the worst lateness of a 10 ms timer on the event loop while the lookup runs, and the
// time to store the lookup's rankings.
#include "core/RegistryAPI.h"
#include "core/clsPreference.h"
#include "core/modGlobals.h"
#include "lookup/clsEngine.h"
#include "lookup/clsLookUp.h"
#include "lookup/clsResultProcess.h"
#include "platform/net/HttpControl.h"
#include "platform/storage/Paths.h"
#include "platform/vb/VbDate.h"
#include "projects/clsProject.h"
#include "projects/clsRanking.h"
#include "projects/clsVista.h"
#include "support/TestHttpServer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <ctime>
#include <sys/resource.h>

namespace {

constexpr int kEngines = 20;

// CPU time of the calling thread: the event loop's own share of a run, steadier than wall time
// on a busy machine.
double threadSysSeconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}
double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}
constexpr int kKeywords = 50;

QByteArray resultPage(const QByteArray& query, bool second) {
    // About 20 KB, like a real result page: ten entries among filler markup.
    QByteArray html = "<html><head><style>" + QByteArray(6000, ' ') +
                      "</style></head><body>"
                      "<p>Results 1 - 10 of about <b>2,340,000</b> for</p><ol class=r>";
    const int first = second ? 11 : 1;
    for (int i = 0; i < 10; ++i) {
        const int position = first + i;
        const QByteArray url = position == 7 || position == 14
                                   ? "http://www.own.com/p" + QByteArray::number(position)
                                   : "http://site" + QByteArray::number(position) + ".org/x";
        html += "<li><div class=g>" + QByteArray(900, ' ') + "<b>Result " + QByteArray::number(position) +
                "</b><br><cite>" + url + "</cite></div></li>\n";
    }
    html += "</ol><a href=\"/e/search?" + query + "&amp;page=2\">Next</a></body></html>";
    return html;
}

QString engineName(int engine) {
    return QStringLiteral("E%1").arg(engine, 2, 10, QLatin1Char('0'));
}
QString keywordText(int keyword) {
    return QStringLiteral("keyword %1").arg(keyword, 3, 10, QLatin1Char('0'));
}

class Bench {
public:
    Bench() {
        qputenv("XDG_CONFIG_HOME", m_dir.filePath("config").toUtf8());
        qputenv("XDG_DATA_HOME", m_dir.filePath("data").toUtf8());
        paths::setProgramFolder(m_dir.filePath("program"));
        QDir().mkpath(m_dir.filePath("program"));

        m_serverContext.moveToThread(&m_serverThread);
        m_serverThread.start();
        QMetaObject::invokeMethod(
            &m_serverContext,
            [this] {
                m_server = new TestHttpServer();
                m_server->route("/e/search", [](const TestHttpServer::Request& request) {
                    const bool second = request.query.contains("page=2");
                    QByteArray query = request.query;
                    query.replace("&page=2", "");
                    return TestHttpServer::Response::ok(resultPage(query, second));
                });
                m_server->listen();
            },
            Qt::BlockingQueuedConnection);

        modGlobals::BuildStartupPaths();
        // Unpaced: the pause between two queries of one engine is not what is measured.
        RegistryAPI::CreateRegistryKey(RegistryRoot::CurrentUser, g_sRegPreference);
        RegistryAPI::SetRegistryString(RegistryRoot::CurrentUser, g_sRegPreference, QStringLiteral("TimeDelay"),
                                       QStringLiteral("0"));
        g_sWorkingFolder = m_dir.filePath("work");
        QDir().mkpath(g_sWorkingFolder);
        QString engines = QStringLiteral("[Markets]\r\n1=US/Global\r\n\r\n[US/Global]\r\n");
        for (int e = 1; e <= kEngines; ++e)
            engines += QStringLiteral("%1=%2\r\n").arg(e).arg(engineName(e));
        for (int e = 1; e <= kEngines; ++e)
            engines +=
                QStringLiteral(
                    "\r\n[%1]\r\nEngineKey=engine.invalid\r\nEngineURL=%2\r\n"
                    "QueryKeyword1=/e/search?e=%1&q=<keyword>\r\nSubmitMethod=Get\r\nWeight=10\r\n"
                    "ResultStartString=<ol class=r>\r\nResultEndString=</ol>\r\nSectionstart=<li>\r\n"
                    "SectionEnd=</li>\r\nbeginTitle=<b>\r\nendTitle=</b>\r\nbeginURL=<cite>\r\n"
                    "endURL=</cite>\r\nbeginMatches=of about\r\nendMatches=for\r\nNextPage1=>Next<\r\n")
                    .arg(engineName(e), m_server->baseUrl());
        QDir().mkpath(QFileInfo(g_sEngineDataFile).path());
        QFile file(g_sEngineDataFile);
        file.open(QIODevice::WriteOnly);
        file.write(engines.toUtf8());
        file.close();
        g_oEngine = std::make_unique<clsEngine>();
        g_oEngine->loadEngineData();
        g_oPreference = std::make_unique<clsPreference>();

        // The same pages for curl.
        QFile urls(m_dir.filePath("urls.txt"));
        urls.open(QIODevice::WriteOnly);
        for (int e = 1; e <= kEngines; ++e)
            for (int k = 1; k <= kKeywords; ++k)
                for (const char* page : {"", "&page=2"}) {
                    const QString url =
                        m_server->baseUrl() + QStringLiteral("/e/search?e=%1&q=%2%3")
                                                  .arg(engineName(e), keywordText(k).replace(' ', '+'), page);
                    urls.write("url = \"" + url.toUtf8() + "\"\noutput = \"/dev/null\"\n");
                }
    }

    ~Bench() {
        QMetaObject::invokeMethod(
            &m_serverContext, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_serverThread.quit();
        m_serverThread.wait();
        g_oPreference.reset();
        g_oEngine = nullptr;
    }

    double curlSeconds(int connections) {
        QElapsedTimer clock;
        clock.start();
        QProcess curl;
        curl.start("curl", {"-s", "--parallel", "--parallel-max", QString::number(connections), "-K",
                            m_dir.filePath("urls.txt")});
        curl.waitForFinished(300000);
        return clock.nsecsElapsed() / 1e9;
    }

    struct Run {
        double seconds = 0, worstTimerDelayMs = 0, saveSeconds = 0;
        double mainThreadCpuSeconds = 0; // the event loop's busy time during the lookup
        double mainThreadSysSeconds = 0; // the part of it spent in the kernel
        // Every thread of the process (engines, writers, and the test server, which curl's run
        // pays for too): what a busy machine has to find room for.
        double processCpuSeconds = 0;
        double fileWaitSeconds = 0; // from the last item's end to Completed: result files still being written
        int completedItems = 0, rankings = 0;
        int requests = 0; // what the server was asked: two pages per item, never more
    };

    Run lookup(int connections) {
        auto project = std::make_shared<clsProject>();
        project->setID(QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
        project->setName(QStringLiteral("Bench"));
        project->setLinksNum(20);
        auto site = std::make_shared<clsURL>();
        site->setURL(QStringLiteral("www.own.com"));
        project->URLs()->Add(site, site->URL());
        auto rankings = std::make_shared<RankingCollection>();
        auto queue = std::make_shared<ResultProcessCollection>();
        for (int e = 1; e <= kEngines; ++e)
            for (int k = 1; k <= kKeywords; ++k)
                modLookUp::CreateLookupResultProcess(engineName(e), keywordText(k), *queue, rankings,
                                                     project);
        g_oPreference->setConnectionsRanking(connections);

        Run run;
        clsLookUp lookup;
        lookup.setResultProcessCol(queue);
        bool done = false;
        qint64 lastProgressNs = 0;
        QObject::connect(&lookup, &clsLookUp::Completed, [&] {
            done = true;
            m_waiting.quit();
        });
        QElapsedTimer tick;
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            run.worstTimerDelayMs = std::max(run.worstTimerDelayMs, tick.nsecsElapsed() / 1e6 - 10);
            tick.restart();
        });
        QElapsedTimer clock;
        QObject::connect(&lookup, &clsLookUp::Progress, [&] { lastProgressNs = clock.nsecsElapsed(); });
        const int requestsBefore = serverRequests();
        const double cpuAtStart = threadCpuSeconds();
        const double sysAtStart = threadSysSeconds();
        rusage selfStart{};
        getrusage(RUSAGE_SELF, &selfStart);
        clock.start();
        tick.start();
        timer.start();
        lookup.Connect();
        waitUntilDone(done);
        timer.stop();
        run.seconds = clock.nsecsElapsed() / 1e9;
        run.mainThreadCpuSeconds = threadCpuSeconds() - cpuAtStart;
        run.mainThreadSysSeconds = threadSysSeconds() - sysAtStart;
        rusage selfEnd{};
        getrusage(RUSAGE_SELF, &selfEnd);
        const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
        run.processCpuSeconds = seconds(selfEnd.ru_utime) + seconds(selfEnd.ru_stime) -
                                seconds(selfStart.ru_utime) - seconds(selfStart.ru_stime);
        run.fileWaitSeconds = run.seconds - lastProgressNs / 1e9;
        run.requests = serverRequests() - requestsBefore;
        lookup.CloseHTTPForm();
        for (const auto& item : *queue)
            run.completedItems += item->Status() == QLatin1String("Completed");
        run.rankings = rankings->Count();

        // Storing the day's rankings (one transaction).
        const QString folder = project->GetPath();
        const QString templ = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/Ranking.vdb");
        QFile::remove(folder + "/Ranking.vdb");
        if (QFile::copy(templ, folder + "/Ranking.vdb")) {
            clsVista vista;
            vista.InitializeDB(folder);
            bool newTable = false;
            QElapsedTimer save;
            save.start();
            vista.SaveRankingData(rankings, newTable);
            run.saveSeconds = save.nsecsElapsed() / 1e9;
        }
        return run;
    }

    // The same 2,000 pages fetched by bare HTTP controls (no parsing, no files): the transport's share.
    double transportSeconds(int connections) {
        QStringList urls;
        for (int e = 1; e <= kEngines; ++e)
            for (int k = 1; k <= kKeywords; ++k)
                for (const char* page : {"", "&page=2"})
                    urls << m_server->baseUrl() +
                                QStringLiteral("/e/search?e=%1&q=%2%3")
                                    .arg(engineName(e), keywordText(k).replace(' ', '+'), page);
        std::vector<std::unique_ptr<HttpControl>> controls;
        int next = 0, done = 0;
        auto startNext = [&](HttpControl& control) {
            if (next >= urls.size())
                return;
            control.SetURL(urls[next++]);
            control.Get();
        };
        for (int i = 0; i < connections; ++i) {
            controls.push_back(std::make_unique<HttpControl>(i + 1));
            HttpControl* control = controls.back().get();
            QObject::connect(control, &HttpControl::StateChanged, [&, control] {
                if (control->State() != HttpControl::Idle)
                    return;
                ++done;
                if (done >= urls.size())
                    m_waiting.quit();
                startNext(*control);
            });
        }
        QElapsedTimer clock;
        const double cpuAtStart = threadCpuSeconds();
        clock.start();
        for (auto& control : controls)
            startNext(*control);
        bool allDone = false;
        waitUntilDone(allDone, [&] { return done >= urls.size(); });
        transportMainThreadCpuSeconds = threadCpuSeconds() - cpuAtStart;
        return clock.nsecsElapsed() / 1e9;
    }

    double transportMainThreadCpuSeconds = 0; // of the last transportSeconds run

private:
    // Read on the server's own thread.
    int serverRequests() {
        int count = 0;
        QMetaObject::invokeMethod(
            &m_serverContext, [&] { count = m_server->requestCount(); }, Qt::BlockingQueuedConnection);
        return count;
    }

    // Waits in the event loop for the end, without a polling timer: the event loop's own time is
    // one of the figures.
    void waitUntilDone(bool& done, const std::function<bool()>& check = {}) {
        if (check)
            done = check();
        if (done)
            return;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &m_waiting, &QEventLoop::quit);
        limit.start(300000);
        m_waiting.exec();
    }

    QEventLoop m_waiting;
    QTemporaryDir m_dir;
    QThread m_serverThread;
    QObject m_serverContext;
    TestHttpServer* m_server = nullptr;
};

Bench* g_bench = nullptr;

void BM_LookupThroughput(benchmark::State& state) {
    const int connections = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const double curl = g_bench->curlSeconds(connections);
        const double transport = g_bench->transportSeconds(connections);
        state.counters["transport_only_s"] = transport;
        state.counters["transport_main_cpu_s"] = g_bench->transportMainThreadCpuSeconds;
        const Bench::Run run = g_bench->lookup(connections);
        state.SetIterationTime(run.seconds);
        state.counters["ours_s"] = run.seconds;
        state.counters["ours_main_cpu_s"] = run.mainThreadCpuSeconds;
        state.counters["main_cpu_us_per_item"] = run.mainThreadCpuSeconds * 1e6 / (kEngines * kKeywords);
        state.counters["process_cpu_us_per_item"] = run.processCpuSeconds * 1e6 / (kEngines * kKeywords);
        state.counters["main_sys_us_per_item"] = run.mainThreadSysSeconds * 1e6 / (kEngines * kKeywords);
        state.counters["transport_vs_curl"] = transport / curl;
        state.counters["curl_s"] = curl;
        state.counters["ratio_vs_curl"] = run.seconds / curl;
        state.counters["worst_timer_delay_ms"] = run.worstTimerDelayMs;
        state.counters["completed_items"] = run.completedItems;
        state.counters["rankings"] = run.rankings;
        state.counters["requests"] = run.requests;
        state.counters["save_s"] = run.saveSeconds;
        state.counters["file_wait_s"] = run.fileWaitSeconds;
        // The machine is shared: the load while this run went, to read its figures by.
        double load[1] = {0};
        if (getloadavg(load, 1) == 1)
            state.counters["load_1min"] = load[0];
    }
}
BENCHMARK(BM_LookupThroughput)
    ->Arg(5)
    ->Arg(10)
    ->Arg(20)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Bench bench;
    g_bench = &bench;
    // One lookup first, not measured: the first run in a process also pays for the heap and the
    // caches filling up.
    bench.lookup(5);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
