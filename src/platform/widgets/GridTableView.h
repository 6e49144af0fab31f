#pragma once

#include <QFontMetrics>
#include <QHash>
#include <QTableView>
#include <algorithm>
#include <memory>
#include <optional>

class GridTable;
struct GridTextWidths;
class GridTableModel;

// A QTableView showing a GridTable: header from the fixed row, hidden columns and widths from the
// grid, the outline's marks in the outline column (a click on the mark or a double click on a node
// collapses or expands it), the grid's current cell, selection and top row kept in step both ways,
// and in-place editing of editable columns (a drop-down for columns with a combo list).
// Columns fit their caption and the texts shown: on each fill exactly, in between they only grow
// (a program width is the least width); a column the user has resized keeps the user's width.
// The window sets the object name (the program's control name).
class GridTableView : public QTableView {
    Q_OBJECT
public:
    // Shows `grid` when given, else a grid of its own.
    explicit GridTableView(QWidget* parent = nullptr, GridTable* grid = nullptr);
    ~GridTableView() override;

    GridTable& grid() const { return *m_grid; }
    GridTableModel& gridModel() const { return *m_model; }

    // Brings the view up to date with the grid now (a pending reset, columns, selection, top row).
    void sync();

    // The width the user gave the column by dragging its header edge; -1 when none.
    int userColumnWidth(int col) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void afterReset();
    void applyColumns();
    void applySelection();
    void applyTopRow();
    void applySelectionMode();
    bool toggleNodeAt(const QModelIndex& index);
    // Widths of the columns' captions and of the widest texts shown in them (shown rows only).
    std::vector<int> contentWidths(const std::vector<int>& cols);
    int textWidth(const QString& text, bool bold);
    int estimatedWidth(const QString& text, bool bold);
    const GridTextWidths& charWidths();
    const QFontMetrics& metrics(bool bold);
    void fitColumns(const std::vector<int>& cols, bool exact);
    void fitColumns(bool exact);
    void autoSizeColumn(int col);
    void growToCells(int row1, int col1, int row2, int col2);
    void applyColumnWidth(int col);

    std::unique_ptr<GridTable> m_ownGrid;
    GridTable* m_grid = nullptr;
    GridTableModel* m_model = nullptr;
    bool m_applying = false;
    bool m_sizing = false; // the program is setting column widths
    int m_shownFixedRows = -1;
    quint64 m_fittedFill = ~quint64(0);
    bool m_shownRowsChanged = true;
    std::vector<int> m_contentWidths;    // by column, -1 unknown
    std::vector<int> m_userWidths;       // by column, -1 none
    std::vector<char> m_exactWidths;     // by column: fitted exactly since its cells last changed
    QHash<QString, int> m_textWidths[2]; // normal, bold
    std::shared_ptr<const GridTextWidths> m_charWidths; // shared with the grid
    std::optional<QFontMetrics> m_metrics[2];
};
