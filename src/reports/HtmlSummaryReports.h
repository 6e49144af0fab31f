#pragma once

#include "reports/ReportContext.h"

// The HTML summaries of one lookup day, grouped by engine, keyword or URL: "EngGrp", "KWGrp" or
// "URLGrp" + day serial + ".html" in the report folder. The report date is the context's (its
// newest lookup date when 0). Ok only when the page was written whole.
namespace reports {

ReportOutcome CreateEngineGroupHTML(ReportContext& context);
ReportOutcome CreateKWGroupHTML(ReportContext& context);
ReportOutcome CreateURLGroupHTML(ReportContext& context);

} // namespace reports
