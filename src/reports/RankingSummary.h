#pragma once

#include "core/clsReporter.h"
#include "platform/vb/VbDate.h"

#include <QString>

class GridTable;
class clsProject;

// The ranking summary: what the main window's ranking grid shows, as a one-page HTML report
// "RankingSummary" + report day [+ "-" + compare day] + ".html" in the project's report folder.
namespace reports {

struct RankingSummaryInputs {
    clsProject* project = nullptr;
    vb::Date reportDate = 0;
    vb::Date compareDate = 0; // 0 (or any day in 1899): no compare date
    QString engine;           // the engine chosen in the main window
    const GridTable* grid = nullptr;
    const clsReporter* reporter = nullptr;
};

// The output file of the inputs' project and dates.
QString RankingSummaryPath(clsProject& project, vb::Date reportDate, vb::Date compareDate);

// The table rows copied from the grid: every row below the caption row whose first column is not
// empty, classes "RowAlt1" and "RowAlt2" in turn. The position and page cells are found by their
// column keys; the first cell is column 0, the last column 1. Every cell is HTML-escaped.
QString GetEngGrpDTCmpRows(const GridTable& grid);

// The footer of the ranking summary (the report frame's, from the given reporter).
QString GetRankingSummaryFooter(const clsReporter* reporter);

// Writes the page from the template text. Gives the written file; throws vb::VbError when the file
// cannot be written (no file is left half written).
QString WriteRankingSummary(const QString& templateText, const RankingSummaryInputs& inputs);

} // namespace reports
