// Each .xlsx report of a 25,000-ranking day (500 keywords x 10 engines x 5 sites; the comparisons
// against a second such day), reading the day included, against the same cells written straight with
// libxlsxwriter in the same run: the same rankings read and turned into the same rows, then the
// builder's cells and merges written in row order with formats made up front (no sheet model, no
// wrapper, no width fitting). The keyword summary also as a text file, and against a hand-written
// straight version.
#include "RankingBench.h"
#include "platform/documents/XlsxWorkbook.h"
#include "platform/storage/Paths.h"
#include "projects/clsProject.h"
#include "reports/DateCompareReports.h"
#include "reports/ExcelReports.h"
#include "reports/SummaryRows.h"
#include "reports/TextReports.h"

#include <QFile>
#include <xlsxwriter.h>

using namespace rankingbench;

namespace {

// Five sites with the shared keyword and engine sets make 25,000 rows per day.
constexpr int kReportSites = 5;
// The report day is a week after the first generated day; the comparison day is the day before it.
const vb::Date kReportDay = kFirstDay + 7;

// Five sites on three pages each: a report day of 25,000 rankings.
RankingCollectionPtr makeReportDay(vb::Date day) {
    return makeDay(day, kKeywords, kReportSites, 3);
}

// The five measured kinds. Their order sets the registration order in main, and each kind's
// integer value becomes the suffix of its benchmark names.
constexpr reports::ReportKind kKinds[] = {reports::ReportKind::Keyword, reports::ReportKind::Engine,
                                          reports::ReportKind::URL, reports::ReportKind::KWGrpDTCmp,
                                          reports::ReportKind::EngGrpDTCmp};

// Built once and shared by all benchmarks. dir must stay declared first, because folder is built
// from its path during member initialisation.
struct Setup {
    QTemporaryDir dir;
    QString folder = dir.path() + QStringLiteral("/project");
    std::shared_ptr<clsVista> vista = std::make_shared<clsVista>();
    ProjectPtr project = std::make_shared<clsProject>();
    XlsxWorkbook written;                               // the keyword summary as the builder saved it
    std::map<reports::ReportKind, XlsxWorkbook> models; // each kind as the builder saved it

    Setup() {
        QDir().mkpath(dir.path() + QStringLiteral("/program"));
        paths::setProgramFolder(dir.path() + QStringLiteral("/program"));
        createDatabase(folder);
        QDir().mkpath(folder + QStringLiteral("/reports"));
        vista->InitializeDB(folder);
        setToday(kReportDay);
        bool created = false;
        // Each day is saved with the clock set to that day, the earlier comparison day first.
        // created is required by the call but never checked.
        setToday(kReportDay - 1);
        vista->SaveRankingData(makeReportDay(kReportDay - 1), created);
        setToday(kReportDay);
        vista->SaveRankingData(makeReportDay(kReportDay), created);
        project->setName(QStringLiteral("Benchmark"));
        project->setLinksNum(50);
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
        // Each build passes a workbook object to receive the builder's result. written supplies
        // the cell count printed in main, and models supplies, for each kind, the cells, merges
        // and widths that the straight writer copies.
        auto c = context();
        reports::BuildExcelReport(reports::ReportKind::Keyword, c, &written);
        for (const reports::ReportKind kind : kKinds) {
            auto k = context();
            reports::BuildExcelReport(kind, k, &models[kind]);
        }
    }

    reports::ReportContext context() {
        reports::ReportContext c;
        c.project = project;
        c.vista = vista;
        c.reportFolder = folder + QStringLiteral("/reports/");
        c.reportDate = kReportDay;
        c.compareDate = kReportDay - 1;
        // lookupDates lists both stored days, report day first.
        c.lookupDates = {kReportDay, kReportDay - 1};
        c.interactive = false;
        return c;
    }
};

Setup& setup() {
    // A function-local static, so the setup, including the five model builds, runs once and stays
    // outside every timed loop.
    static Setup instance;
    return instance;
}

void BM_KeywordSummaryText(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) {
        auto c = s.context();
        if (!reports::CreateKWGroupText(c).ok)
            state.SkipWithError("text not written");
    }
}
BENCHMARK(BM_KeywordSummaryText)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_KeywordSummaryXlsx(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) {
        auto c = s.context();
        if (!reports::CreateKWGroupExcel(c).ok)
            state.SkipWithError("workbook not written");
    }
}
BENCHMARK(BM_KeywordSummaryXlsx)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The same report done the plain way: the same records read and grouped into the same rows, the
// cells written straight with libxlsxwriter in row order (no sheet model, no wrapper), with the
// same merges and formats made up front.
void BM_SameReportStraightLibxlsxwriter(benchmark::State& state) {
    Setup& s = setup();
    // The same file path is rewritten on every iteration.
    const std::string path = (s.folder + QStringLiteral("/reports/plain.xlsx")).toStdString();
    const clsProject& project = *s.project;
    // One Engine column, one Count column and one column per site; five sites give 7 columns, so
    // the merges span columns 0 to 6.
    const int columns = project.URLs()->Count() + 2;
    for (auto _ : state) {
        // The formats are created inside each iteration because they belong to the workbook, and
        // workbook_close ends that workbook.
        lxw_workbook* workbook = workbook_new(path.c_str());
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Report Group by Keyword");
        lxw_format* title = workbook_add_format(workbook);
        format_set_pattern(title, LXW_PATTERN_SOLID);
        format_set_bg_color(title, 0x61C4F3);
        format_set_font_size(title, 14);
        format_set_bold(title);
        format_set_align(title, LXW_ALIGN_CENTER);
        lxw_format* header = workbook_add_format(workbook);
        format_set_pattern(header, LXW_PATTERN_SOLID);
        format_set_bg_color(header, 0x61C4F3);
        lxw_format* left = workbook_add_format(workbook);
        format_set_align(left, LXW_ALIGN_LEFT);
        lxw_format* group = workbook_add_format(workbook);
        format_set_align(group, LXW_ALIGN_LEFT);
        format_set_font_color(group, LXW_COLOR_RED);
        // The UTF-8 temporary lives until the end of the call expression, so the pointer passed in
        // is valid while worksheet_write_string runs.
        const auto text = [&](int row, int column, const QString& value, lxw_format* format = nullptr) {
            worksheet_write_string(sheet, row, column, value.toUtf8().constData(), format);
        };
        // libxlsxwriter rows and columns are 0-based: this merge covers row 0 across every column.
        worksheet_merge_range(sheet, 0, 0, 0, columns - 1, "Keyword Summary Report", title);
        worksheet_merge_range(sheet, 1, 0, 1, columns - 1, "Created by: ", nullptr);
        text(3, 0, QStringLiteral("Date:"));
        worksheet_merge_range(sheet, 3, 1, 3, columns - 1, vb::LongDate(kReportDay).toUtf8().constData(),
                              nullptr);
        text(4, 0, QStringLiteral("Project Name:"));
        worksheet_merge_range(sheet, 4, 1, 4, columns - 1, "Benchmark", nullptr);
        text(5, 0, QStringLiteral("Web Site URLs:"));
        // The first site sits on the label's own row. After the loop, row is 5 plus the site
        // count, 10 for five sites.
        int row = 5;
        for (int i = 1; i <= project.URLs()->Count(); ++i, ++row)
            worksheet_merge_range(
                sheet, row, 1, row, columns - 1,
                (QStringLiteral("URL%1 -- ").arg(i) + project.URLs()->Item(i)->URL()).toUtf8().constData(),
                nullptr);
        // Leaves one blank row before the column headers.
        row += 1;
        text(row, 0, QStringLiteral("Engine"), header);
        text(row, 1, QStringLiteral("Count"), header);
        for (int i = 1; i <= project.URLs()->Count(); ++i)
            text(row, i + 1, QStringLiteral("URL%1").arg(i), header);
        // The read is inside the timed loop, so this measure includes reading the day, just as the
        // builder's measure does.
        auto records = s.vista->GetAllRecords(kReportDay, QStringLiteral("Keyword"), QStringLiteral("Engine"),
                                              QStringLiteral("URL"));
        reports::SummaryRows rows(project);
        records->moveFirst();
        // The loop body never moves the cursor itself, so the loop ends only because SectionCells
        // moves records past each keyword's section.
        while (!records->eof()) {
            const QString keyword = records->fieldText(QStringLiteral("Keyword")).trimmed();
            const auto cells = rows.SectionCells(reports::SummaryRows::Grouping::Keyword, keyword, *records);
            ++row;
            worksheet_merge_range(sheet, row, 0, row, columns - 1, keyword.toUtf8().constData(), group);
            // In each cell list, item[0] is written as text, item[1] as a number, and every later
            // index i goes straight to column i. Empty cells are skipped; plain numerals are
            // written as numbers and anything else as text.
            for (const QStringList& item : cells) {
                ++row;
                text(row, 0, item[0], left);
                worksheet_write_number(sheet, row, 1, item[1].toDouble(), nullptr);
                for (int i = 2; i < item.size(); ++i) {
                    if (item[i].isEmpty())
                        continue;
                    if (XlsxWorkbook::IsPlainNumeral(item[i]))
                        worksheet_write_number(sheet, row, i, item[i].toDouble(), nullptr);
                    else
                        text(row, i, item[i]);
                }
            }
        }
        // Leaves one blank row after the last section before the footer rows.
        row += 2;
        worksheet_merge_range(sheet, row, 0, row, columns - 1, "This report was generated by ", left);
        worksheet_merge_range(sheet, row + 1, 0, row + 1, columns - 1, "Email: ", nullptr);
        worksheet_merge_range(sheet, row + 2, 0, row + 2, columns - 1, "()", nullptr);
        // Every column gets a fixed width of 20, with no width fitting.
        for (int column = 0; column < columns; ++column)
            worksheet_set_column(sheet, column, column, 20, nullptr);
        // workbook_close writes the file; any result other than LXW_NO_ERROR marks the run
        // skipped.
        if (workbook_close(workbook) != LXW_NO_ERROR)
            state.SkipWithError("workbook not written");
    }
}
BENCHMARK(BM_SameReportStraightLibxlsxwriter)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Reads what the builder of `kind` reads and turns it into the same rows, without writing them.
int readRows(reports::ReportKind kind, Setup& s) {
    using reports::ReportKind;
    using Grouping = reports::SummaryRows::Grouping;
    // Returns only a row count, so the caller can keep it alive with DoNotOptimize without any
    // file being written.
    int rows = 0;
    const clsProject& project = *s.project;
    if (kind == ReportKind::KWGrpDTCmp || kind == ReportKind::EngGrpDTCmp) {
        const bool byKeyword = kind == ReportKind::KWGrpDTCmp;
        const reports::CompareDays days{kReportDay, kReportDay - 1};
        const reports::DateCompareRows compare(project, days.report, days.compare);
        // Each comparison section is read separately. Every cell row passed to the callback is
        // counted, and DropRiseSigns changes only the callback's by-value copy.
        for (const QString& name : reports::CompareSectionNames(project, byKeyword))
            compare.ForEachCompareCells(reports::CompareSectionRankings(*s.vista, byKeyword, name, days),
                                        byKeyword, [&](QStringList cells) {
                                            reports::DropRiseSigns(cells);
                                            ++rows;
                                        });
        return rows;
    }
    const Grouping grouping = kind == ReportKind::Keyword  ? Grouping::Keyword
                              : kind == ReportKind::Engine ? Grouping::Engine
                                                           : Grouping::URL;
    // The first field names the section, the field whose trimmed text is passed to SectionCells.
    // The three names go to GetAllRecords in the same order that main's keyword summary uses for
    // the keyword kind.
    const QStringList order = kind == ReportKind::Keyword  ? QStringList{"Keyword", "Engine", "URL"}
                              : kind == ReportKind::Engine ? QStringList{"Engine", "Keyword", "URL"}
                                                           : QStringList{"URL", "Keyword", "Engine"};
    auto records = s.vista->GetAllRecords(kReportDay, order[0], order[1], order[2]);
    reports::SummaryRows summary(project);
    records->moveFirst();
    // Adds each section's cell-row count. As in the straight keyword report, the loop depends on
    // SectionCells moving records forward.
    while (!records->eof())
        rows += static_cast<int>(
            summary.SectionCells(grouping, records->fieldText(order[0]).trimmed(), *records).size());
    return rows;
}

// The cells, merges and widths of a saved model written straight with libxlsxwriter.
bool writeStraight(const XlsxWorkbook& model, const std::string& path, const std::vector<double>& widths) {
    lxw_workbook* workbook = workbook_new(path.c_str());
    // Only the model's first sheet is copied.
    const XlsxWorkbook::Sheet& sheet = model.SheetAt(0);
    lxw_worksheet* worksheet = workbook_add_worksheet(workbook, sheet.name.toUtf8().constData());
    std::map<int, lxw_format*> formats;
    // Each style index gets a libxlsxwriter format once per workbook, cached in formats. Index 0
    // maps to nullptr, the default format; formats[index] inserts a null entry on first use, which
    // is then filled.
    const auto formatOf = [&](int index) -> lxw_format* {
        if (index == 0)
            return nullptr;
        lxw_format*& format = formats[index];
        if (!format) {
            const XlsxWorkbook::CellStyle& style = model.Style(index);
            format = workbook_add_format(workbook);
            if (style.fill) {
                format_set_pattern(format, LXW_PATTERN_SOLID);
                format_set_bg_color(format, *style.fill);
            }
            // A font size of 11 is skipped because it is libxlsxwriter's default size.
            if (style.fontSize != 11)
                format_set_font_size(format, style.fontSize);
            if (style.bold)
                format_set_bold(format);
            if (style.fontColor)
                format_set_font_color(format, *style.fontColor);
            if (style.hAlign == XlsxWorkbook::HAlign::Left)
                format_set_align(format, LXW_ALIGN_LEFT);
            else if (style.hAlign == XlsxWorkbook::HAlign::Center)
                format_set_align(format, LXW_ALIGN_CENTER);
        }
        return format;
    };
    // A width of 0 or less leaves that column at the default width; the 0-based vector index is
    // also the libxlsxwriter column.
    for (size_t column = 0; column < widths.size(); ++column)
        if (widths[column] > 0)
            worksheet_set_column(worksheet, column, column, widths[column], nullptr);
    // The model's ranges are 1-based, so each bound is shifted down by one. A merge is written
    // with empty text and its corner cell's format; the corner's value comes from the cell loop
    // below.
    for (const XlsxWorkbook::Range& merge : sheet.merges) {
        const XlsxWorkbook::Cell* corner = sheet.cell(merge.firstRow, merge.firstColumn);
        worksheet_merge_range(worksheet, merge.firstRow - 1, merge.firstColumn - 1, merge.lastRow - 1,
                              merge.lastColumn - 1, "", formatOf(corner ? corner->style : 0));
    }
    for (const auto& [key, cell] : sheet.cells) {
        // A key holds the 1-based row in the bits above 16 and the 1-based column in the low 16
        // bits. For example, (3 << 16) | 2 gives 0-based row 2, column 1.
        const auto row = static_cast<lxw_row_t>((key >> 16) - 1);
        const auto column = static_cast<lxw_col_t>((key & 0xFFFF) - 1);
        // Number cells are written as numbers and non-empty text cells as strings. Every other
        // cell, including empty text, is written as a blank that keeps its format.
        if (cell.kind == XlsxWorkbook::Cell::Kind::Number)
            worksheet_write_number(worksheet, row, column, cell.number, formatOf(cell.style));
        else if (cell.kind == XlsxWorkbook::Cell::Kind::Text && !cell.text.isEmpty())
            worksheet_write_string(worksheet, row, column, cell.text.toUtf8().constData(),
                                   formatOf(cell.style));
        else
            worksheet_write_blank(worksheet, row, column, formatOf(cell.style));
    }
    return workbook_close(workbook) == LXW_NO_ERROR;
}

void BM_Xlsx(benchmark::State& state, reports::ReportKind kind) {
    Setup& s = setup();
    for (auto _ : state) {
        auto c = s.context();
        // A null workbook pointer keeps no model; only the ok flag is checked.
        if (!reports::BuildExcelReport(kind, c, nullptr).ok)
            state.SkipWithError("workbook not written");
    }
}

void BM_ReadAndWriteStraight(benchmark::State& state, reports::ReportKind kind) {
    Setup& s = setup();
    // at() on a kind missing from models would throw; Setup fills models for every entry of
    // kKinds.
    const XlsxWorkbook& model = s.models.at(kind);
    std::vector<double> widths;
    // The widths are read once from the model, outside the timed loop, for its 1-based used
    // columns.
    for (int column = 1; column <= model.SheetAt(0).usedColumns(); ++column)
        widths.push_back(model.ColumnWidth(model.SheetAt(0), column));
    const std::string path = (s.folder + QStringLiteral("/reports/straight.xlsx")).toStdString();
    for (auto _ : state) {
        // Reading and turning the records into rows is timed together with writing the model's
        // cells, matching what the builder's measure covers.
        benchmark::DoNotOptimize(readRows(kind, s));
        if (!writeStraight(model, path, widths))
            state.SkipWithError("workbook not written");
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Each kind's report right before its straight version: a load that changes during the run
    // touches both alike.
    using Measure = void (*)(benchmark::State&, reports::ReportKind);
    // Each kind's builder measure is registered right before its straight measure, under names
    // such as "BM_Xlsx/n", where n is the kind's integer value.
    const std::pair<std::string, Measure> measures[] = {
        {"BM_Xlsx/", &BM_Xlsx}, {"BM_ReadAndWriteStraight/", &BM_ReadAndWriteStraight}};
    for (const reports::ReportKind kind : kKinds)
        for (const auto& [name, measure] : measures)
            benchmark::RegisterBenchmark(
                (name + std::to_string(static_cast<int>(kind))).c_str(),
                [measure = measure, kind](benchmark::State& state) { measure(state, kind); })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(5)
                ->UseRealTime();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A seconds lookup here must use the exact names registered above or by the BENCHMARK macros.
    const double text = reporter.seconds("BM_KeywordSummaryText");
    const double xlsx = reporter.seconds("BM_KeywordSummaryXlsx");
    const double plain = reporter.seconds("BM_SameReportStraightLibxlsxwriter");
    std::printf("keyword summary of 25,000 rankings: text %.3f s, xlsx %.3f s; the same report straight with "
                "libxlsxwriter %.3f s, ratio xlsx builder/straight = %.2f (%zu cells)\n",
                text, xlsx, plain, plain > 0 ? xlsx / plain : 0.0, setup().written.SheetAt(0).cells.size());
    for (const reports::ReportKind kind : kKinds) {
        // The suffix must match the one built at registration, "/" plus the kind's integer value.
        const std::string arg = "/" + std::to_string(static_cast<int>(kind));
        const double ours = reporter.seconds("BM_Xlsx" + arg);
        const double straight = reporter.seconds("BM_ReadAndWriteStraight" + arg);
        const double oursCpu = reporter.cpuSeconds("BM_Xlsx" + arg);
        const double straightCpu = reporter.cpuSeconds("BM_ReadAndWriteStraight" + arg);
        // Both ratios divide builder time by straight time and print 0.0 when the straight time is
        // zero. For example, 0.9 s against 0.6 s prints 1.50, right at the goal.
        std::printf("%s .xlsx: %.3f s; the same cells straight with libxlsxwriter %.3f s; ratio = %.2f (goal "
                    "<= 1.5; CPU time ratio %.2f)\n",
                    reports::ReportKindTag(kind).toUtf8().constData(), ours, straight,
                    straight > 0 ? ours / straight : 0.0, straightCpu > 0 ? oursCpu / straightCpu : 0.0);
    }
    benchmark::Shutdown();
    return 0;
}
