// The result writer catching up with a backlog, as after a stall of the disk: the pages of many
// items (two each, the items' first pages before their second ones) wait while both writer
// threads are held up, then are written. Time per page from the release until every page is
// written: a writer whose cost per page grows with the backlog shows here.
#include "lookup/ResultFiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace resultFiles;

PageWrite itemPage(const QString& results, const QString& reports, const QString& name, bool first) {
    PageWrite write;
    write.resultsFolder = results;
    write.reportsFolder = reports;
    write.listPath = results + QLatin1Char('/') + name + QStringLiteral(".dat");
    write.summaryPath = reports + QLatin1Char('/') + name + QStringLiteral("45000.html");
    write.firstPage = first;
    write.list = QStringLiteral("http://example.com/#|#A title#|#1\r\n");
    write.summary = QStringLiteral("<li>A title</li>\r\n");
    return write;
}

void BM_ResultWriterBacklog(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString results = dir.path() + QStringLiteral("/work/Results/E");
        const QString reports = dir.path() + QStringLiteral("/p/reports/E");
        makeFolder(results);
        makeFolder(reports);
        startBackgroundWriter();
        // Each thread is held up by a page whose list is a pipe: reading the list's earlier lines
        // waits for a writer at the pipe's far end. The pages of an item go to the thread its list
        // name hashes to.
        QStringList pipes;
        std::set<size_t> threads;
        for (int n = 0; threads.size() < 2 && n < 64; ++n) {
            const QString name = QStringLiteral("held%1").arg(n);
            const PageWrite held = itemPage(results, reports, name, false);
            if (!threads.insert(qHash(held.listPath) % 2).second)
                continue;
            ::mkfifo(QFile::encodeName(held.listPath).constData(), 0600);
            pipes << held.listPath;
            submit(held);
        }
        const int items = pages / 2;
        for (int page = 0; page < pages; ++page)
            submit(itemPage(results, reports, QStringLiteral("keyword%1").arg(page % items), page < items));

        QElapsedTimer elapsed;
        elapsed.start();
        for (const QString& pipe : pipes) {
            const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY);
            if (fd >= 0)
                ::close(fd);
        }
        bool written = false;
        QObject context;
        QEventLoop loop;
        whenWritten(&context, [&] {
            written = true;
            loop.quit();
        });
        if (!written)
            loop.exec();
        const double seconds = elapsed.nsecsElapsed() / 1e9;
        stopBackgroundWriter();
        state.SetIterationTime(seconds);
        state.counters["us_per_page"] = seconds * 1e6 / pages;
    }
}
BENCHMARK(BM_ResultWriterBacklog)
    ->Arg(2000)
    ->Arg(20000)
    ->Arg(60000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
