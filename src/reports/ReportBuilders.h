#pragma once

#include "reports/ReportContext.h"

namespace reports {

using ReportBuilderSink = std::function<void(ReportKind, ReportFormat, ReportBuilder)>;

// Hands every builder of the program to `add`: the HTML, text, spreadsheet and chart builders
// register here. Run once, on the first use of the builder table.
void InstallReportBuilders(const ReportBuilderSink& add);

} // namespace reports
