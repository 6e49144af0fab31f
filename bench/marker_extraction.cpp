// Cost of cutting a stored result page into its results (entries, titles, URLs, result count) by
// an engine's text markers, against parsing the same page into a DOM with libxml2's HTML parser.

#include "lookup/MarkerScan.h"
#include "lookup/clsConnect.h"

#include <QFile>
#include <QString>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <libxml/HTMLparser.h>
#include <map>
#include <string>
#include <vector>

namespace {

// One page under test; the fields are read by index and label only, and the last two are filled
// once by pages().
struct Page {
    const char* label;
    const char* file;
    // ResultStartString, ResultEndString, Sectionstart, SectionEnd, beginURL, endURL, beginTitle,
    // endTitle, beginMatches, endMatches
    std::vector<QString> markers;
    // Raw file contents, read by LibXml2Dom and decoded again on each MarkersFromBytes iteration.
    QByteArray bytes;
    // The bytes decoded once as UTF-8, so Markers times only the marker scan.
    QString text;
};

// Loads every fixture on the first call only, through the static initialiser, and returns the same
// vector afterwards. The Page addresses that main hands to the benchmarks therefore stay valid for
// the whole run. A fixture that cannot be opened ends the process with status 1 before any
// benchmark runs.
std::vector<Page>& pages() {
    static std::vector<Page> all = [] {
        std::vector<Page> list{
            {"google-desktop-272KB",
             "serposcope-google-desktop.html",
             {"id=\"ires\">", "<div id=\"foot\"", "<div class=\"rc\"", "</h3>", "href=\"", "\"",
              "<h3 class=\"r\">", "</h3>", "id=\"resultStats\">", "results"},
             {},
             {}},
            {"google-153KB",
             "openserp-google-results.html",
             {"id=\"rso\"", "id=\"botstuff\"", "<div class=\"yuRUbf\"", "</h3>", "href=\"", "\"", "<h3",
              "</h3>", "id=\"result-stats\">", "<nobr>"},
             {},
             {}},
            {"bing-144KB",
             "openserp-bing-results.html",
             {"<ol id=\"b_results\"", "<li class=\"b_pag", "<li class=\"b_algo\"", "</h2>", "href=\"", "\"",
              "<h2", "</h2>", "<title>", "</title>"},
             {},
             {}},
            {"duckduckgo-90KB",
             "openserp-duckduckgo-results.html",
             {"<ol class=\"react-results--main\"", "related-searches__title", "<h2", "</h2>", "href=\"", "\"",
              "<span", "</span>", "<title>", "</title>"},
             {},
             {}},
        };
        for (Page& page : list) {
            QFile file(QStringLiteral(VT_SOURCE_DIR "/tests/fixtures/serp/") + QLatin1String(page.file));
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "missing fixture %s\n", page.file);
                std::exit(1);
            }
            page.bytes = file.readAll();
            page.text = QString::fromUtf8(page.bytes);
        }
        return list;
    }();
    return all;
}

// The result-page parser's work: the result area, then each entry's URL and title, and the count.
int cutResults(clsConnect& connect, QString page, const std::vector<QString>& m) {
    // Markers are used by position: 0–1 bound the result area, 2–3 an entry, 4–5 its URL, 6–7 its
    // title, 8–9 the result count.
    int entries = 0;
    // The count is taken from the whole page, not from the result area.
    const QString count = connect.GetMatchesCounts(page, m[8], m[9]);
    QString area = connect.FindSection(page, m[0], m[1]);
    // The condition is checked again on each pass, so the loop stops once the area is empty or
    // lacks either entry marker.
    while (!area.isEmpty() && MarkerScan::find(area, m[2]) >= 0 && MarkerScan::find(area, m[3]) >= 0) {
        const QString entry = connect.FindSection(area, m[2], m[3]);
        const QString url = connect.DecodedHTMLString(connect.GetRankingElement(entry, m[4], m[5]));
        const QString title = connect.GetRankingElement(entry, m[6], m[7]);
        // DoNotOptimize keeps the URL and title work from being discarded as unused.
        benchmark::DoNotOptimize(url.size() + title.size());
        ++entries;
    }
    benchmark::DoNotOptimize(count.size());
    return entries;
}

void Markers(benchmark::State& state, Page* page) {
    clsConnect connect;
    int entries = 0;
    for (auto _ : state)
        entries = cutResults(connect, page->text, page->markers);
    // Only the last iteration's count is reported, so a zero shows at once that a page's markers
    // matched nothing.
    state.counters["entries"] = entries;
}

// The same, starting from the stored bytes (the UTF-8 decoding included).
void MarkersFromBytes(benchmark::State& state, Page* page) {
    clsConnect connect;
    for (auto _ : state)
        benchmark::DoNotOptimize(cutResults(connect, QString::fromUtf8(page->bytes), page->markers));
}

// The flags let the parser recover from broken markup, silence its errors and warnings, and forbid
// network access. Each document is freed inside the loop, so both the parse and the free are timed
// and memory stays flat.
void LibXml2Dom(benchmark::State& state, Page* page) {
    for (auto _ : state) {
        htmlDocPtr document =
            htmlReadMemory(page->bytes.constData(), static_cast<int>(page->bytes.size()), nullptr, "UTF-8",
                           HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
        benchmark::DoNotOptimize(document);
        xmlFreeDoc(document);
    }
}

// Keeps each benchmark's time per iteration in nanoseconds for the ratio table that main prints
// after the run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> nanoseconds;

    void ReportRuns(const std::vector<Run>& runs) override {
        // Only iteration runs are kept; aggregate rows from repetitions are skipped. The adjusted
        // time is in the run's unit, so 250 µs gives 250 × 1e9 / 1e6 = 250000 ns.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                nanoseconds[run.benchmark_name()] =
                    run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    // Three benchmarks per page, all registered before Initialize so that a command-line filter
    // can pick among them.
    for (Page& page : pages()) {
        benchmark::RegisterBenchmark((std::string("Markers/") + page.label).c_str(), Markers, &page)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("MarkersFromBytes/") + page.label).c_str(),
                                     MarkersFromBytes, &page)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("LibXml2Dom/") + page.label).c_str(), LibXml2Dom, &page)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    xmlInitParser();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // Example: a 2000 µs DOM parse against 80 µs of markers prints ratio 0.040 (1/25), which meets
    // the 1/20 target.
    std::printf("\nMarker extraction against a libxml2 DOM parse of the same page (target: at most 1/20):\n");
    for (const Page& page : pages()) {
        // operator[] yields 0 for a benchmark that a filter left out, so the next check skips that
        // page.
        const double dom = reporter.nanoseconds[std::string("LibXml2Dom/") + page.label];
        const double ours = reporter.nanoseconds[std::string("Markers/") + page.label];
        const double fromBytes = reporter.nanoseconds[std::string("MarkersFromBytes/") + page.label];
        if (dom <= 0 || ours <= 0 || fromBytes <= 0)
            continue;
        std::printf(
            "  %-22s markers %8.1f us, with decoding %8.1f us, libxml2 %8.1f us: ratio %.3f (1/%.0f), "
            "with decoding %.3f (1/%.0f)\n",
            page.label, ours / 1000, fromBytes / 1000, dom / 1000, ours / dom, dom / ours, fromBytes / dom,
            dom / fromBytes);
    }
    xmlCleanupParser();
    benchmark::Shutdown();
    return 0;
}
