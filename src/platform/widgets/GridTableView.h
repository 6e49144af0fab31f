#pragma once

#include <QTableView>
#include <memory>

class GridTable;
class GridTableModel;

// A QTableView showing a GridTable: header from the fixed row, hidden columns and widths from the
// grid, the outline's marks in the outline column (a click on the mark or a double click on a node
// collapses or expands it), the grid's current cell, selection and top row kept in step both ways,
// and in-place editing of editable columns (a drop-down for columns with a combo list).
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

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    void afterReset();
    void applyColumns();
    void applySelection();
    void applyTopRow();
    void applySelectionMode();
    bool toggleNodeAt(const QModelIndex& index);

    std::unique_ptr<GridTable> m_ownGrid;
    GridTable* m_grid = nullptr;
    GridTableModel* m_model = nullptr;
    bool m_applying = false;
    int m_shownFixedRows = -1;
};
