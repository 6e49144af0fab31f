#pragma once

#include "reports/ReportContext.h"

#include <QString>
#include <QStringList>

// The fixed-width plain-text reports: the summaries of one lookup day grouped by engine, keyword or
// URL ("EngGrp", "KWGrp", "URLGrp" + day serial + ".txt") and the date comparisons by keyword and by
// engine ("KWDTCmp", "EngDTCmp" + report day + "-" + compare day + ".txt"). UTF-8, CRLF lines;
// every cell takes exactly its column's width. Ok only when the file was written whole.
namespace reports {

ReportOutcome CreateEngineGroupText(ReportContext& context);
ReportOutcome CreateKWGroupText(ReportContext& context);
ReportOutcome CreateURLGroupText(ReportContext& context);
ReportOutcome CreateKWGrpDTCmpText(ReportContext& context);
ReportOutcome CreateEngGrpDTCmpText(ReportContext& context);

// A comparison line: first and last cell as wide as their columns (50/40 by keyword, 40/50 by
// engine), the six position and page cells 20 each; positive changes without a sign.
QString CompareLineText(const QStringList& cells, bool byKeyword);

} // namespace reports
