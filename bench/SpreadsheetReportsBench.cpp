// The keyword summary of a 25,000-ranking day (500 keywords x 10 engines x 5 sites) as a text file
// and as an .xlsx workbook, against the same report written straight with libxlsxwriter in the same
// run (same records and rows, no sheet model, no wrapper).
#include "RankingBench.h"
#include "platform/documents/XlsxWorkbook.h"
#include "platform/storage/Paths.h"
#include "projects/clsProject.h"
#include "reports/ExcelReports.h"
#include "reports/SummaryRows.h"
#include "reports/TextReports.h"

#include <QFile>
#include <xlsxwriter.h>

using namespace rankingbench;

namespace {

constexpr int kReportSites = 5;
const vb::Date kReportDay = kFirstDay + 7;

// Five sites on three pages each: a report day of 25,000 rankings.
RankingCollectionPtr makeReportDay(vb::Date day) {
    return makeDay(day, kKeywords, kReportSites, 3);
}

struct Setup {
    QTemporaryDir dir;
    QString folder = dir.path() + QStringLiteral("/project");
    std::shared_ptr<clsVista> vista = std::make_shared<clsVista>();
    ProjectPtr project = std::make_shared<clsProject>();
    XlsxWorkbook written; // the keyword summary as the builder saved it

    Setup() {
        QDir().mkpath(dir.path() + QStringLiteral("/program"));
        paths::setProgramFolder(dir.path() + QStringLiteral("/program"));
        createDatabase(folder);
        QDir().mkpath(folder + QStringLiteral("/reports"));
        vista->InitializeDB(folder);
        setToday(kReportDay);
        bool created = false;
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
        auto c = context();
        reports::BuildExcelReport(reports::ReportKind::Keyword, c, &written);
    }

    reports::ReportContext context() {
        reports::ReportContext c;
        c.project = project;
        c.vista = vista;
        c.reportFolder = folder + QStringLiteral("/reports/");
        c.reportDate = kReportDay;
        c.interactive = false;
        return c;
    }
};

Setup& setup() {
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
    const std::string path = (s.folder + QStringLiteral("/reports/plain.xlsx")).toStdString();
    const clsProject& project = *s.project;
    const int columns = project.URLs()->Count() + 2;
    for (auto _ : state) {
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
        const auto text = [&](int row, int column, const QString& value, lxw_format* format = nullptr) {
            worksheet_write_string(sheet, row, column, value.toUtf8().constData(), format);
        };
        worksheet_merge_range(sheet, 0, 0, 0, columns - 1, "Keyword Summary Report", title);
        worksheet_merge_range(sheet, 1, 0, 1, columns - 1, "Created by: ", nullptr);
        text(3, 0, QStringLiteral("Date:"));
        worksheet_merge_range(sheet, 3, 1, 3, columns - 1, vb::LongDate(kReportDay).toUtf8().constData(),
                              nullptr);
        text(4, 0, QStringLiteral("Project Name:"));
        worksheet_merge_range(sheet, 4, 1, 4, columns - 1, "Benchmark", nullptr);
        text(5, 0, QStringLiteral("Web Site URLs:"));
        int row = 5;
        for (int i = 1; i <= project.URLs()->Count(); ++i, ++row)
            worksheet_merge_range(
                sheet, row, 1, row, columns - 1,
                (QStringLiteral("URL%1 -- ").arg(i) + project.URLs()->Item(i)->URL()).toUtf8().constData(),
                nullptr);
        row += 1;
        text(row, 0, QStringLiteral("Engine"), header);
        text(row, 1, QStringLiteral("Count"), header);
        for (int i = 1; i <= project.URLs()->Count(); ++i)
            text(row, i + 1, QStringLiteral("URL%1").arg(i), header);
        auto records = s.vista->GetAllRecords(kReportDay, QStringLiteral("Keyword"), QStringLiteral("Engine"),
                                              QStringLiteral("URL"));
        reports::SummaryRows rows(project);
        records->moveFirst();
        while (!records->eof()) {
            const QString keyword = records->fieldText(QStringLiteral("Keyword")).trimmed();
            const auto cells = rows.SectionCells(reports::SummaryRows::Grouping::Keyword, keyword, *records);
            ++row;
            worksheet_merge_range(sheet, row, 0, row, columns - 1, keyword.toUtf8().constData(), group);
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
        row += 2;
        worksheet_merge_range(sheet, row, 0, row, columns - 1, "This report was generated by ", left);
        worksheet_merge_range(sheet, row + 1, 0, row + 1, columns - 1, "Email: ", nullptr);
        worksheet_merge_range(sheet, row + 2, 0, row + 2, columns - 1, "()", nullptr);
        for (int column = 0; column < columns; ++column)
            worksheet_set_column(sheet, column, column, 20, nullptr);
        if (workbook_close(workbook) != LXW_NO_ERROR)
            state.SkipWithError("workbook not written");
    }
}
BENCHMARK(BM_SameReportStraightLibxlsxwriter)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double text = reporter.seconds("BM_KeywordSummaryText");
    const double xlsx = reporter.seconds("BM_KeywordSummaryXlsx");
    const double plain = reporter.seconds("BM_SameReportStraightLibxlsxwriter");
    std::printf("keyword summary of 25,000 rankings: text %.3f s, xlsx %.3f s; the same report straight with "
                "libxlsxwriter %.3f s, ratio xlsx builder/straight = %.2f (%zu cells)\n",
                text, xlsx, plain, plain > 0 ? xlsx / plain : 0.0, setup().written.SheetAt(0).cells.size());
    benchmark::Shutdown();
    return 0;
}
