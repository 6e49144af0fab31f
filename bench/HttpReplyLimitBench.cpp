// The event loop while a reply larger than a control takes comes in and is refused: the worst gap
// between two turns of a 5 ms timer for a reply streamed without a length, one packed small on the
// wire and one announced by its length, against the same control taking a reply of the limit's
// size whole. The servers run on a thread of their own, so the gaps are the control's share only.
#include "platform/net/HttpControl.h"
#include "support/TestHttpServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr qint64 kLimit = HttpControl::DefaultReplyLimit;
constexpr qint64 kStreamed = 64 << 20;

class Servers {
public:
    Servers() {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
                m_http = std::make_unique<TestHttpServer>();
                m_http->route("/announced", TestHttpServer::Response::ok(QByteArray(kLimit + 1, 'x')));
                m_http->listen();
                m_streamed = std::make_unique<TestStreamingServer>(kStreamed, false);
                m_packed = std::make_unique<TestStreamingServer>(kStreamed, true);
                urls = {m_streamed->url(), m_packed->url(), m_http->url(QStringLiteral("/announced"))};
            },
            Qt::BlockingQueuedConnection);
    }
    ~Servers() {
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
                m_http.reset();
                m_streamed.reset();
                m_packed.reset();
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    QStringList urls; // streamed, packed, announced

private:
    QThread m_thread;
    QObject m_context;
    std::unique_ptr<TestHttpServer> m_http;
    std::unique_ptr<TestStreamingServer> m_streamed, m_packed;
};

Servers* g_servers = nullptr;

// The worst gap between two turns of a 5 ms timer while one GET of `url` runs, in milliseconds.
double worstGapMs(const QString& url, qint64 replyLimit) {
    HttpControl control;
    control.SetReplyLimit(replyLimit);
    control.SetURL(url);
    QEventLoop loop;
    QObject::connect(&control, &HttpControl::StateChanged, &loop, [&] {
        if (control.State() == HttpControl::Idle)
            loop.quit();
    });
    QElapsedTimer sinceTick;
    double worstMs = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        worstMs = std::max(worstMs, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    sinceTick.start();
    tick.start(5);
    control.Get();
    loop.exec();
    return std::max(worstMs, sinceTick.nsecsElapsed() / 1e6);
}

void BM_OverLongReply(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    static const char* const kNames[] = {"streamed without a length", "packed", "announced by its length"};
    state.SetLabel(kNames[kind]);
    for (auto _ : state) {
        const double whole = worstGapMs(g_servers->urls.at(2), 2 * kLimit);
        const double refused = worstGapMs(g_servers->urls.at(kind), kLimit);
        state.counters["worst_gap_ms"] = refused;
        state.counters["whole_reply_worst_gap_ms"] = whole;
        state.counters["ratio_vs_whole_reply"] = refused / std::max(whole, 1.0);
    }
}
BENCHMARK(BM_OverLongReply)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Servers servers;
    g_servers = &servers;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
