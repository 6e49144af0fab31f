#pragma once

#include "platform/vb/VbDate.h"
#include "projects/clsRanking.h"

#include <QString>
#include <QStringList>
#include <cstdint>

class GridTable;
class clsProject;
class clsVista;

// The ranking grid of the main window's Ranking tab as logic over a GridTable: the views and their
// row sets, the filter, the cells and colours of a report date beside a compare date, the grouping
// into outline nodes, and finding the row of the current engine, keyword and URL. The window holds
// the controls and calls these.
namespace RankingGridFill {

enum ViewType : int { ViewByEngine = 0, ViewByKeyword = 1, ViewByURL = 2 };

enum Column : int {
    ColFree1 = 0,
    ColFree2 = 1,
    ColPos = 2,
    ColComparePos = 3,
    ColPosChange = 4,
    ColPage = 5,
    ColComparePage = 6,
    ColPageChange = 7,
    ColCount = 8,
    ColCompareCount = 9,
    ColCountChange = 10,
    ColumnCount = 11,
};

// Colours of the grid (Windows colour values).
uint32_t Red();
uint32_t Green();
uint32_t DarkGreen();
uint32_t Black();
uint32_t Blue();
uint32_t GroupBackOdd();
uint32_t GroupBackEven();

// Texts of the tab's lists, in list order.
QStringList ViewItems();
QStringList FilterItems();
QStringList GroupItems(int view); // the captions of the view's two free columns
QString ViewTitlePrefix(int view);
// The prefix and the first 40 characters of the fixed value.
QString ViewTitle(int view, const QString& fixedValue);

// What a fill reads besides the row set: the open project (may be null), the view, the filter's
// list index (-1: none) and the short-date texts the results are keyed by ("" when none).
struct Inputs {
    const clsProject* project = nullptr;
    int view = ViewByEngine;
    int filter = 0;
    QString reportDate;
    QString compareDate;
    QString groupBy;
};

// Sets up the grid once: eleven columns, the caption row, centred value columns, row selection.
void SetupReportGrid(GridTable& grid);

// The row set of a view: one ranking per combination of the two free dimensions, keyed like the
// database rows. Empty without a project.
RankingCollectionPtr InitializeReportCol(const clsProject* project, int view, const QString& fixedValue);

// Reads one date's rankings of the view into the row set (nothing when the set is empty).
void UpdateReport(clsVista* vista, const RankingCollectionPtr& rankings, int view, const QString& fixedValue,
                  vb::Date date);

// The cell text with "," removed read as a number from its start, to the nearest 32-bit integer.
int32_t TextToLong(const QString& text);

bool FilterRanking(const Inputs& inputs, const clsRanking& ranking);
// Writes the value columns of the grid's last row for the ranking.
void FillRankResultData(GridTable& grid, const Inputs& inputs, const clsRanking& ranking);
// Refills the grid from the row set through the filter and groups it (updates suspended).
// False when the grouping did not finish (then the selection is not to be synchronised).
bool PopulateReport(GridTable& grid, const Inputs& inputs, const RankingCollection* rankings);
// Groups the grid's current rows by inputs.groupBy. False when it did not finish.
bool GroupReport(GridTable& grid, const Inputs& inputs);
int FindColumnByKey(const GridTable& grid, const QString& key);
void CopyToGroupRow(GridTable& grid, int row, int position);

// The row to select for the current engine, keyword and URL (collapsing the groups that do not
// match and expanding the one found); it becomes the current cell (column 1), the caption of
// column 1 names the grouping and the value, and the top row leaves ten rows above it.
// Returns the row, or -1 when the grid has no rows below the caption row.
int SelectReportGridRow(GridTable& grid, int view, const QString& groupBy, const QString& engine,
                        const QString& keyword, const QString& url);

// The group value and the row value of a grid row (group row: its caption and ""; ranking row:
// its group's caption and its own column 1; both "" without a group row).
struct RowValues {
    QString group;
    QString row;
};
RowValues GroupAndRowValue(const GridTable& grid, int row);

} // namespace RankingGridFill
