#pragma once

#include "platform/vb/VbDate.h"
#include "projects/clsRanking.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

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
    // Set when the work is no longer wanted: fill and grouping stop early (returning false).
    const std::atomic<bool>* cancelled = nullptr;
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

// Fills and groups the grid apart from the grid on show: the rows are built on a copy of the grid,
// on a worker thread when there are many, and then take the grid's place in one change. Until then
// the grid shows what it showed before; a newer request supersedes an older one, and a grid that
// was refilled in between (emptied for another project) keeps its new contents. A move of the
// current cell made in between stays.
class ReportGridFiller : public QObject {
    Q_OBJECT
public:
    // Runs on the window's thread once for every request: when its rows are on show, or when it was
    // dropped (superseded, stopped, or the grid refilled meanwhile), so that the window can bring
    // its lists in step with what is shown. `grouped`: the grid on show holds a finished grouping
    // (as PopulateReport says).
    using Finished = std::function<void(bool grouped)>;

    explicit ReportGridFiller(GridTable& grid, QObject* parent = nullptr);
    ~ReportGridFiller() override;

    // PopulateReport, apart from the grid. The row set must not change until the fill is on show
    // or StopReading was called for it.
    void Populate(const Inputs& inputs, RankingCollectionPtr rankings, Finished finished);
    // GroupReport on the grid's rows; after the pending fill when there is one.
    void Group(const Inputs& inputs, Finished finished);
    // Drops pending work that reads the row set and waits until no worker reads it.
    void StopReading(const RankingCollection* rankings);
    // Puts the pending work on show now (waiting for the worker).
    void Finish();
    bool Pending() const { return m_pending != nullptr; }
    // The grid on show holds a grouping this filler finished (and nobody refilled it since).
    bool ShowsGrouping() const;

    // Row sets (and grids) up to this size are built at once on the calling thread.
    static int InlineLimit();
    static void setInlineLimit(int rows);

signals:
    // The new rows are on show (after Finished ran).
    void Shown();

private:
    friend struct ReportGridFillerTestAccess; // tests hold the worker thread
    struct Job;
    void start(const std::shared_ptr<Job>& job, int size);
    void show(const std::shared_ptr<Job>& job);
    void waitForWorkerReading(const RankingCollection* rankings);
    void forgetFinishedJobs();
    void disposeOnWorker(std::unique_ptr<GridTable> rows);

    GridTable& m_grid;
    std::shared_ptr<Job> m_pending;
    std::vector<std::shared_ptr<Job>> m_queued; // given to the worker and maybe not done, in order
    bool m_shownGrouped = false;
    quint64 m_shownFill = 0; // the grid's fill serial when this filler last showed rows
    QThreadPool m_worker;    // one thread: requests run in order and never read a row set side by side
};

} // namespace RankingGridFill
