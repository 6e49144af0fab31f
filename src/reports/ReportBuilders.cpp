#include "reports/ReportBuilders.h"

#include "reports/DateCompareReports.h"
#include "reports/HtmlSummaryReports.h"

namespace reports {

void InstallReportBuilders(const ReportBuilderSink& add) {
    add(ReportKind::URL, ReportFormat::HTML, CreateURLGroupHTML);
    add(ReportKind::Keyword, ReportFormat::HTML, CreateKWGroupHTML);
    add(ReportKind::Engine, ReportFormat::HTML, CreateEngineGroupHTML);
    add(ReportKind::KWGrpDTCmp, ReportFormat::HTML, CreateKWGrpDTCmpHTML);
    add(ReportKind::EngGrpDTCmp, ReportFormat::HTML, CreateEngGrpDTCmpHTML);
}

} // namespace reports
