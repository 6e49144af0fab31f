#include "platform/grid/GridTable.h"
#include "platform/grid/GridTableModel.h"
#include "platform/vb/VbError.h"
#include "platform/widgets/GridTableView.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {
// Counts a signal's emissions and keeps the arguments of the last one.
struct Spy {
    int count = 0;
    std::vector<int> last;
};

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

QString S(const char* text) {
    return QString::fromUtf8(text);
}

// Column 0 of every row below the caption row, top to bottom.
QStringList column(const GridTable& grid, int col) {
    QStringList texts;
    for (int r = grid.FixedRows(); r < grid.Rows(); ++r)
        texts << grid.TextMatrix(r, col);
    return texts;
}

// A caption row and one row per (group, value, number) triple.
void fill(GridTable& grid, const std::vector<std::tuple<const char*, const char*, int>>& rows) {
    grid.setCols(3);
    grid.setRows(1);
    grid.setTextMatrix(0, 0, S("Keyword"));
    grid.setTextMatrix(0, 1, S("URL"));
    grid.setTextMatrix(0, 2, S("Pos"));
    grid.setColKey(0, S("Keyword"));
    grid.setColKey(1, S("URL"));
    for (const auto& [group, value, number] : rows) {
        const int r = grid.addRow();
        grid.setTextMatrix(r, 0, S(group));
        grid.setTextMatrix(r, 1, S(value));
        if (number > 0)
            grid.setCellNumber(r, 2, number, QString::number(number));
    }
}
} // namespace

TEST(GridTableTest, TextMatrixCellsAndRowsKeepTheirValues) {
    GridTable grid;
    grid.setCols(3);
    grid.setRows(1);
    grid.setTextMatrix(0, 0, S("Engine"));
    const int row = grid.AddItem(S("Google\twww.a.com\t7"));
    EXPECT_EQ(row, 1);
    EXPECT_EQ(grid.TextMatrix(1, 1), S("www.a.com"));
    EXPECT_EQ(grid.TextMatrix(1, 2), S("7"));
    EXPECT_FALSE(grid.CellNumber(1, 2).has_value()); // text stays text

    grid.setCellNumber(1, 2, 1234567, S("1,234,567"));
    EXPECT_EQ(*grid.CellNumber(1, 2), 1234567);
    EXPECT_EQ(grid.TextMatrix(1, 2), S("1,234,567"));
    grid.setTextMatrix(1, 2, S("x"));
    EXPECT_FALSE(grid.CellNumber(1, 2).has_value());

    grid.setCellForeColor(1, 0, GridTable::rgb(255, 0, 0));
    EXPECT_EQ(grid.CellForeColor(1, 0), 0x0000FFu);
    EXPECT_EQ(grid.CellForeColor(1, 1), GridTable::DefaultColor);
    grid.setRowBackColor(1, GridTable::rgb(239, 245, 251));
    EXPECT_EQ(grid.CellBackColor(1, 2), 0xFBF5EFu);
    grid.setCellPicture(1, 0, S("text-x-generic"));
    EXPECT_EQ(grid.CellPicture(1, 0), S("text-x-generic"));

    grid.AddItem(S("first"), 1); // inserted above
    EXPECT_EQ(column(grid, 0), (QStringList{S("first"), S("Google")}));
    grid.RemoveItem(1);
    EXPECT_EQ(column(grid, 0), QStringList{S("Google")});
    EXPECT_THROW(grid.TextMatrix(2, 0), vb::VbError);
    EXPECT_THROW(grid.setTextMatrix(0, 3, S("x")), vb::VbError);

    grid.setRows(1); // cut to the caption row
    EXPECT_EQ(grid.Rows(), 1);
    EXPECT_EQ(grid.TextMatrix(0, 0), S("Engine"));
}

TEST(GridTableTest, ColumnKeysHiddenColumnsAndMovesTravelWithTheirCells) {
    GridTable grid;
    fill(grid, {{"kw1", "a.com", 3}, {"kw2", "b.com", 1}});
    grid.setColHidden(1, true);
    grid.setColWidth(1, 120);
    grid.setColAlignment(2, Qt::AlignHCenter);
    EXPECT_EQ(grid.ColIndex(S("url")), 1); // keys compare without regard to case
    EXPECT_EQ(grid.ColIndex(S("Engine")), -1);

    grid.setColPosition(1, 0); // the URL column becomes column 0
    EXPECT_EQ(grid.ColKey(0), S("URL"));
    EXPECT_EQ(grid.TextMatrix(0, 0), S("URL"));
    EXPECT_EQ(column(grid, 0), (QStringList{S("a.com"), S("b.com")}));
    EXPECT_EQ(column(grid, 1), (QStringList{S("kw1"), S("kw2")}));
    EXPECT_TRUE(grid.ColHidden(0));
    EXPECT_FALSE(grid.ColHidden(1));
    EXPECT_EQ(grid.ColWidth(0), 120);
    EXPECT_EQ(grid.ColAlignment(2), int(Qt::AlignHCenter));

    grid.setColPosition(0, 2); // and to the end
    EXPECT_EQ(grid.ColKey(2), S("URL"));
    EXPECT_EQ(grid.TextMatrix(1, 1), S("3"));
    EXPECT_EQ(*grid.CellNumber(2, 1), 1);
}

TEST(GridTableTest, SortComparesNumbersAsNumbersAndTextsWithoutCase) {
    GridTable grid;
    fill(grid, {{"b", "x", 10}, {"A", "y", 9}, {"a", "z", 100}, {"", "w", 0}, {"C", "v", 2}});
    grid.Sort(2, GridTable::SortOrder::Ascending);
    // Empty cells first, then numbers by value (2 < 9 < 10 < 100, which text order would not give).
    EXPECT_EQ(column(grid, 1), (QStringList{S("w"), S("v"), S("y"), S("x"), S("z")}));
    grid.Sort(2, GridTable::SortOrder::Descending);
    EXPECT_EQ(column(grid, 1), (QStringList{S("z"), S("x"), S("y"), S("v"), S("w")}));

    grid.setRowCol(3, 1); // the current row travels with its record
    const QString current = grid.TextMatrix(3, 1);
    grid.setColSort(0, GridTable::SortOrder::Ascending);
    grid.SortByColSort();
    // Without regard to case and stable: "a"(z) keeps coming after "A"(y) as the earlier sort left them.
    EXPECT_EQ(column(grid, 0), (QStringList{S(""), S("a"), S("A"), S("b"), S("C")}));
    EXPECT_EQ(grid.TextMatrix(grid.Row(), 1), current);
    EXPECT_EQ(grid.TextMatrix(0, 0), S("Keyword")); // the caption row never moves
}

TEST(GridTableTest, TextsThatReadAsNumbersSortAsNumbers) {
    GridTable grid;
    fill(grid, {{"10", "a", 0}, {"9", "b", 0}, {"shoes", "c", 0}, {" 1,500 ", "d", 0}, {"-3", "e", 0}});
    grid.Sort(0, GridTable::SortOrder::Ascending);
    EXPECT_EQ(column(grid, 1), (QStringList{S("e"), S("b"), S("a"), S("d"), S("c")}));
}

TEST(GridTableTest, SubtotalsOutlineAndCollapse) {
    GridTable grid;
    fill(grid, {{"kw1", "a.com", 8}, {"kw1", "b.com", 3}, {"KW1", "c.com", 0}, {"kw2", "a.com", 0}});
    grid.setRowCol(2, 0);
    grid.Subtotal(0, 0, {{2, GridTable::Aggregate::Minimum, S("###")}}, GridTable::rgb(239, 245, 251),
                  GridTable::rgb(0, 0, 255));
    // One node above each run of equal values (without regard to case).
    ASSERT_EQ(grid.Rows(), 7);
    EXPECT_TRUE(grid.IsSubtotal(1));
    EXPECT_EQ(grid.TextMatrix(1, 0), S("kw1"));
    EXPECT_EQ(grid.TextMatrix(1, 2), S("3")); // minimum of 8 and 3; the empty cell takes no part
    EXPECT_EQ(*grid.CellNumber(1, 2), 3);
    EXPECT_EQ(grid.CellForeColor(1, 1), GridTable::rgb(0, 0, 255));
    EXPECT_TRUE(grid.IsSubtotal(5));
    EXPECT_EQ(grid.TextMatrix(5, 2), QString()); // a group without numbers stays empty
    EXPECT_EQ(grid.ParentRow(4), 1);
    EXPECT_EQ(grid.ParentRow(6), 5);
    EXPECT_EQ(grid.ParentRow(1), -1);
    EXPECT_EQ(grid.TextMatrix(grid.Row(), 1), S("b.com")); // the current row stays on its record

    grid.Outline(0);
    EXPECT_EQ(grid.visibleRows(), (std::vector<int>{1, 5}));
    EXPECT_FALSE(grid.isRowVisible(2));
    Spy collapse;
    QObject::connect(&grid, &GridTable::AfterCollapse, [&](int, bool) { ++collapse.count; });
    grid.setCollapsed(5, false);
    EXPECT_EQ(grid.visibleRows(), (std::vector<int>{1, 5, 6}));
    EXPECT_EQ(collapse.count, 1);
    grid.Outline(-1);
    EXPECT_EQ(grid.visibleRows().size(), 6u);
    grid.setRowHidden(3, true);
    EXPECT_FALSE(grid.isRowVisible(3));

    grid.removeSubtotals();
    EXPECT_EQ(column(grid, 1), (QStringList{S("a.com"), S("b.com"), S("c.com"), S("a.com")}));
    EXPECT_EQ(grid.TextMatrix(grid.Row(), 1), S("b.com"));
}

TEST(GridTableTest, SelectionByRowAndListBoxAndTheirEvents) {
    GridTable grid;
    fill(grid, {{"k1", "", 0}, {"k2", "", 0}, {"k3", "", 0}});
    Spy rowCol;
    QObject::connect(&grid, &GridTable::AfterRowColChange,
                     [&](int oldRow, int oldCol, int newRow, int newCol) {
                         ++rowCol.count;
                         rowCol.last = {oldRow, oldCol, newRow, newCol};
                     });
    grid.setRowCol(2, 1);
    ASSERT_EQ(rowCol.count, 1);
    EXPECT_EQ(rowCol.last[2], 2);
    grid.setRow(2); // no change, no event
    EXPECT_EQ(rowCol.count, 1);
    EXPECT_EQ(grid.SelectedRows(), 1);
    EXPECT_EQ(grid.SelectedRow(0), 2);
    grid.setRowColSel(3, 1);
    EXPECT_EQ(grid.SelectedRows(), 2);
    EXPECT_TRUE(grid.IsSelected(3));

    grid.setSelectionMode(GridTable::SelectionMode::ListBox);
    grid.setRow(1);
    grid.setIsSelected(3, true);
    EXPECT_EQ(grid.SelectedRows(), 2);
    EXPECT_EQ(grid.SelectedRow(0), 1);
    EXPECT_EQ(grid.SelectedRow(1), 3);
    EXPECT_EQ(grid.SelectedRow(2), -1);
    grid.setRow(2); // the current row becomes the one selected row
    EXPECT_EQ(grid.SelectedRows(), 1);
    grid.clearSelection();
    EXPECT_EQ(grid.SelectedRows(), 0);
    EXPECT_EQ(grid.SelectedRow(0), -1);
}

TEST(GridTableTest, NoHeaderGridAndComboListText) {
    GridTable grid;
    grid.setFixedRows(0);
    grid.setCols(2);
    grid.AddItem(S("alpha\t1"));
    grid.AddItem(S("beta\t0"));
    grid.setColComboList(1, S("#0;Off|#1;On"));
    EXPECT_EQ(grid.Rows(), 2);
    EXPECT_EQ(grid.DisplayText(0, 1), S("On"));
    EXPECT_EQ(grid.DisplayText(1, 1), S("Off"));
    EXPECT_EQ(grid.TextMatrix(1, 1), S("0"));
    grid.setRowCol(0, 0);
    EXPECT_EQ(grid.SelectedRow(0), 0); // with no fixed row, row 0 is a data row

    grid.ValidateEdit = [](int, int, QString& text) { return text == S("1") || text == S("0"); };
    EXPECT_FALSE(grid.commitEdit(1, 1, S("7")));
    EXPECT_TRUE(grid.commitEdit(1, 1, S("1")));
    EXPECT_EQ(grid.DisplayText(1, 1), S("On"));
}

TEST(GridTableTest, RedrawOffCoalescesChangesIntoOneNotice) {
    GridTable grid;
    grid.setCols(3);
    grid.setRows(1);
    Spy layout, cells;
    QObject::connect(&grid, &GridTable::layoutChanged, [&] { ++layout.count; });
    QObject::connect(&grid, &GridTable::cellsChanged, [&](int, int, int, int) { ++cells.count; });
    grid.setRedraw(false);
    for (int i = 0; i < 500; ++i) {
        const int r = grid.addRow();
        grid.setTextMatrix(r, 0, QString::number(i));
        grid.setCellForeColor(r, 0, 0);
    }
    EXPECT_EQ(layout.count, 0);
    EXPECT_EQ(cells.count, 0);
    grid.setRedraw(true);
    EXPECT_EQ(layout.count, 1);
    grid.setTextMatrix(3, 1, S("x"));
    EXPECT_EQ(cells.count, 1);
}

TEST(GridTableTest, TextWidthEstimatesTravelWithTheRowsAndAWriteForgetsThem) {
    auto table = std::make_shared<GridTextWidths>();
    for (int c = 0; c < 128; ++c) {
        table->advance[0][c] = 2;
        table->advance[1][c] = 3;
    }
    GridTable shown;
    shown.setTextWidths(table);
    GridTable next; // built apart from the grid on show, as a worker does
    next.assignFrom(shown, shown.Rows());
    EXPECT_EQ(next.textWidths(), table.get());
    fill(next, {{"kw1", "a.com", 8}, {"kw2", "b.org", 0}});
    next.setTextMatrix(2, 2, S("caf\u00e9"));
    next.setCellFontBold(1, 0, true);
    EXPECT_EQ(next.textWidthEstimate(1, 0), -1);
    next.estimateTextWidths();
    EXPECT_EQ(next.textWidthEstimate(1, 1), 10); // "a.com"
    EXPECT_EQ(next.textWidthEstimate(1, 0), 9);  // bold "kw1"
    EXPECT_EQ(next.textWidthEstimate(2, 2), -2); // not Latin: left to the view to measure
    EXPECT_EQ(next.textWidthEstimate(2, 1), 10);

    // Every write of a text or of boldness forgets the estimate; other cells keep theirs.
    next.setTextMatrix(1, 1, S("a-much-longer-site.com"));
    next.setCellNumber(2, 1, 5, S("5"));
    next.setCellFontBold(1, 2, true);
    EXPECT_EQ(next.textWidthEstimate(1, 1), -1);
    EXPECT_EQ(next.textWidthEstimate(2, 1), -1);
    EXPECT_EQ(next.textWidthEstimate(1, 2), -1);
    EXPECT_EQ(next.textWidthEstimate(1, 0), 9);
    next.estimateTextWidths();
    EXPECT_EQ(next.textWidthEstimate(1, 1), 44);

    // Shown with the rows; rows estimated in another table (the font changed meanwhile) are not.
    shown.adopt(next);
    EXPECT_EQ(shown.textWidthEstimate(1, 1), 44);
    GridTable older;
    older.assignFrom(shown, shown.Rows());
    older.setTextWidths(std::make_shared<GridTextWidths>(*table));
    older.estimateTextWidths();
    EXPECT_EQ(older.textWidthEstimate(1, 1), 44);
    shown.adopt(older);
    EXPECT_EQ(shown.textWidthEstimate(1, 1), -1);
}

TEST(GridTableTest, ModelShowsOnlyVisibleRowsAndResetsOncePerTurn) {
    GridTable grid;
    fill(grid, {{"kw1", "a.com", 8}, {"kw1", "b.com", 3}, {"kw2", "a.com", 5}});
    grid.setCellForeColor(2, 1, GridTable::rgb(0, 128, 0));
    GridTableModel model(&grid);
    Spy resets;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets.count; });
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), S("URL"));
    EXPECT_EQ(model.data(model.index(1, 1), Qt::ForegroundRole).value<QColor>(), QColor(0, 128, 0));

    grid.Subtotal(0, 0, {{2, GridTable::Aggregate::Minimum, S("###")}}, 0xFFFFFF, 0xFF0000);
    grid.Outline(0);
    grid.setCollapsed(4, false);
    EXPECT_EQ(resets.count, 0); // deferred
    QCoreApplication::processEvents();
    EXPECT_EQ(resets.count, 1);
    ASSERT_EQ(model.rowCount(), 3); // kw1 node, kw2 node, its row
    EXPECT_EQ(model.gridRow(0), 1);
    EXPECT_EQ(model.gridRow(2), 5);
    EXPECT_EQ(model.viewRow(2), -1);
    EXPECT_EQ(model.data(model.index(0, 2), Qt::DisplayRole).toString(), S("3"));
}

TEST(GridTableTest, ViewFollowsTheGridAndTheUsersPickReachesIt) {
    GridTableView view;
    GridTable& grid = view.grid();
    fill(grid, {{"k1", "a", 1}, {"k2", "b", 2}, {"k3", "c", 3}, {"k4", "d", 4}});
    grid.setColHidden(0, true);
    view.resize(300, 200);
    view.sync();
    EXPECT_TRUE(view.isColumnHidden(0));
    EXPECT_EQ(view.model()->rowCount(), 4);
    view.horizontalHeader()->hide(); // a window's choice outlives refills
    grid.addRow();
    view.sync();
    EXPECT_TRUE(view.horizontalHeader()->isHidden());

    grid.setRowCol(3, 1);
    EXPECT_EQ(view.currentIndex().row(), 2);

    Spy rowCol;
    QObject::connect(&grid, &GridTable::AfterRowColChange, [&](int, int, int, int) { ++rowCol.count; });
    view.setCurrentIndex(view.model()->index(0, 2)); // as a click would
    ASSERT_EQ(rowCol.count, 1);
    EXPECT_EQ(grid.Row(), 1);
    EXPECT_EQ(grid.Col(), 2);
}

namespace {
// The user drags the right edge of the column's header by dx pixels.
void dragHeaderEdge(GridTableView& view, int col, int dx) {
    QHeaderView* header = view.horizontalHeader();
    const int edge = header->sectionViewportPosition(col) + header->sectionSize(col) - 1;
    const QPointF from(edge, header->height() / 2), to(edge + dx, header->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, from, header->viewport()->mapToGlobal(from), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, to, header->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, to, header->viewport()->mapToGlobal(to), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(header->viewport(), &press);
    QCoreApplication::sendEvent(header->viewport(), &move);
    QCoreApplication::sendEvent(header->viewport(), &release);
}

// Nothing of the caption or of any shown cell of the column is cut off.
void expectColumnFits(GridTableView& view, int col) {
    const QFontMetrics cells(view.font()), header(view.horizontalHeader()->font());
    const GridTable& grid = view.grid();
    const int width = view.columnWidth(col);
    EXPECT_GE(width, header.horizontalAdvance(grid.TextMatrix(0, col)) + 8) << "caption of column " << col;
    for (int v = 0; v < view.model()->rowCount(); ++v) {
        const QString text = view.model()->index(v, col).data().toString();
        EXPECT_GE(width, cells.horizontalAdvance(text) + 4) << text.toStdString();
    }
}
} // namespace

TEST(GridTableTest, ColumnsFitCaptionsAndTextsOnEveryFillAndKeepTheUsersWidth) {
    GridTableView view;
    GridTable& grid = view.grid();
    view.resize(400, 300);
    view.show();
    auto refill = [&](const char* longest) {
        fill(grid, {{"k1", "a.com", 1}, {"k2", longest, 22}, {"k3", "b.com", 333}});
        grid.setTextMatrix(0, 2, S("Compare Competiton"));
        QCoreApplication::processEvents();
    };
    refill("www.a-rather-long-site-name.example.com/with/a/deeper/page");
    for (int c = 0; c < 3; ++c)
        expectColumnFits(view, c);
    const int wide = view.columnWidth(1);

    refill("c.com"); // each fill fits anew: shorter texts, a narrower column
    expectColumnFits(view, 1);
    EXPECT_LT(view.columnWidth(1), wide);

    // A text written into a shown cell widens its column at once.
    grid.setTextMatrix(2, 1, S("www.a-site-that-finished-its-lookup.example.org"));
    expectColumnFits(view, 1);

    // A program width is the least width; the contents may still ask for more.
    grid.setColWidth(0, 150);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.columnWidth(0), 150);

    // The user's width stays through the next fills, also one narrower than the texts.
    dragHeaderEdge(view, 1, -40);
    const int users = view.columnWidth(1);
    ASSERT_LT(users, wide);
    EXPECT_EQ(view.userColumnWidth(1), users);
    refill("www.a-rather-long-site-name.example.com/with/a/deeper/page");
    EXPECT_EQ(view.columnWidth(1), users);
    grid.setTextMatrix(1, 1, S("www.an-even-longer-site-name.example.com/and/a/page"));
    EXPECT_EQ(view.columnWidth(1), users);
    expectColumnFits(view, 2); // the others still fit
}

TEST(GridTableTest, ColumnsFitRowsEstimatedApartAndTextsWrittenSince) {
    GridTableView view;
    GridTable& grid = view.grid();
    view.resize(400, 300);
    view.show(); // the view hands its table of advances to the grid
    ASSERT_NE(grid.textWidths(), nullptr);
    fill(grid, {});
    QCoreApplication::processEvents();

    GridTable next; // rows built apart, as a worker builds them, their texts estimated there
    next.assignFrom(grid, grid.Rows());
    for (int i = 0; i < 10; ++i)
        next.setTextMatrix(next.addRow(), 1, QStringLiteral("site-%1.example.com").arg(i));
    const int written = next.addRow();
    next.setTextMatrix(written, 1, S("a.com"));
    next.estimateTextWidths();
    // Written after the estimates: measured all the same, though it was the narrowest.
    next.setTextMatrix(written, 1, S("www.a-much-longer-site-name.example.com/with/a/page"));
    grid.adopt(next);
    QCoreApplication::processEvents();
    expectColumnFits(view, 1);

    // Asked to fit after a text got shorter, the column fits anew, narrower.
    const int wide = view.columnWidth(1);
    grid.setTextMatrix(written, 1, S("x.com"));
    grid.AutoSize(1);
    EXPECT_LT(view.columnWidth(1), wide);
    expectColumnFits(view, 1);
}
