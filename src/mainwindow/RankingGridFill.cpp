/*
 * Builds the ranking report grid. It makes one ranking for each combination that includes the
 * fixed engine, keyword or URL, has the vista fill in their results for a date, and writes a row
 * for each ranking that passes the filter: report and compare positions, pages and counts, each
 * with a change cell. GroupReport then sorts the rows under the group-by column, adds a subtotal
 * row for each distinct value, and fills each group row from its best own-site member;
 * SelectReportGridRow and GroupAndRowValue read that grouped layout. ReportGridFiller replays
 * these steps on a copy of the grid. Small requests run inline and larger ones run on a single
 * worker thread, and the result replaces the shown grid only if that grid was not refilled in the
 * meantime.
 */
#include "mainwindow/RankingGridFill.h"

#include "core/modCommon.h"
#include "core/modCompareURL.h"
#include "platform/grid/GridTable.h"
#include "platform/vb/VbError.h"
#include "platform/vb/VbNumber.h"
#include "platform/vb/VbText.h"
#include "projects/clsProject.h"
#include "projects/clsVista.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QSemaphore>
#include <cmath>
#include <optional>
#include <utility>

namespace RankingGridFill {

// The colours are compared by value later: GroupReport picks own-site rows by DarkGreen and
// current positions by Green, so these must stay identical to what fillRow writes.
uint32_t Red() {
    return GridTable::rgb(255, 0, 0);
}
uint32_t Green() {
    return GridTable::rgb(0, 192, 0);
}
uint32_t DarkGreen() {
    return GridTable::rgb(0, 128, 0);
}
uint32_t Black() {
    return GridTable::rgb(0, 0, 0);
}
uint32_t Blue() {
    return GridTable::rgb(0, 0, 255);
}
uint32_t GroupBackOdd() {
    return GridTable::rgb(239, 245, 251);
}
uint32_t GroupBackEven() {
    return GridTable::rgb(250, 252, 255);
}

QStringList ViewItems() {
    return {QStringLiteral("Selected Engine Rank"), QStringLiteral("Selected Keyword Rank"),
            QStringLiteral("Selected URL Rank")};
}

// A ranking's index in this list is the filter number FilterRanking switches on: 0 is "All" and 6
// is "Competitor URLs".
QStringList FilterItems() {
    return {QStringLiteral("All"),
            QStringLiteral("Position ranking"),
            QStringLiteral("Top 10 position"),
            QStringLiteral("Top 20 position"),
            QStringLiteral("Top 30 position"),
            QStringLiteral("My web URLs"),
            QStringLiteral("Competitor URLs")};
}

// These are the captions of the two free columns for each view, leaving out the fixed dimension.
// PopulateReport also makes them the column keys that GroupReport looks up by the group-by name.
QStringList GroupItems(int view) {
    switch (view) {
    case ViewByKeyword:
        return {QStringLiteral("Engine"), QStringLiteral("URL")};
    case ViewByURL:
        return {QStringLiteral("Engine"), QStringLiteral("Keyword")};
    default:
        return {QStringLiteral("Keyword"), QStringLiteral("URL")};
    }
}

QString ViewTitlePrefix(int view) {
    switch (view) {
    case ViewByKeyword:
        return QStringLiteral("Report for keyword: ");
    case ViewByURL:
        return QStringLiteral("Report for URL: ");
    default:
        return QStringLiteral("Report for engine: ");
    }
}

// Only the first 40 characters of the fixed value are kept, so a long URL cannot widen the title.
QString ViewTitle(int view, const QString& fixedValue) {
    return ViewTitlePrefix(view) + fixedValue.left(40);
}

// Each caption is also its column's key, which FindColumnByKey looks up later. Row 0 is the single
// fixed caption row.
void SetupReportGrid(GridTable& grid) {
    grid.setRedraw(false);
    grid.setFixedRows(1);
    grid.setCols(ColumnCount);
    // Keeps at least the caption row, so that row 0 can be written.
    if (grid.Rows() < 1)
        grid.setRows(1);
    static const char* const captions[] = {
        "Keyword",      "URL",         "Pos",         "Compare Pos",        "Pos Change",       "Page",
        "Compare Page", "Page Change", "Competitors", "Compare Competiton", "Competiton Change"};
    for (int c = 0; c < ColumnCount; ++c) {
        grid.setTextMatrix(0, c, QString::fromLatin1(captions[c]));
        grid.setColKey(c, QString::fromLatin1(captions[c]));
    }
    grid.setSelectionMode(GridTable::SelectionMode::ByRow);
    // The outline tree of grouped rows is drawn in the second free column.
    grid.setOutlineCol(ColFree2);
    grid.setRedraw(true);
}

// Builds result-less rankings, holding only engine, keyword and URL, for every combination that
// includes the fixed value. By engine: each optimized keyword times each URL. By keyword: each
// engine times each URL. By URL: each engine times each optimized keyword.
RankingCollectionPtr InitializeReportCol(const clsProject* project, int view, const QString& fixedValue) {
    auto rankings = std::make_shared<RankingCollection>();
    if (!project || fixedValue.isEmpty())
        return rankings; // nothing fixed: no rows, never the rows of an earlier choice
    // A duplicate key, such as a URL listed twice, is added once, and the first entry is kept.
    auto add = [&](const QString& engine, const QString& keyword, const QString& url) {
        const QString key = clsRanking::MakeKey(engine, keyword, url);
        if (rankings->Contains(key))
            return;
        auto ranking = std::make_shared<clsRanking>();
        ranking->setEngine(engine);
        ranking->setKeyword(keyword);
        ranking->setURL(url);
        rankings->Add(ranking, key);
    };
    const auto& urls = *project->URLs();
    const auto& keywords = *project->Keywords();
    const auto& engines = *project->Engines();
    switch (view) {
    case ViewByEngine:
        for (const KeywordPtr& keyword : keywords)
            if (keyword && keyword->Optimize() != 0)
                for (const URLPtr& url : urls)
                    if (url)
                        add(fixedValue, keyword->Keyword(), url->URL());
        break;
    case ViewByKeyword:
        for (const QString& engine : engines)
            for (const URLPtr& url : urls)
                if (url)
                    add(engine, fixedValue, url->URL());
        break;
    case ViewByURL:
        for (const QString& engine : engines)
            for (const KeywordPtr& keyword : keywords)
                if (keyword && keyword->Optimize() != 0)
                    add(engine, keyword->Keyword(), fixedValue);
        break;
    // An unknown view returns the empty collection.
    default:
        break;
    }
    return rankings;
}

// Fills in the results of the given rankings for one date through the vista. An empty set does
// nothing, and a missing vista or any thrown error is logged rather than passed on to the caller.
void UpdateReport(clsVista* vista, const RankingCollectionPtr& rankings, int view, const QString& fixedValue,
                  vb::Date date) {
    try {
        if (!rankings || rankings->isEmpty())
            return;
        if (!vista)
            throw vb::VbError(vb::ErrObjectNotSet);
        RankingCollectionPtr target = rankings;
        vista->GetOneDateReport(view, fixedValue, date, target, false, QString());
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmMain_UpdateReport_Error: ") + vb::describe(e));
    }
}

// Thousands separators are removed before Val, so "1,234" becomes 1234; CLng then does the
// narrowing.
int32_t TextToLong(const QString& text) {
    QString digits = text;
    digits.remove(QLatin1Char(','));
    return vb::CLng(vb::Val(digits));
}

namespace {
// Returns no result when the date text is empty, when the date is not found, or when it is found
// holding a null result.
std::optional<RankingResultPtr> resultFor(const clsRanking& ranking, const QString& dateText) {
    if (dateText.isEmpty())
        return std::nullopt;
    auto result = ranking.RankingResults()->Find(dateText);
    if (!result || !*result)
        return std::nullopt;
    return result;
}

// The project site the row belongs to: by the URL without scheme, by its host, by the host with
// "http://" in front.
const clsURL* projectURLFor(const clsProject& project, const QString& rowURL) {
    const auto& urls = *project.URLs();
    const int scheme = rowURL.indexOf(QStringLiteral("://"));
    const QString keys[] = {scheme < 0 ? rowURL : rowURL.mid(scheme + 3), modCommon::GetHostFromURL(rowURL),
                            modCommon::AddHTTPToURL(modCommon::GetHostFromURL(rowURL))};
    for (const QString& key : keys) {
        // The first key that finds a non-null site wins.
        if (auto found = urls.Find(key); found && *found)
            return found->get();
    }
    return nullptr;
}

// True when either date has a position from 1 to top; a position of 0 or less counts as unranked.
bool inTop(const std::optional<RankingResultPtr>& report, const std::optional<RankingResultPtr>& compare,
           int top) {
    if (report) {
        const int pos = (*report)->CurPos();
        if (pos >= 1 && pos <= top)
            return true;
    }
    if (compare) {
        const int pos = (*compare)->CurPos();
        if (pos >= 1 && pos <= top)
            return true;
    }
    return false;
}

// The cell's number; 0 for an empty cell.
double numberOf(const GridTable& grid, int row, int col) {
    return grid.CellNumber(row, col).value_or(0);
}

bool isEmptyCell(const GridTable& grid, int row, int col) {
    return grid.TextMatrix(row, col).isEmpty();
}

// A count as the whole number the program compares and subtracts (64-bit: large engine counts
// never overflow).
int64_t wholeCount(double count) {
    // NaN, infinity, and magnitudes at or beyond 9.2e18, which come close to the int64_t limit,
    // raise overflow rather than being converted.
    if (!std::isfinite(count) || std::fabs(count) >= 9.2e18)
        throw vb::VbError(vb::ErrOverflow);
    // Rounds to the nearest whole number in the current rounding mode.
    return static_cast<int64_t>(std::nearbyint(count));
}

QString digits(double value) {
    return vb::NumberText(value);
}

// A change cell: negative red, zero black ("" when both sides are empty), positive green.
void writeChange(GridTable& grid, int row, int col, double change, bool bothEmpty, const QString& negative,
                 const QString& positivePattern, uint32_t zeroColor) {
    // A negative change uses the text the caller formatted; for a count that is the grouped text,
    // so -1234 shows as "-1,234".
    if (change < 0) {
        grid.setCellNumber(row, col, change, negative);
        grid.setCellForeColor(row, col, Red());
    } else if (change == 0) {
        // A zero with both sides empty means neither date has data, so the cell is left blank
        // rather than showing 0.
        if (bothEmpty) {
            grid.setTextMatrix(row, col, QString());
        } else {
            grid.setCellNumber(row, col, 0, QStringLiteral("0"));
            // The zero colour comes from the caller: black for ranking rows, blue for group rows.
            grid.setCellForeColor(row, col, zeroColor);
        }
    } else {
        // Changes are whole numbers: "+#####0" and "+#####" both read "+" and the digits.
        grid.setCellNumber(row, col, change, QLatin1Char('+') + digits(change));
        grid.setCellForeColor(row, col, Green());
    }
}

// A whole number as "###,###,##0" writes it (written here, as the fill makes thousands of them).
QString grouped(double value) {
    const int64_t whole = static_cast<int64_t>(std::nearbyint(value));
    // The magnitude is formatted first so that the sign appears once, in front; -1234567 gives
    // "-1,234,567".
    const QString plain = QString::number(whole < 0 ? -whole : whole);
    QString text;
    text.reserve(plain.size() + plain.size() / 3 + 1);
    if (whole < 0)
        text += QLatin1Char('-');
    for (int i = 0; i < plain.size(); ++i) {
        // A comma goes before each digit whose remaining count is a multiple of three. For
        // "1234567" that is before index 1 and before index 4.
        if (i > 0 && (plain.size() - i) % 3 == 0)
            text += QLatin1Char(',');
        text += plain[i];
    }
    return text;
}

// The position change: report minus compare when either is missing (a new or a lost ranking),
// otherwise compare minus report (an improvement is positive).
double positionChange(double report, double compare) {
    // For example, report 3 with compare 5 gives +2, report 0 with compare 5 gives -5, and report
    // 4 with compare 0 gives +4.
    return (report == 0 || compare == 0) ? report - compare : compare - report;
}
} // namespace

// Filters 2 to 4 pass a ranking that is in the top N on either date. Filters 5 and 6 need the row
// URL to find a project site, so a URL that matches no site is dropped by both. An unknown number
// drops everything.
bool FilterRanking(const Inputs& inputs, const clsRanking& ranking) {
    const auto report = resultFor(ranking, inputs.reportDate);
    const auto compare = resultFor(ranking, inputs.compareDate);
    switch (inputs.filter) {
    case 0:
        return true;
    case 1:
        return report.has_value() || compare.has_value();
    case 2:
        return inTop(report, compare, 10);
    case 3:
        return inTop(report, compare, 20);
    case 4:
        return inTop(report, compare, 30);
    case 5:
    case 6: {
        if (!inputs.project)
            return false;
        const clsURL* site = projectURLFor(*inputs.project, ranking.URL());
        if (!site)
            return false;
        return inputs.filter == 5 ? !site->isCompetitorSite() : site->isCompetitorSite();
    }
    default:
        return false;
    }
}

namespace {
// The position and URL colours of a row's URL: the last project site it belongs to decides.
struct SiteColors {
    std::optional<uint32_t> position;
    std::optional<uint32_t> url;
};

// Every matching site overwrites the colours, so the last match in the collection decides. With no
// match both colours stay unset, and the cells keep their default colour.
SiteColors siteColorsOf(const clsProject& project, const QString& rowURL) {
    SiteColors colors;
    for (const URLPtr& site : *project.URLs()) {
        // Site URLs are trimmed before being compared with the row URL.
        if (!site || !modLookUp::CompareURL(rowURL, vb::Trim(site->URL())))
            continue;
        if (site->isCompetitorSite()) {
            colors.position = Red();
            colors.url = Red();
        } else {
            colors.position = Green();
            colors.url = DarkGreen();
        }
    }
    return colors;
}

// One fill compares each distinct URL with the project's sites once.
using SiteColorCache = QHash<QString, SiteColors>;

void fillRow(GridTable& grid, const Inputs& inputs, const clsRanking& ranking, SiteColorCache* cache);
} // namespace

// Fills the grid's last row without a cache, so this call compares the URL with every project
// site.
void FillRankResultData(GridTable& grid, const Inputs& inputs, const clsRanking& ranking) {
    fillRow(grid, inputs, ranking, nullptr);
}

namespace {
// The caller must already have added the row and written its two free texts. Each change is
// computed from the cells just written, so a date without a result leaves its cells as they were,
// which is empty for a new row. The marker records the last step reached, for the error log.
void fillRow(GridTable& grid, const Inputs& inputs, const clsRanking& ranking, SiteColorCache* cache) {
    const QString markerBase = QStringLiteral("FillRankResultData start ...");
    QString marker;
    try {
        // Without any project site no result cells are written, and the row keeps only its free
        // texts.
        if (!inputs.project || inputs.project->URLs()->isEmpty())
            return;
        const int row = grid.Rows() - 1;
        // With only the caption row there is no data row to fill.
        if (row < grid.FixedRows())
            return;
        SiteColors colors;
        // The cache is filled on first use, so each distinct URL is compared with the sites once
        // per fill.
        if (!cache) {
            colors = siteColorsOf(*inputs.project, ranking.URL());
        } else if (auto it = cache->constFind(ranking.URL()); it != cache->constEnd()) {
            colors = *it;
        } else {
            colors = siteColorsOf(*inputs.project, ranking.URL());
            cache->insert(ranking.URL(), colors);
        }
        const std::optional<uint32_t>& posColor = colors.position;
        const std::optional<uint32_t>& urlColor = colors.url;
        marker = markerBase;
        // In the URL view the second free column holds the keyword, so it is never coloured by
        // site.
        if (inputs.view != ViewByURL && urlColor)
            grid.setCellForeColor(row, ColFree2, *urlColor);
        const auto report = resultFor(ranking, inputs.reportDate);
        const auto compare = resultFor(ranking, inputs.compareDate);

        marker = markerBase + QStringLiteral("1");
        if (report) {
            const int pos = (*report)->CurPos();
            // A position of 0 or less means not ranked, and the cell is cleared.
            if (pos > 0) {
                grid.setCellNumber(row, ColPos, pos, digits(pos));
                // Only the report position takes the site colour; the compare position keeps the
                // default colour.
                if (posColor)
                    grid.setCellForeColor(row, ColPos, *posColor);
            } else {
                grid.setTextMatrix(row, ColPos, QString());
            }
        }
        marker = markerBase + QStringLiteral("2");
        if (compare) {
            const int pos = (*compare)->CurPos();
            if (pos > 0)
                grid.setCellNumber(row, ColComparePos, pos, digits(pos));
            else
                grid.setTextMatrix(row, ColComparePos, QString());
        }
        marker = markerBase + QStringLiteral("3");
        // For example, pos 3 with compare 7 gives +4 in green, an empty pos with compare 7 gives
        // -7 in red, and both empty gives a blank cell.
        writeChange(grid, row, ColPosChange,
                    positionChange(numberOf(grid, row, ColPos), numberOf(grid, row, ColComparePos)),
                    isEmptyCell(grid, row, ColPos) && isEmptyCell(grid, row, ColComparePos),
                    digits(positionChange(numberOf(grid, row, ColPos), numberOf(grid, row, ColComparePos))),
                    QStringLiteral("+#####0"), Black());

        marker = markerBase + QStringLiteral("7");
        if (report) {
            const int page = (*report)->Page();
            if (page > 0) {
                grid.setCellNumber(row, ColPage, page, digits(page));
                // A report page is always green, whatever the site.
                grid.setCellForeColor(row, ColPage, Green());
            } else {
                grid.setTextMatrix(row, ColPage, QString());
            }
        }
        marker = markerBase + QStringLiteral("8");
        if (compare) {
            const int page = (*compare)->Page();
            if (page > 0)
                grid.setCellNumber(row, ColComparePage, page, digits(page));
            else
                grid.setTextMatrix(row, ColComparePage, QString());
        }
        marker = markerBase + QStringLiteral("9");
        {
            // This is the plain difference, unlike positions: page 2 against compare page 1 gives
            // +1.
            const double change = numberOf(grid, row, ColPage) - numberOf(grid, row, ColComparePage);
            writeChange(grid, row, ColPageChange, change,
                        isEmptyCell(grid, row, ColPage) && isEmptyCell(grid, row, ColComparePage),
                        digits(change), QStringLiteral("+#####"), Black());
        }

        marker = markerBase + QStringLiteral("13");
        if (report) {
            // A count too large for wholeCount throws; the rest of the row stays unwritten and the
            // error is logged with marker 13 or 14.
            const int64_t count = wholeCount((*report)->Count());
            if (count > 0) {
                grid.setCellNumber(row, ColCount, static_cast<double>(count),
                                   grouped(static_cast<double>(count)));
                grid.setCellForeColor(row, ColCount, Green());
            } else {
                grid.setTextMatrix(row, ColCount, QString());
            }
        }
        marker = markerBase + QStringLiteral("14");
        if (compare) {
            const int64_t count = wholeCount((*compare)->Count());
            if (count > 0)
                grid.setCellNumber(row, ColCompareCount, static_cast<double>(count),
                                   grouped(static_cast<double>(count)));
            else
                grid.setTextMatrix(row, ColCompareCount, QString());
        }
        marker = markerBase + QStringLiteral("15");
        {
            const double change = numberOf(grid, row, ColCount) - numberOf(grid, row, ColCompareCount);
            // A negative count change shows grouped, for example "-1,500"; a positive one shows as
            // "+" and the plain digits.
            writeChange(grid, row, ColCountChange, change,
                        isEmptyCell(grid, row, ColCount) && isEmptyCell(grid, row, ColCompareCount),
                        grouped(change), QStringLiteral("+#####"), Black());
        }
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmMain_FillRankResultData_Error: ") + vb::describe(e) +
                            QStringLiteral(", ") + marker);
    }
}
} // namespace

namespace {
// The texts of the two free columns of a ranking row in the view.
std::pair<QString, QString> freeValues(int view, const clsRanking& ranking) {
    switch (view) {
    case ViewByKeyword:
        return {ranking.Engine(), ranking.URL()};
    case ViewByURL:
        return {ranking.Engine(), ranking.Keyword()};
    default:
        return {ranking.Keyword(), ranking.URL()};
    }
}
} // namespace

// Rebuilds the rows from the rankings and then groups them. It returns GroupReport's result, or
// false when cancelled or when an error is logged. Every path restores the caller's redraw state.
bool PopulateReport(GridTable& grid, const Inputs& inputs, const RankingCollection* rankings) {
    const bool redraw = grid.Redraw();
    bool grouped = false;
    try {
        grid.setRedraw(false);
        // SetupReportGrid runs only when the column layout differs. It switches redraw back on, so
        // redraw is turned off again right after it.
        if (grid.Cols() != ColumnCount) {
            SetupReportGrid(grid);
            grid.setRedraw(false);
        }
        for (int c = ColPos; c <= ColCountChange; ++c)
            grid.setColAlignment(c, Qt::AlignHCenter);
        // Drops every data row and group row, keeping the caption row.
        grid.setRows(1);
        const QStringList captions = GroupItems(inputs.view);
        for (int c = 0; c < 2; ++c) {
            grid.setTextMatrix(0, c, captions[c]);
            grid.setColKey(c, captions[c]);
        }
        if (rankings) {
            SiteColorCache colors;
            // Reserves half again the ranking count, plus the caption row; for example 1000
            // rankings reserve 1501 rows.
            grid.reserveRows(rankings->Count() * 3 / 2 + 1);
            for (const RankingPtr& ranking : *rankings) {
                // Cancellation is polled before each ranking. On cancel the partly filled rows
                // stay and no grouping runs.
                if (inputs.cancelled && inputs.cancelled->load(std::memory_order_relaxed)) {
                    grid.setRedraw(redraw);
                    return false;
                }
                if (!ranking || !FilterRanking(inputs, *ranking))
                    continue;
                const int row = grid.addRow();
                const auto [first, second] = freeValues(inputs.view, *ranking);
                grid.setTextMatrix(row, ColFree1, first);
                grid.setTextMatrix(row, ColFree2, second);
                // One colour cache is shared by the whole fill.
                fillRow(grid, inputs, *ranking, &colors);
            }
        }
        grouped = GroupReport(grid, inputs);
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmMain_PopulateReport_Error: ") + vb::describe(e));
    }
    grid.setRedraw(redraw);
    return grouped;
}

int FindColumnByKey(const GridTable& grid, const QString& key) {
    return grid.ColIndex(key);
}

// Writes a member row's values into its parent group row. ColPos gets the given position, and 0
// clears it. Every column from ColComparePos through ColCompareCount is copied as the member's
// number with its text, or as text alone when the cell holds no number. Colours are not copied.
void CopyToGroupRow(GridTable& grid, int row, int position) {
    const int group = grid.ParentRow(row);
    if (group < 0)
        return;
    if (position > 0)
        grid.setCellNumber(group, ColPos, position, digits(position));
    else
        grid.setTextMatrix(group, ColPos, QString());
    for (int c = ColComparePos; c <= ColCompareCount; ++c) {
        if (const auto number = grid.CellNumber(row, c))
            grid.setCellNumber(group, c, *number, grid.TextMatrix(row, c));
        else
            grid.setTextMatrix(group, c, grid.TextMatrix(row, c));
    }
}

namespace {
// The change cells of a group row from its summary values.
void recomputeGroupChanges(GridTable& grid, int row) {
    // Zero summaries are blanked first, so the emptiness tests below treat a zero minimum as
    // missing.
    for (int c : {ColPos, ColComparePos, ColPage, ColComparePage, ColCount, ColCompareCount})
        if (numberOf(grid, row, c) == 0)
            grid.setTextMatrix(row, c, QString());
    const double pos = positionChange(numberOf(grid, row, ColPos), numberOf(grid, row, ColComparePos));
    writeChange(grid, row, ColPosChange, pos,
                isEmptyCell(grid, row, ColPos) && isEmptyCell(grid, row, ColComparePos), digits(pos),
                QStringLiteral("+#####0"), Blue());
    const double page = numberOf(grid, row, ColPage) - numberOf(grid, row, ColComparePage);
    writeChange(grid, row, ColPageChange, page,
                isEmptyCell(grid, row, ColPage) && isEmptyCell(grid, row, ColComparePage), digits(page),
                QStringLiteral("+#####0"), Blue());
    const double count = numberOf(grid, row, ColCount) - numberOf(grid, row, ColCompareCount);
    writeChange(grid, row, ColCountChange, count,
                isEmptyCell(grid, row, ColCount) && isEmptyCell(grid, row, ColCompareCount), digits(count),
                QStringLiteral("+#####0"), Blue());
}
} // namespace

// Regroups the filled rows. The group-by column is moved to position 0, old subtotals are removed,
// the rows are sorted, and Subtotal adds one group row for each distinct value with minimum
// summaries. Each group row is then styled and filled from its best own-site member. Returns true
// only when the whole pass finished; a cancel, an error or a project without sites gives false,
// with column 0 left visible.
bool GroupReport(GridTable& grid, const Inputs& inputs) {
    const bool redraw = grid.Redraw();
    bool finished = false;
    try {
        grid.setRedraw(false);
        grid.removeSubtotals();
        grid.setColHidden(0, false);
        const int groupColumn = FindColumnByKey(grid, inputs.groupBy);
        // A result of 0 or less leaves the column order unchanged; 0 is already in front.
        if (groupColumn > 0)
            grid.setColPosition(groupColumn, 0);
        // A sort direction already set is kept; ascending is used only when there is none.
        if (grid.ColSort(0) == GridTable::SortOrder::None)
            grid.setColSort(0, GridTable::SortOrder::Ascending);
        grid.SortByColSort();
        grid.Subtotal(0, 0,
                      {{ColPos, GridTable::Aggregate::Minimum, QStringLiteral("###")},
                       {ColComparePos, GridTable::Aggregate::Minimum, QStringLiteral("###")},
                       {ColPage, GridTable::Aggregate::Minimum, QStringLiteral("###")},
                       {ColComparePage, GridTable::Aggregate::Minimum, QStringLiteral("###")},
                       {ColCount, GridTable::Aggregate::Minimum, QStringLiteral("#################")},
                       {ColCompareCount, GridTable::Aggregate::Minimum, QStringLiteral("#################")}},
                      GroupBackOdd(), Blue());
        grid.Outline(0);
        grid.setOutlineCol(ColFree2);
        // The outline column's caption names the grouping.
        grid.setTextMatrix(0, ColFree2, grid.ColKey(0));

        const bool byURL = vb::EqualsNoCase(grid.ColKey(0), QStringLiteral("URL"));
        const auto* urls = inputs.project ? inputs.project->URLs().get() : nullptr;
        double bestPos = 0, bestCompare = 0;
        bool stopped = false;
        // The best values are reset at each subtotal row, so the rows after it, up to the next
        // subtotal row, compete for it.
        for (int row = 1; row < grid.Rows() && !stopped; ++row) {
            if (inputs.cancelled && inputs.cancelled->load(std::memory_order_relaxed)) {
                grid.setRedraw(redraw);
                return false;
            }
            if (grid.IsSubtotal(row)) {
                // A project without sites stops the pass; the grid stays sorted and subtotalled,
                // but column 0 is not hidden.
                if (!urls || urls->isEmpty()) {
                    stopped = true;
                    break;
                }
                // Colours the group by its URL, as siteColorsOf does: the last matching site
                // decides, but own sites get dark green here.
                if (byURL) {
                    std::optional<uint32_t> color;
                    for (const URLPtr& site : *urls)
                        if (site && modLookUp::CompareURL(grid.TextMatrix(row, 0), vb::Trim(site->URL())))
                            color = site->isCompetitorSite() ? Red() : DarkGreen();
                    if (color)
                        grid.setCellForeColor(row, ColFree2, *color);
                }
                // Backgrounds alternate with the row's index parity.
                grid.setRowBackColor(row, row % 2 == 1 ? GroupBackOdd() : GroupBackEven());
                // The group value moves into the outline column, and column 0 is cleared because
                // it is hidden at the end.
                grid.setTextMatrix(row, ColFree2, grid.DisplayText(row, 0));
                grid.setTextMatrix(row, 0, QString());
                // The change cells are computed from the summaries present at this point.
                recomputeGroupChanges(grid, row);
                bestPos = 0;
                bestCompare = 0;
                continue;
            }
            // Only rows whose outline-column text is dark green, the own-site colour, compete for
            // the group.
            if (grid.CellForeColor(row, ColFree2) != DarkGreen())
                continue;
            // A row with no report position counts as lost with data when any compare-side cell is
            // filled.
            bool lostWithData = isEmptyCell(grid, row, ColPos);
            if (lostWithData) {
                lostWithData = false;
                for (int c = ColComparePos; c <= ColCompareCount; ++c)
                    lostWithData = lostWithData || !isEmptyCell(grid, row, c);
            }
            // The smallest current position wins, and ties copy again. Members 5, 3, 8 copy 5,
            // then 3; the 8 is skipped.
            if (grid.CellForeColor(row, ColPos) == Green()) {
                const double pos = numberOf(grid, row, ColPos);
                if (bestPos == 0)
                    bestPos = pos;
                if (pos <= bestPos) {
                    bestPos = pos;
                    CopyToGroupRow(grid, row, static_cast<int>(pos));
                }
            } else if (lostWithData && bestPos == 0) {
                const double compare = numberOf(grid, row, ColComparePos);
                if (bestCompare == 0)
                    bestCompare = compare;
                if (compare <= bestCompare) {
                    bestCompare = compare;
                    CopyToGroupRow(grid, row, 0);
                }
            } else if (!lostWithData && bestPos == 0) {
                CopyToGroupRow(grid, row, 0);
            }
        }
        if (!stopped) {
            // Only a finished pass fits the outline column and hides column 0.
            grid.AutoSize(ColFree2);
            grid.setColHidden(0, true);
            finished = true;
        }
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmMain_GroupReport_Error: ") + vb::describe(e));
    }
    grid.setRedraw(redraw);
    return finished;
}

// Collapses each group that doesn't match and selects the matching member row. It returns that
// row, or the group row when no member matches, 1 when no group matches, and -1 when only the
// caption row exists.
int SelectReportGridRow(GridTable& grid, int view, const QString& groupBy, const QString& engine,
                        const QString& keyword, const QString& url) {
    QString groupKey, rowKey;
    bool groupContains = false, rowContains = false;
    // A URL key matches by containment, ignoring case; every other key needs an equal text,
    // ignoring case. For example, viewing by engine and grouping by URL makes the URL the group
    // key and the keyword the member key.
    const bool byURL = vb::EqualsNoCase(groupBy, QStringLiteral("URL"));
    switch (view) {
    case ViewByEngine:
        if (byURL)
            groupKey = url, groupContains = true, rowKey = keyword;
        else
            groupKey = keyword, rowKey = url, rowContains = true;
        break;
    case ViewByKeyword:
        if (byURL)
            groupKey = url, groupContains = true, rowKey = engine;
        else
            groupKey = engine, rowKey = url, rowContains = true;
        break;
    default:
        if (vb::EqualsNoCase(groupBy, QStringLiteral("Keyword")))
            groupKey = keyword, rowKey = engine;
        else
            groupKey = engine, rowKey = keyword;
        break;
    }
    auto matches = [](const QString& cell, const QString& key, bool contains) {
        return contains ? cell.contains(key, Qt::CaseInsensitive) : vb::EqualsNoCase(cell, key);
    };

    const bool redraw = grid.Redraw();
    grid.setRedraw(false);
    int selected = 1;
    bool done = false;
    for (int row = 1; row < grid.Rows() && !done; ++row) {
        if (!grid.IsSubtotal(row))
            continue;
        // Groups passed before the match are collapsed. Groups after the search stops keep their
        // collapsed state.
        if (!matches(grid.TextMatrix(row, ColFree2), groupKey, groupContains)) {
            grid.setCollapsed(row, true);
            continue;
        }
        selected = row;
        int next = row + 1;
        // The scan runs through this group's members up to the next subtotal row; the first match
        // expands the group and ends the search.
        for (; next < grid.Rows() && !grid.IsSubtotal(next); ++next) {
            if (matches(grid.TextMatrix(next, ColFree2), rowKey, rowContains)) {
                selected = next;
                grid.setCollapsed(row, false);
                done = true;
                break;
            }
        }
        // With an exact group match the search ends even if no member matched. A containment match
        // goes on to later groups whose text also contains the key.
        if (!done && !groupContains)
            done = true;
        // Skips the members already scanned.
        if (!done)
            row = next - 1;
    }
    grid.setRedraw(redraw);
    if (grid.Rows() <= 1)
        return -1;
    grid.setRowCol(selected, ColFree2);
    // The caption shows the grouping's key name and the selected row's column 0 text.
    grid.setTextMatrix(0, ColFree2, grid.ColKey(0) + QStringLiteral(" - ") + grid.TextMatrix(selected, 0));
    grid.AutoSize(ColFree2);
    // Scrolls so that the selected row sits ten rows below the top, or scrolls to the top for the
    // first ten rows.
    grid.setTopRow(selected <= 10 ? 0 : selected - 10);
    return selected;
}

// A group row gives its outline text and an empty value. A member row gives its parent's text and
// its own. The caption row, an out-of-range row or a row without a parent gives an empty pair.
RowValues GroupAndRowValue(const GridTable& grid, int row) {
    if (row < grid.FixedRows() || row >= grid.Rows())
        return {};
    if (grid.IsSubtotal(row))
        return {grid.TextMatrix(row, ColFree2), QString()};
    const int group = grid.ParentRow(row);
    if (group < 0)
        return {};
    return {grid.TextMatrix(group, ColFree2), grid.TextMatrix(row, ColFree2)};
}

// ---- building apart from the grid on show ----

namespace {
// A request whose size is at most this, counted in rankings or in grid rows for a regroup of shown
// rows, runs on the calling thread; a larger one goes to the worker.
int g_inlineLimit = 2000;

// The project as the fill reads it: its sites alone, copied so that a worker never reads what the
// window may change.
std::shared_ptr<clsProject> sitesOf(const clsProject* project) {
    if (!project)
        return nullptr;
    auto copy = std::make_shared<clsProject>();
    auto urls = std::make_shared<URLCollection>();
    for (const auto& entry : project->URLs()->entries())
        urls->Add(entry.value ? std::make_shared<clsURL>(*entry.value) : entry.value, entry.key);
    copy->setURLs(urls);
    return copy;
}
} // namespace

// One request: a read-only starting grid, the steps to replay on a fresh copy, and the serials
// that let show() decide whether the result may still replace the grid. run releases done exactly
// once on every path, which is how the window's thread waits for it.
struct ReportGridFiller::Job {
    struct Step {
        // True runs PopulateReport; false runs GroupReport on the rows built so far.
        bool populate = true;
        Inputs inputs;
        std::shared_ptr<clsProject> project;
    };
    std::shared_ptr<const GridTable> base; // the grid as it was asked for; never changed
    RankingCollectionPtr rankings;
    std::vector<Step> steps;
    Finished finished;         // emptied once told
    quint64 gridFill = 0;      // the grid's fill serial when asked
    quint64 gridSelection = 0; // the grid's selection serial when `base` was taken from it
    // Built by run, then either adopted or freed in show.
    std::unique_ptr<GridTable> next;
    bool grouped = false;
    bool onWorker = false;
    // Set from the window's thread and polled by run and by the fill loops.
    std::atomic<bool> cancelled{false};
    QSemaphore done;

    void run() {
        // Even a job cancelled before it starts releases done, so waiters never block on it.
        if (cancelled.load()) {
            done.release();
            return;
        }
        // Each run starts from a full copy of the base, so the base itself is never changed.
        next->assignFrom(*base, base->Rows());
        for (Step& step : steps) {
            if (cancelled.load())
                break;
            // The inputs are pointed at the step's own site copy and at this job's cancel flag.
            Inputs inputs = step.inputs;
            inputs.project = step.project.get();
            inputs.cancelled = &cancelled;
            // The last step's result is the one show reports.
            grouped =
                step.populate ? PopulateReport(*next, inputs, rankings.get()) : GroupReport(*next, inputs);
        }
        // Here the texts were just written: the window's thread would read each one again.
        if (onWorker && !cancelled.load())
            next->estimateTextWidths();
        // Released last, after every write to next, so a waiter that acquires it sees the finished
        // grid.
        done.release();
    }
};

int ReportGridFiller::InlineLimit() {
    return g_inlineLimit;
}

void ReportGridFiller::setInlineLimit(int rows) {
    g_inlineLimit = rows;
}

ReportGridFiller::ReportGridFiller(GridTable& grid, QObject* parent) : QObject(parent), m_grid(grid) {
    // One thread runs jobs in the order they are queued; forgetFinishedJobs and
    // waitForWorkerReading depend on that order.
    m_worker.setMaxThreadCount(1);
    m_worker.setExpiryTimeout(-1); // the thread stays ready for the next fill
}

ReportGridFiller::~ReportGridFiller() {
    // Cancels the pending job and waits until the worker has drained, so no job runs past the
    // filler; queued show calls are dropped through the QPointer check.
    if (m_pending)
        m_pending->cancelled = true;
    m_worker.waitForDone();
}

void ReportGridFiller::Populate(const Inputs& inputs, RankingCollectionPtr rankings, Finished finished) {
    auto job = std::make_shared<Job>();
    auto base = std::make_shared<GridTable>();
    // Only the caption row is copied, and the size is the ranking count.
    base->assignFrom(m_grid, m_grid.FixedRows()); // the fill starts from the caption row
    job->base = std::move(base);
    job->rankings = std::move(rankings);
    job->steps.push_back({true, inputs, sitesOf(inputs.project)});
    job->finished = std::move(finished);
    job->gridFill = m_grid.fillSerial();
    job->gridSelection = m_grid.selectionSerial();
    start(job, job->rankings ? job->rankings->Count() : 0);
}

void ReportGridFiller::Group(const Inputs& inputs, Finished finished) {
    auto job = std::make_shared<Job>();
    if (m_pending) {
        // Group what the pending fill will show: the same work with the grouping after it.
        job->base = m_pending->base;
        job->rankings = m_pending->rankings;
        // The pending steps are copied and grouping is appended. start then cancels the pending
        // job, so the fill is done again in full as part of this job.
        job->steps = m_pending->steps;
        job->gridFill = m_pending->gridFill;
        job->gridSelection = m_pending->gridSelection;
    } else {
        auto base = std::make_shared<GridTable>();
        // Without a pending job, the whole shown grid is the base and is regrouped as it is.
        base->assignFrom(m_grid, m_grid.Rows());
        job->base = std::move(base);
        job->gridFill = m_grid.fillSerial();
        job->gridSelection = m_grid.selectionSerial();
    }
    job->steps.push_back({false, inputs, sitesOf(inputs.project)});
    job->finished = std::move(finished);
    const int size = job->rankings ? job->rankings->Count() : job->base->Rows();
    start(job, size);
}

void ReportGridFiller::start(const std::shared_ptr<Job>& job, int size) {
    // Cancelling the previous job makes its eventual show discard its result.
    if (m_pending)
        m_pending->cancelled = true;
    m_pending = job;
    job->next = std::make_unique<GridTable>();
    if (size <= g_inlineLimit) {
        // Before an inline run reads a ranking set on this thread, it waits for queued worker jobs
        // that read the same set.
        waitForWorkerReading(job->rankings.get());
        job->run();
        show(job);
        return;
    }
    // Finished jobs are dropped from the queue list first, so the list does not grow with every
    // request.
    forgetFinishedJobs();
    m_queued.push_back(job);
    job->onWorker = true;
    QPointer<ReportGridFiller> self(this);
    // The worker runs the job and then queues show on the application's thread. The QPointer drops
    // that call if the filler is gone by then.
    m_worker.start([self, job] {
        job->run();
        QMetaObject::invokeMethod(
            qApp,
            [self, job] {
                if (self)
                    self->show(job);
            },
            Qt::QueuedConnection);
    });
}

namespace {
void tell(ReportGridFiller::Finished& finished, bool grouped) {
    // Takes the callback out before calling it, so each callback runs at most once.
    if (auto once = std::exchange(finished, nullptr))
        once(grouped);
}
} // namespace

bool ReportGridFiller::ShowsGrouping() const {
    // True only while the grid still holds the fill this filler last adopted, and that fill was
    // grouped.
    return m_shownGrouped && m_grid.fillSerial() == m_shownFill;
}

void ReportGridFiller::show(const std::shared_ptr<Job>& job) {
    if (job != m_pending) {
        job->next.reset(); // superseded or stopped (or already shown by Finish): told what is on show
        tell(job->finished, ShowsGrouping());
        return;
    }
    // The job is no longer pending, so a later show for it, for example after Finish, takes the
    // first branch.
    m_pending.reset();
    if (job->cancelled.load() || m_grid.fillSerial() != job->gridFill) {
        job->next.reset(); // the grid was refilled meanwhile: its new contents stay
        tell(job->finished, ShowsGrouping());
        return;
    }
    // A move of the current cell since the request (the user's click, or the lists followed) stays.
    m_grid.adopt(*job->next, m_grid.selectionSerial() != job->gridSelection);
    // The shown state is recorded after adoption, so ShowsGrouping compares against the new fill
    // serial.
    m_shownGrouped = job->grouped;
    m_shownFill = m_grid.fillSerial();
    disposeOnWorker(std::move(job->next));
    tell(job->finished, job->grouped);
    // Emitted after the callback has been told.
    emit Shown();
}

void ReportGridFiller::disposeOnWorker(std::unique_ptr<GridTable> rows) {
    // Freeing a large grid's cells would hold the window's thread as long as building them.
    std::shared_ptr<GridTable> old(std::move(rows));
    // Queued behind any running job, because the single worker runs in order.
    m_worker.start([old]() mutable { old.reset(); });
}

void ReportGridFiller::forgetFinishedJobs() {
    // The worker runs its jobs in order: a done job's predecessors are done too.
    for (auto it = m_queued.rbegin(); it != m_queued.rend(); ++it) {
        // A job whose done is available has finished. For queue A, B, C with B finished, A and B
        // are erased and C is kept.
        if ((*it)->done.available() > 0) {
            m_queued.erase(m_queued.begin(), it.base());
            return;
        }
    }
}

void ReportGridFiller::waitForWorkerReading(const RankingCollection* rankings) {
    if (!rankings)
        return;
    forgetFinishedJobs();
    // Jobs that read the set may be followed by others (a regrouping of the grid's rows, another
    // view's set): the worker runs in order, so once the last job reading it is done, none reads.
    for (auto it = m_queued.rbegin(); it != m_queued.rend(); ++it) {
        if ((*it)->rankings.get() != rankings)
            continue;
        const std::shared_ptr<Job> last = *it;
        // Acquiring and then releasing waits without using up the signal, so later waiters and
        // Finish also pass.
        last->done.acquire();
        last->done.release();
        forgetFinishedJobs();
        return;
    }
}

// For use before a ranking set is changed or freed. A pending job reading the set is cancelled and
// its callback is later told what is on show; then the call blocks until the queued jobs reading
// the set are done.
void ReportGridFiller::StopReading(const RankingCollection* rankings) {
    if (m_pending && rankings && m_pending->rankings.get() == rankings) {
        m_pending->cancelled = true;
        m_pending.reset();
    }
    waitForWorkerReading(rankings);
}

// Blocks the window's thread until the pending job has run, then shows it at once. The queued show
// call that follows finds the job no longer pending, and its callback is already emptied, so
// nothing is called twice.
void ReportGridFiller::Finish() {
    if (!m_pending)
        return;
    const std::shared_ptr<Job> job = m_pending;
    job->done.acquire();
    job->done.release();
    show(job);
}

} // namespace RankingGridFill
