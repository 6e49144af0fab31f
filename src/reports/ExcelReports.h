#pragma once

#include "reports/ReportContext.h"

class XlsxWorkbook;

// The spreadsheet reports: the summaries of one lookup day grouped by keyword, engine or URL
// ("KWGrp", "EngGrp", "URLGrp" + day serial + ".xlsx") and the date comparisons by keyword and by
// engine ("KWDTCmp", "EngDTCmp" + report day + "-" + compare day + ".xlsx"), one worksheet each.
// Ok only when the workbook was written whole; a failed write leaves no file.
namespace reports {

ReportOutcome CreateKWGroupExcel(ReportContext& context);
ReportOutcome CreateEngineGroupExcel(ReportContext& context);
ReportOutcome CreateURLGroupExcel(ReportContext& context);
ReportOutcome CreateKWGrpDTCmpExcel(ReportContext& context);
ReportOutcome CreateEngGrpDTCmpExcel(ReportContext& context);

// The builder of the kind (URL, Keyword, Engine, KWGrpDTCmp, EngGrpDTCmp), leaving a copy of the
// workbook as it was saved in `written` when given. Other kinds build nothing.
ReportOutcome BuildExcelReport(ReportKind kind, ReportContext& context, XlsxWorkbook* written);

} // namespace reports
