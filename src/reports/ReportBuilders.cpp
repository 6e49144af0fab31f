#include "reports/ReportBuilders.h"

namespace reports {

void InstallReportBuilders(const ReportBuilderSink& add) {
    // One line per builder: add(ReportKind::URL, ReportFormat::HTML, CreateURLGroupHTML); ...
    (void)add;
}

} // namespace reports
