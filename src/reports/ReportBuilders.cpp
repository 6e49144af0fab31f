#include "reports/ReportBuilders.h"

#include "reports/HtmlSummaryReports.h"

namespace reports {

void InstallReportBuilders(const ReportBuilderSink& add) {
    add(ReportKind::URL, ReportFormat::HTML, CreateURLGroupHTML);
    add(ReportKind::Keyword, ReportFormat::HTML, CreateKWGroupHTML);
    add(ReportKind::Engine, ReportFormat::HTML, CreateEngineGroupHTML);
}

} // namespace reports
