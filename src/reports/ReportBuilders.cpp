/*
 * Fills the builder table in one pass: each call hands `add` a kind, a format and the function
 * that writes that report. Detail, Graph and Score appear only with HTML, so BuildReport finds no
 * builder for them as text or spreadsheet and returns a failed outcome.
 */
#include "reports/ReportBuilders.h"

#include "reports/ChartReports.h"
#include "reports/DateCompareReports.h"
#include "reports/DetailsReport.h"
#include "reports/ExcelReports.h"
#include "reports/HtmlSummaryReports.h"
#include "reports/TextReports.h"

namespace reports {

void InstallReportBuilders(const ReportBuilderSink& add) {
    add(ReportKind::URL, ReportFormat::HTML, CreateURLGroupHTML);
    add(ReportKind::Keyword, ReportFormat::HTML, CreateKWGroupHTML);
    add(ReportKind::Engine, ReportFormat::HTML, CreateEngineGroupHTML);
    add(ReportKind::KWGrpDTCmp, ReportFormat::HTML, CreateKWGrpDTCmpHTML);
    add(ReportKind::EngGrpDTCmp, ReportFormat::HTML, CreateEngGrpDTCmpHTML);
    add(ReportKind::Detail, ReportFormat::HTML, CreateDetailsHTML);
    add(ReportKind::Graph, ReportFormat::HTML, CreateHistoryReport);
    add(ReportKind::Score, ReportFormat::HTML, CreateScoreReport);
    // The text and spreadsheet builders follow, for the five grouped and date-compare kinds only.
    add(ReportKind::URL, ReportFormat::Text, CreateURLGroupText);
    add(ReportKind::Keyword, ReportFormat::Text, CreateKWGroupText);
    add(ReportKind::Engine, ReportFormat::Text, CreateEngineGroupText);
    add(ReportKind::KWGrpDTCmp, ReportFormat::Text, CreateKWGrpDTCmpText);
    add(ReportKind::EngGrpDTCmp, ReportFormat::Text, CreateEngGrpDTCmpText);
    add(ReportKind::URL, ReportFormat::Excel, CreateURLGroupExcel);
    add(ReportKind::Keyword, ReportFormat::Excel, CreateKWGroupExcel);
    add(ReportKind::Engine, ReportFormat::Excel, CreateEngineGroupExcel);
    add(ReportKind::KWGrpDTCmp, ReportFormat::Excel, CreateKWGrpDTCmpExcel);
    add(ReportKind::EngGrpDTCmp, ReportFormat::Excel, CreateEngGrpDTCmpExcel);
}

} // namespace reports
