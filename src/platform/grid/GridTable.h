#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Advances of the characters below 128 in a view's font, normal and bold. Text made of them is
// estimated by summing (no shaping: a few pixels over at most) on any thread; other text is not.
struct GridTextWidths {
    int advance[2][128] = {};
    // -2 when the text has a character outside the table.
    int estimate(const QString& text, bool bold) const;
};

// The grid control's model as plain data: a text matrix whose first FixedRows rows are captions,
// per-cell colours, pictures and numbers, column keys and formats, subtotal rows with an outline,
// the current cell, the selection and the top row. Logic fills and reads it without widgets;
// GridTableView shows it in a QTableView.
//
// Rows and columns count from 0; row 0 is the caption row when FixedRows is 1. Colours are Windows
// colour values (0x00BBGGRR); DefaultColor leaves the view's own colour.
//
// Change notices: while Redraw is on, a cell write emits cellsChanged and a change of rows, columns,
// outline or visibility emits layoutChanged; while it is off nothing is emitted and switching it on
// emits one layoutChanged when anything changed. The program's events (AfterRowColChange,
// SelChange, AfterCollapse) are emitted whatever Redraw says, as the program relies on them.
class GridTable : public QObject {
    Q_OBJECT
public:
    static constexpr uint32_t DefaultColor = 0xFFFFFFFFu;

    enum class SortOrder { None, Ascending, Descending };
    enum class SelectionMode { Free, ByRow, ListBox };
    enum class Aggregate { Minimum, Maximum, Sum, Count };

    struct SubtotalColumn {
        int column = 0;
        Aggregate function = Aggregate::Minimum;
        QString format; // vb::Format pattern; empty: plain number text
    };

    explicit GridTable(QObject* parent = nullptr);
    ~GridTable() override;

    // Shape.
    int Rows() const { return static_cast<int>(m_rows.size()); }
    void setRows(int rows); // cuts or appends empty rows
    int Cols() const { return static_cast<int>(m_cols.size()); }
    void setCols(int cols);
    int FixedRows() const { return m_fixedRows; }
    void setFixedRows(int fixedRows); // 0 or 1
    void reserveRows(int rows);

    // Rows. Indexes out of range throw VbError 9 ("Subscript out of range"), as the control did.
    int addRow(); // appends an empty row, returns its index
    // Tab-separated texts into the columns of a new row at `row` (-1: at the end); returns it.
    int AddItem(const QString& tabSeparatedTexts, int row = -1);
    void insertRow(int row);
    void RemoveItem(int row);
    bool RowHidden(int row) const;
    void setRowHidden(int row, bool hidden);
    QVariant RowData(int row) const;
    void setRowData(int row, const QVariant& data);

    // Cells.
    QString TextMatrix(int row, int col) const;
    // The text read in place (no copy), for passes over many cells; valid until the cell changes.
    const QString& textRef(int row, int col) const;
    void setTextMatrix(int row, int col, const QString& text); // forgets a number
    // A number kept beside its shown text, so sorting and summaries never re-read the text.
    std::optional<double> CellNumber(int row, int col) const;
    void setCellNumber(int row, int col, double number, const QString& text);
    uint32_t CellForeColor(int row, int col) const;
    void setCellForeColor(int row, int col, uint32_t color);
    uint32_t CellBackColor(int row, int col) const;
    void setCellBackColor(int row, int col, uint32_t color);
    void setRowBackColor(int row, uint32_t color);
    void setRowForeColor(int row, uint32_t color);
    // Picture: an icon theme name or a resource path, resolved by the view.
    QString CellPicture(int row, int col) const;
    void setCellPicture(int row, int col, const QString& picture);
    bool CellFontBold(int row, int col) const;
    void setCellFontBold(int row, int col, bool bold);
    // Widths of the cells' texts estimated where the rows are built (a worker thread building a
    // grid's next contents), so the view need not read every text to fit its columns. The view
    // hands over its table; a copy of the grid takes it along; a cell's write forgets its estimate.
    void setTextWidths(std::shared_ptr<const GridTextWidths> widths);
    const GridTextWidths* textWidths() const { return m_textWidths.get(); }
    void estimateTextWidths(); // the cells not estimated yet (nothing without a table)
    // -1: not estimated; -2: not to be estimated from the table.
    int textWidthEstimate(int row, int col) const;
    // Empties texts, numbers, colours and pictures of the range (rows and columns kept).
    void clearCells(int row1, int col1, int row2, int col2);

    // Columns.
    QString ColKey(int col) const;
    void setColKey(int col, const QString& key);
    int ColIndex(const QString& key) const; // first column with the key, without regard to case; -1
    bool ColHidden(int col) const;
    void setColHidden(int col, bool hidden);
    int ColWidth(int col) const; // pixels; -1: the view's default
    void setColWidth(int col, int width);
    int ColAlignment(int col) const; // Qt::Alignment flags; 0: the view's default
    void setColAlignment(int col, int alignment);
    SortOrder ColSort(int col) const;
    void setColSort(int col, SortOrder order);
    bool ColEditable(int col) const;
    void setColEditable(int col, bool editable);
    // Drop-down list of an editable column: "#0;Off|#1;On" (value;shown text) or "a|b|c".
    QString ColComboList(int col) const;
    void setColComboList(int col, const QString& list);
    // Shown text of a cell: the combo entry for its value when the column has such a list.
    QString DisplayText(int row, int col) const;
    // Moves column `col` to `position` with its cells, key, caption and formats.
    void setColPosition(int col, int position);
    // Asks the view to fit the column's width to its contents (no view: nothing).
    void AutoSize(int col);

    // Sorting of the rows below the fixed rows. Numbers compare as numbers and before texts;
    // texts compare without regard to case. Equal rows keep their order.
    void Sort(int col, SortOrder order);
    // By every column with a sort order, leftmost first.
    void SortByColSort();

    // Outline. A subtotal row is a node; the rows below it down to the next node of the same or a
    // lower level are its children.
    bool IsSubtotal(int row) const;
    void setIsSubtotal(int row, bool subtotal);
    int RowOutlineLevel(int row) const;
    void setRowOutlineLevel(int row, int level);
    // One subtotal row above each run of rows with equal values in `groupOn` (rows sorted by it):
    // the run's value in `captionColumn`, each total column aggregated over the numbers of the
    // run's cells (cells without a number take no part; no number gives an empty cell).
    void Subtotal(int groupOn, int captionColumn, const std::vector<SubtotalColumn>& totals,
                  uint32_t backColor, uint32_t foreColor, int outlineLevel = 0);
    void removeSubtotals();
    int ParentRow(int row) const; // the node above the row; -1 when none
    bool IsCollapsed(int row) const;
    void setCollapsed(int row, bool collapsed); // emits AfterCollapse for a node
    // Collapses every node whose level is `level` or deeper and expands the others (-1: expand all).
    void Outline(int level);
    int OutlineCol() const { return m_outlineCol; }
    void setOutlineCol(int col);
    // Shown: not hidden and under no collapsed node. Fixed rows count as shown.
    bool isRowVisible(int row) const;
    std::vector<int> visibleRows() const; // rows below the fixed rows, in order

    // Current cell and selection.
    SelectionMode selectionMode() const { return m_selectionMode; }
    void setSelectionMode(SelectionMode mode);
    int Row() const { return m_row; }
    int Col() const { return m_col; }
    void setRow(int row) { setRowCol(row, m_col); }
    void setCol(int col) { setRowCol(m_row, col); }
    // Makes the cell current and the selection that cell's row (ListBox: that row alone);
    // raises AfterRowColChange when the cell changed and SelChange when the selection did.
    void setRowCol(int row, int col);
    int RowSel() const { return m_rowSel; }
    int ColSel() const { return m_colSel; }
    // Extends the selection from the current cell to (rowSel, colSel) in Free and ByRow modes.
    void setRowColSel(int rowSel, int colSel);
    int SelectedRows() const;
    int SelectedRow(int index) const; // in row order; -1 past the end
    bool IsSelected(int row) const;
    void setIsSelected(int row, bool selected);
    void clearSelection();
    void selectAllRows();
    // ListBox mode: exactly these rows are selected (one SelChange); the user's picks in the view.
    void replaceSelection(const std::vector<int>& rows);

    int TopRow() const { return m_topRow; }
    void setTopRow(int row);                     // asks the view to scroll
    void noteTopRow(int row) { m_topRow = row; } // the view reports a user's scroll

    bool Redraw() const { return m_redraw; }
    void setRedraw(bool redraw);

    // Counts the changes that replace what the grid shows (rows added, removed, sorted, grouped,
    // columns moved); cell edits, colours, collapsing and the selection leave it as it is.
    quint64 fillSerial() const { return m_fillSerial; }
    // Counts the moves of the current cell and the changes of the selection (the user's and the
    // program's); rows moving under them (sort, grouping) and adopt leave it as it is.
    quint64 selectionSerial() const { return m_selectionSerial; }

    // Becomes a copy of `other` (columns, captions, outline, current cell and selection) keeping
    // only its first `rows` rows; builds a grid's next contents apart from the grid on show.
    void assignFrom(const GridTable& other, int rows);
    // Takes rows, columns, outline, current cell and selection from `other` in one change
    // (its top row and selection mode stay); `other` is left with the rows this grid had.
    // With keepCurrentCell the current cell and selection stay this grid's (cut to the new rows):
    // a choice made while `other` was being built is not undone behind the user's back.
    void adopt(GridTable& other, bool keepCurrentCell = false);

    // Edit hooks of the view: return false to refuse (the edited text may be changed in place).
    std::function<bool(int row, int col)> BeforeEdit;
    std::function<bool(int row, int col, QString& text)> ValidateEdit;
    // A committed edit from the view; raises AfterEdit.
    bool commitEdit(int row, int col, const QString& text);

    // Windows colour value to Qt and back.
    static uint32_t rgb(int red, int green, int blue) {
        return static_cast<uint32_t>(red) | (static_cast<uint32_t>(green) << 8) |
               (static_cast<uint32_t>(blue) << 16);
    }

signals:
    void AfterRowColChange(int oldRow, int oldCol, int newRow, int newCol);
    void SelChange();
    void AfterCollapse(int row, bool collapsed);
    void AfterEdit(int row, int col);
    // View notices.
    void cellsChanged(int row1, int col1, int row2, int col2);
    void layoutChanged();
    void selectionChangedByProgram();
    void topRowRequested(int row);
    void autoSizeRequested(int col);

private:
    struct Cell {
        QString text;
        QString picture;
        double number = 0;
        uint32_t fore = DefaultColor;
        uint32_t back = DefaultColor;
        bool hasNumber = false;
        bool bold = false;
        int widthEstimate = -1; // of the text in m_textWidths; -1 not estimated
    };
    struct RowRec {
        std::vector<Cell> cells;
        QVariant data;
        int level = 0;
        bool subtotal = false;
        bool collapsed = false;
        bool hidden = false;
        bool selected = false; // ListBox mode
    };
    struct ColRec {
        QString key;
        QString comboList;
        int width = -1;
        int alignment = 0;
        SortOrder sort = SortOrder::None;
        bool hidden = false;
        bool editable = false;
    };

    void checkRow(int row) const;
    void checkCell(int row, int col) const;
    Cell& cell(int row, int col);
    const Cell& cell(int row, int col) const;
    void cellChanged(int row, int col);
    void rowChanged(int row);
    void structureChanged();
    void contentsReplaced(); // a structure change that is a new fill
    void clampCurrent();
    void sortRows(const std::vector<std::pair<int, SortOrder>>& keys);
    void forgetTextWidths();

    std::vector<RowRec> m_rows;
    std::vector<ColRec> m_cols;
    int m_fixedRows = 1;
    int m_outlineCol = 0;
    SelectionMode m_selectionMode = SelectionMode::ByRow;
    int m_row = -1;
    int m_col = 0;
    int m_rowSel = -1;
    int m_colSel = 0;
    int m_topRow = 0;
    bool m_redraw = true;
    bool m_changedWhileOff = false;
    quint64 m_fillSerial = 0;
    quint64 m_selectionSerial = 0;
    std::shared_ptr<const GridTextWidths> m_textWidths;
};
