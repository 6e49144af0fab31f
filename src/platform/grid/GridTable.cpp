/*
 * Holds the data behind a grid control: rows of cells (text, optional number, colours, bold,
 * picture, cached text width), per-column settings, 0 or 1 fixed header rows, outline subtotal
 * rows, and the current cell with its selection. Each mutator reports to views through
 * cellsChanged or layoutChanged; while redraw is off it only sets m_changedWhileOff, and
 * setRedraw(true) then emits one layoutChanged. Any change to the shape or order of rows or
 * columns goes through contentsReplaced, which bumps m_fillSerial. Bad row or column indexes throw
 * vb::VbError(ErrSubscript), and sorting and subtotals only rearrange rows below the fixed rows,
 * remapping the current and selection rows as they go.
 */
#include "platform/grid/GridTable.h"

#include "platform/vb/VbError.h"
#include "platform/vb/VbNumber.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

GridTable::GridTable(QObject* parent) : QObject(parent) {}

GridTable::~GridTable() = default;

// ---- shape ----

void GridTable::setRows(int rows) {
    // Negative counts become 0. Shrinking drops the trailing rows, and growing appends rows with
    // one blank cell per column, so each row keeps exactly Cols() cells.
    rows = std::max(rows, 0);
    if (rows == Rows())
        return;
    if (rows < Rows()) {
        m_rows.resize(static_cast<size_t>(rows));
    } else {
        m_rows.reserve(static_cast<size_t>(rows));
        while (Rows() < rows) {
            RowRec rec;
            rec.cells.resize(m_cols.size());
            m_rows.push_back(std::move(rec));
        }
    }
    // Pulls the current and selection rows back onto the last remaining row, or to -1 when no rows
    // are left.
    clampCurrent();
    contentsReplaced();
}

void GridTable::setCols(int cols) {
    cols = std::max(cols, 0);
    if (cols == Cols())
        return;
    // Every row's cell vector is resized along with the column records; the unchecked indexing
    // elsewhere relies on row width equalling Cols().
    m_cols.resize(static_cast<size_t>(cols));
    for (RowRec& rec : m_rows)
        rec.cells.resize(static_cast<size_t>(cols));
    // With no columns the column indexes clamp to 0.
    m_col = std::clamp(m_col, 0, std::max(cols - 1, 0));
    m_colSel = std::clamp(m_colSel, 0, std::max(cols - 1, 0));
    m_outlineCol = std::clamp(m_outlineCol, 0, std::max(cols - 1, 0));
    contentsReplaced();
}

void GridTable::setFixedRows(int fixedRows) {
    // Only 0 or 1 fixed rows are possible; any other value is clamped into that range.
    m_fixedRows = std::clamp(fixedRows, 0, 1);
    structureChanged();
}

void GridTable::reserveRows(int rows) {
    // Reserves capacity only; no rows are created and no signal is sent.
    m_rows.reserve(static_cast<size_t>(std::max(rows, 0)));
}

// ---- rows ----

int GridTable::addRow() {
    RowRec rec;
    rec.cells.resize(m_cols.size());
    m_rows.push_back(std::move(rec));
    contentsReplaced();
    return Rows() - 1;
}

int GridTable::AddItem(const QString& tabSeparatedTexts, int row) {
    // An index outside 0..Rows()-1 appends a row; otherwise the new row is inserted before the
    // given one. Both paths already emit contentsReplaced.
    if (row < 0 || row >= Rows()) {
        row = addRow();
    } else {
        insertRow(row);
    }
    // Parts beyond the last column are dropped and missing parts leave blank cells; for example
    // "a\tb" in a 3-column grid fills columns 0 and 1.
    const QStringList parts = tabSeparatedTexts.split(QLatin1Char('\t'));
    for (int c = 0; c < parts.size() && c < Cols(); ++c)
        m_rows[static_cast<size_t>(row)].cells[static_cast<size_t>(c)].text = parts[c];
    rowChanged(row);
    return row;
}

void GridTable::insertRow(int row) {
    // row == Rows() is allowed and appends.
    if (row < 0 || row > Rows())
        throw vb::VbError(vb::ErrSubscript);
    RowRec rec;
    rec.cells.resize(m_cols.size());
    m_rows.insert(m_rows.begin() + row, std::move(rec));
    // The current and selection rows move down with the row they were on, so they keep pointing at
    // the same data.
    if (m_row >= row)
        ++m_row;
    if (m_rowSel >= row)
        ++m_rowSel;
    contentsReplaced();
}

void GridTable::RemoveItem(int row) {
    checkRow(row);
    m_rows.erase(m_rows.begin() + row);
    // Rows after the removed one shift up. If the removed row was current, the index stays put and
    // so lands on the next row, or it is clamped when the last row was removed.
    if (m_row > row)
        --m_row;
    if (m_rowSel > row)
        --m_rowSel;
    clampCurrent();
    contentsReplaced();
}

bool GridTable::RowHidden(int row) const {
    checkRow(row);
    return m_rows[static_cast<size_t>(row)].hidden;
}

void GridTable::setRowHidden(int row, bool hidden) {
    checkRow(row);
    m_rows[static_cast<size_t>(row)].hidden = hidden;
    structureChanged();
}

QVariant GridTable::RowData(int row) const {
    checkRow(row);
    return m_rows[static_cast<size_t>(row)].data;
}

void GridTable::setRowData(int row, const QVariant& data) {
    checkRow(row);
    m_rows[static_cast<size_t>(row)].data = data;
}

// ---- cells ----

void GridTable::checkRow(int row) const {
    // Row-only check used by the row-level accessors; cell accessors use checkCell, which also
    // checks the column.
    if (row < 0 || row >= Rows())
        throw vb::VbError(vb::ErrSubscript);
}

void GridTable::checkCell(int row, int col) const {
    if (row < 0 || row >= Rows() || col < 0 || col >= Cols())
        throw vb::VbError(vb::ErrSubscript);
}

GridTable::Cell& GridTable::cell(int row, int col) {
    checkCell(row, col);
    return m_rows[static_cast<size_t>(row)].cells[static_cast<size_t>(col)];
}

const GridTable::Cell& GridTable::cell(int row, int col) const {
    checkCell(row, col);
    return m_rows[static_cast<size_t>(row)].cells[static_cast<size_t>(col)];
}

QString GridTable::TextMatrix(int row, int col) const {
    return cell(row, col).text;
}

// Returns a reference into the cell, valid only until rows or columns are next reshaped.
const QString& GridTable::textRef(int row, int col) const {
    return cell(row, col).text;
}

void GridTable::setTextMatrix(int row, int col, const QString& text) {
    Cell& c = cell(row, col);
    c.text = text;
    // -1 marks the cached width as stale so estimateTextWidths recomputes it. The stored number is
    // dropped, so sorting and subtotals read the cell as text from now on.
    c.widthEstimate = -1;
    c.hasNumber = false;
    c.number = 0;
    cellChanged(row, col);
}

std::optional<double> GridTable::CellNumber(int row, int col) const {
    const Cell& c = cell(row, col);
    if (!c.hasNumber)
        return std::nullopt;
    return c.number;
}

// The text is what is shown, while the number is what sorting, grouping and subtotals use.
void GridTable::setCellNumber(int row, int col, double number, const QString& text) {
    Cell& c = cell(row, col);
    c.text = text;
    c.widthEstimate = -1;
    c.number = number;
    c.hasNumber = true;
    cellChanged(row, col);
}

uint32_t GridTable::CellForeColor(int row, int col) const {
    return cell(row, col).fore;
}

void GridTable::setCellForeColor(int row, int col, uint32_t color) {
    cell(row, col).fore = color;
    cellChanged(row, col);
}

uint32_t GridTable::CellBackColor(int row, int col) const {
    return cell(row, col).back;
}

void GridTable::setCellBackColor(int row, int col, uint32_t color) {
    cell(row, col).back = color;
    cellChanged(row, col);
}

// Recolours the whole row and reports it with a single rowChanged.
void GridTable::setRowBackColor(int row, uint32_t color) {
    checkRow(row);
    for (Cell& c : m_rows[static_cast<size_t>(row)].cells)
        c.back = color;
    rowChanged(row);
}

void GridTable::setRowForeColor(int row, uint32_t color) {
    checkRow(row);
    for (Cell& c : m_rows[static_cast<size_t>(row)].cells)
        c.fore = color;
    rowChanged(row);
}

QString GridTable::CellPicture(int row, int col) const {
    return cell(row, col).picture;
}

void GridTable::setCellPicture(int row, int col, const QString& picture) {
    cell(row, col).picture = picture;
    cellChanged(row, col);
}

bool GridTable::CellFontBold(int row, int col) const {
    return cell(row, col).bold;
}

void GridTable::setCellFontBold(int row, int col, bool bold) {
    Cell& c = cell(row, col);
    c.bold = bold;
    // Bold text uses the other advance table, so the cached width is marked stale.
    c.widthEstimate = -1;
    cellChanged(row, col);
}

// Sums per-character advances from the bold or regular table. For example, advances of 6 for 'a'
// and 7 for 'b' give 13 for "ab". Any character at or above 128 returns -2, a value the cache
// keeps as "cannot estimate", distinct from -1 (not yet estimated).
int GridTextWidths::estimate(const QString& text, bool bold) const {
    const int* table = advance[bold ? 1 : 0];
    int width = 0;
    for (const QChar c : text) {
        if (c.unicode() >= 128)
            return -2;
        width += table[c.unicode()];
    }
    return width;
}

void GridTable::setTextWidths(std::shared_ptr<const GridTextWidths> widths) {
    // Passing the same table object again changes nothing and keeps the cached estimates.
    if (widths == m_textWidths)
        return;
    m_textWidths = std::move(widths);
    forgetTextWidths();
}

void GridTable::forgetTextWidths() {
    for (RowRec& rec : m_rows)
        for (Cell& c : rec.cells)
            c.widthEstimate = -1;
}

// Fills only entries marked -1. Empty text gets 0 without consulting the table. With no table set,
// entries stay at -1.
void GridTable::estimateTextWidths() {
    if (!m_textWidths)
        return;
    for (RowRec& rec : m_rows)
        for (Cell& c : rec.cells)
            if (c.widthEstimate == -1)
                c.widthEstimate = c.text.isEmpty() ? 0 : m_textWidths->estimate(c.text, c.bold);
}

int GridTable::textWidthEstimate(int row, int col) const {
    return cell(row, col).widthEstimate;
}

// The corners may be given in either order. Cleared cells are reset to a default Cell, so colours,
// number and bold go too, not just the text.
void GridTable::clearCells(int row1, int col1, int row2, int col2) {
    checkCell(row1, col1);
    checkCell(row2, col2);
    for (int r = std::min(row1, row2); r <= std::max(row1, row2); ++r)
        for (int c = std::min(col1, col2); c <= std::max(col1, col2); ++c)
            m_rows[static_cast<size_t>(r)].cells[static_cast<size_t>(c)] = Cell{};
    if (m_redraw)
        emit cellsChanged(std::min(row1, row2), std::min(col1, col2), std::max(row1, row2),
                          std::max(col1, col2));
    else
        m_changedWhileOff = true;
}

void GridTable::cellChanged(int row, int col) {
    if (m_redraw)
        emit cellsChanged(row, col, row, col);
    else
        m_changedWhileOff = true;
}

// Covers the whole row, from column 0 to the last column (0 when there are none).
void GridTable::rowChanged(int row) {
    if (m_redraw)
        emit cellsChanged(row, 0, row, std::max(Cols() - 1, 0));
    else
        m_changedWhileOff = true;
}

void GridTable::structureChanged() {
    if (m_redraw)
        emit layoutChanged();
    else
        m_changedWhileOff = true;
}

void GridTable::contentsReplaced() {
    ++m_fillSerial;
    structureChanged();
}

// Copies the first `rows` rows of `other` (clamped to its row count) plus its columns, view state
// and width tables. Because the width table pointer is shared, the copied width estimates stay
// valid.
void GridTable::assignFrom(const GridTable& other, int rows) {
    rows = std::clamp(rows, 0, other.Rows());
    m_rows.assign(other.m_rows.begin(), other.m_rows.begin() + rows);
    m_cols = other.m_cols;
    m_fixedRows = other.m_fixedRows;
    m_outlineCol = other.m_outlineCol;
    m_selectionMode = other.m_selectionMode;
    m_row = other.m_row;
    m_col = other.m_col;
    m_rowSel = other.m_rowSel;
    m_colSel = other.m_colSel;
    m_topRow = other.m_topRow;
    m_textWidths = other.m_textWidths;
    clampCurrent();
    contentsReplaced();
}

void GridTable::adopt(GridTable& other, bool keepCurrentCell) {
    // Swapped, not moved: freeing the old rows is left to whoever frees `other`.
    std::swap(m_rows, other.m_rows);
    std::swap(m_cols, other.m_cols);
    m_fixedRows = other.m_fixedRows;
    m_outlineCol = other.m_outlineCol;
    // Keeping the current cell keeps this table's row indexes, which clampCurrent later caps, and
    // caps the column indexes to the new width.
    if (keepCurrentCell) {
        m_col = std::min(m_col, std::max(Cols() - 1, 0));
        m_colSel = std::min(m_colSel, std::max(Cols() - 1, 0));
    } else {
        m_row = other.m_row;
        m_col = other.m_col;
        m_rowSel = other.m_rowSel;
        m_colSel = other.m_colSel;
    }
    if (other.m_textWidths != m_textWidths)
        forgetTextWidths(); // estimated in another font
    clampCurrent();
    contentsReplaced();
}

// ---- columns ----

namespace {
// Throws the same subscript error as checkRow and checkCell for column indexes outside 0..cols-1.
void checkCol(int col, int cols) {
    if (col < 0 || col >= cols)
        throw vb::VbError(vb::ErrSubscript);
}
} // namespace

QString GridTable::ColKey(int col) const {
    checkCol(col, Cols());
    return m_cols[static_cast<size_t>(col)].key;
}

void GridTable::setColKey(int col, const QString& key) {
    checkCol(col, Cols());
    m_cols[static_cast<size_t>(col)].key = key;
}

// Case-insensitive. The first matching column wins, and -1 means no column has that key.
int GridTable::ColIndex(const QString& key) const {
    for (int c = 0; c < Cols(); ++c)
        if (m_cols[static_cast<size_t>(c)].key.compare(key, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

bool GridTable::ColHidden(int col) const {
    checkCol(col, Cols());
    return m_cols[static_cast<size_t>(col)].hidden;
}

void GridTable::setColHidden(int col, bool hidden) {
    checkCol(col, Cols());
    // No signal when the flag is unchanged.
    if (m_cols[static_cast<size_t>(col)].hidden == hidden)
        return;
    m_cols[static_cast<size_t>(col)].hidden = hidden;
    structureChanged();
}

int GridTable::ColWidth(int col) const {
    checkCol(col, Cols());
    return m_cols[static_cast<size_t>(col)].width;
}

void GridTable::setColWidth(int col, int width) {
    checkCol(col, Cols());
    m_cols[static_cast<size_t>(col)].width = width;
    structureChanged();
}

int GridTable::ColAlignment(int col) const {
    checkCol(col, Cols());
    return m_cols[static_cast<size_t>(col)].alignment;
}

void GridTable::setColAlignment(int col, int alignment) {
    checkCol(col, Cols());
    m_cols[static_cast<size_t>(col)].alignment = alignment;
    structureChanged();
}

GridTable::SortOrder GridTable::ColSort(int col) const {
    checkCol(col, Cols());
    return m_cols[static_cast<size_t>(col)].sort;
}

// Stores the order only, without a signal; it takes effect when SortByColSort runs.
void GridTable::setColSort(int col, SortOrder order) {
    checkCol(col, Cols());
    m_cols[static_cast<size_t>(col)].sort = order;
}

bool GridTable::ColEditable(int col) const {
    checkCol(col, Cols());
    return m_cols[static_cast<size_t>(col)].editable;
}

void GridTable::setColEditable(int col, bool editable) {
    checkCol(col, Cols());
    m_cols[static_cast<size_t>(col)].editable = editable;
}

QString GridTable::ColComboList(int col) const {
    checkCol(col, Cols());
    return m_cols[static_cast<size_t>(col)].comboList;
}

void GridTable::setColComboList(int col, const QString& list) {
    checkCol(col, Cols());
    m_cols[static_cast<size_t>(col)].comboList = list;
    structureChanged();
}

// Looks up the cell text among the column's combo entries of the form "#value;shown", separated by
// '|'. For example, with "#1;Yes|#0;No" a cell holding "1" shows "Yes". Fixed rows, entries
// without '#' or ';', and texts that match no entry show the raw text.
QString GridTable::DisplayText(int row, int col) const {
    const Cell& c = cell(row, col);
    const QString& list = m_cols[static_cast<size_t>(col)].comboList;
    if (list.isEmpty() || row < m_fixedRows)
        return c.text;
    for (const QString& entry : list.split(QLatin1Char('|'))) {
        if (!entry.startsWith(QLatin1Char('#')))
            continue;
        const int semi = entry.indexOf(QLatin1Char(';'));
        if (semi < 0)
            continue;
        if (entry.mid(1, semi - 1) == c.text)
            return entry.mid(semi + 1);
    }
    return c.text;
}

void GridTable::setColPosition(int col, int position) {
    checkCol(col, Cols());
    checkCol(position, Cols());
    if (col == position)
        return;
    // Moves one element from `col` to `position`, used for the column records and for every row's
    // cells so they stay aligned.
    auto move = [&](auto& vec) {
        auto item = std::move(vec[static_cast<size_t>(col)]);
        vec.erase(vec.begin() + col);
        vec.insert(vec.begin() + position, std::move(item));
    };
    move(m_cols);
    for (RowRec& rec : m_rows)
        move(rec.cells);
    // Keeps indexes on the same data. Moving column 1 to 3 sends 1 to 3 and shifts 2 and 3 down to
    // 1 and 2; moving 3 to 1 shifts 1 and 2 up to 2 and 3.
    auto remap = [&](int c) {
        if (c == col)
            return position;
        if (col < position && c > col && c <= position)
            return c - 1;
        if (col > position && c >= position && c < col)
            return c + 1;
        return c;
    };
    m_col = remap(m_col);
    m_colSel = remap(m_colSel);
    m_outlineCol = remap(m_outlineCol);
    contentsReplaced();
}

void GridTable::AutoSize(int col) {
    checkCol(col, Cols());
    // Only emits the request; working out the width is left to the listener.
    emit autoSizeRequested(col);
}

// ---- sorting ----

namespace {
struct SortKey {
    QString folded;
    double number = 0;
    // In ascending order, empty cells come before numbers and numbers before texts.
    int kind = 0; // 0 empty, 1 number, 2 text
};

// A text that reads as a number sorts as one ("9" before "10"), as the grid's generic sort does.
std::optional<double> numericText(const QString& text) {
    // Surrounding spaces are ignored, and only texts that start with a digit, sign or point are
    // passed on to vb::IsNumeric.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QChar first = trimmed.front();
    if (!first.isDigit() && first != QLatin1Char('+') && first != QLatin1Char('-') &&
        first != QLatin1Char('.'))
        return std::nullopt;
    if (!vb::IsNumeric(trimmed))
        return std::nullopt;
    return vb::CDbl(trimmed);
}

// Keys of different kinds compare by kind alone. Numbers compare by value and texts by their
// case-folded forms; two empty keys compare equal.
int compareKeys(const SortKey& a, const SortKey& b) {
    if (a.kind != b.kind)
        return a.kind < b.kind ? -1 : 1;
    if (a.kind == 1)
        return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
    if (a.kind == 2)
        return a.folded.compare(b.folded);
    return 0;
}
} // namespace

void GridTable::sortRows(const std::vector<std::pair<int, SortOrder>>& keys) {
    const int first = m_fixedRows;
    const int count = Rows() - first;
    if (count < 2 || keys.empty())
        return;
    const size_t nk = keys.size();
    // Keys are worked out once, nk per row in row-major order, so the comparator never re-parses
    // cell text. A cell's stored number takes precedence over its text.
    std::vector<SortKey> table(static_cast<size_t>(count) * nk);
    for (int i = 0; i < count; ++i) {
        const RowRec& rec = m_rows[static_cast<size_t>(first + i)];
        for (size_t k = 0; k < nk; ++k) {
            const Cell& c = rec.cells[static_cast<size_t>(keys[k].first)];
            SortKey& key = table[static_cast<size_t>(i) * nk + k];
            if (c.hasNumber) {
                key.kind = 1;
                key.number = c.number;
            } else if (const auto number = numericText(c.text)) {
                key.kind = 1;
                key.number = *number;
            } else if (!c.text.isEmpty()) {
                key.kind = 2;
                key.folded = c.text.toCaseFolded();
            }
        }
    }
    std::vector<int> order(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        order[static_cast<size_t>(i)] = i;
    // Stable, so rows that tie on every key keep their previous relative order. Descending negates
    // the comparison, which puts texts first and empties last.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        for (size_t k = 0; k < nk; ++k) {
            int cmp =
                compareKeys(table[static_cast<size_t>(a) * nk + k], table[static_cast<size_t>(b) * nk + k]);
            if (keys[k].second == SortOrder::Descending)
                cmp = -cmp;
            if (cmp != 0)
                return cmp < 0;
        }
        return false;
    });
    std::vector<RowRec> sorted;
    sorted.reserve(static_cast<size_t>(count));
    // Maps a row's old offset below the fixed rows to its new absolute index. For example, with
    // one fixed row and order [2,0,1], old offset 0 becomes row 2.
    std::vector<int> newIndexOf(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const int old = order[static_cast<size_t>(i)];
        newIndexOf[static_cast<size_t>(old)] = first + i;
        sorted.push_back(std::move(m_rows[static_cast<size_t>(first + old)]));
    }
    // Only the rows below the fixed rows are rewritten; header rows keep their place.
    std::move(sorted.begin(), sorted.end(), m_rows.begin() + first);
    // The current cell stays on its row.
    if (m_row >= first)
        m_row = newIndexOf[static_cast<size_t>(m_row - first)];
    if (m_rowSel >= first)
        m_rowSel = newIndexOf[static_cast<size_t>(m_rowSel - first)];
    contentsReplaced();
}

void GridTable::Sort(int col, SortOrder order) {
    checkCol(col, Cols());
    // SortOrder::None leaves the rows as they are.
    if (order == SortOrder::None)
        return;
    sortRows({{col, order}});
}

void GridTable::SortByColSort() {
    // Keys are taken left to right, so the leftmost column with a sort order is the primary key.
    std::vector<std::pair<int, SortOrder>> keys;
    for (int c = 0; c < Cols(); ++c)
        if (m_cols[static_cast<size_t>(c)].sort != SortOrder::None)
            keys.emplace_back(c, m_cols[static_cast<size_t>(c)].sort);
    sortRows(keys);
}

// ---- outline ----

bool GridTable::IsSubtotal(int row) const {
    checkRow(row);
    return m_rows[static_cast<size_t>(row)].subtotal;
}

void GridTable::setIsSubtotal(int row, bool subtotal) {
    checkRow(row);
    m_rows[static_cast<size_t>(row)].subtotal = subtotal;
    structureChanged();
}

int GridTable::RowOutlineLevel(int row) const {
    checkRow(row);
    return m_rows[static_cast<size_t>(row)].level;
}

void GridTable::setRowOutlineLevel(int row, int level) {
    checkRow(row);
    m_rows[static_cast<size_t>(row)].level = level;
    structureChanged();
}

// Inserts a subtotal node above each run of consecutive data rows whose groupOn cell matches the
// first row of the run. Rows that are already subtotals are carried over unchanged and also end a
// run.
void GridTable::Subtotal(int groupOn, int captionColumn, const std::vector<SubtotalColumn>& totals,
                         uint32_t backColor, uint32_t foreColor, int outlineLevel) {
    checkCol(groupOn, Cols());
    checkCol(captionColumn, Cols());
    for (const SubtotalColumn& t : totals)
        checkCol(t.column, Cols());
    const int first = m_fixedRows;
    if (Rows() <= first)
        return;

    // Cells match only if both or neither hold a number. Numbers compare by value and texts
    // without regard to case.
    auto sameGroup = [&](const Cell& a, const Cell& b) {
        if (a.hasNumber != b.hasNumber)
            return false;
        if (a.hasNumber)
            return a.number == b.number;
        return a.text.compare(b.text, Qt::CaseInsensitive) == 0;
    };

    std::vector<RowRec> out;
    out.reserve(m_rows.size() + m_rows.size() / 2);
    for (int r = 0; r < first; ++r)
        out.push_back(std::move(m_rows[static_cast<size_t>(r)]));
    // Old row index to new index, used afterwards to remap the current and selection rows; fixed
    // rows keep their indexes.
    std::vector<int> newIndexOf(m_rows.size(), -1);

    const int rows = Rows();
    int r = first;
    while (r < rows) {
        if (m_rows[static_cast<size_t>(r)].subtotal) {
            newIndexOf[static_cast<size_t>(r)] = static_cast<int>(out.size());
            out.push_back(std::move(m_rows[static_cast<size_t>(r)]));
            ++r;
            continue;
        }
        const Cell groupCell = m_rows[static_cast<size_t>(r)].cells[static_cast<size_t>(groupOn)];
        int end = r;
        while (end < rows && !m_rows[static_cast<size_t>(end)].subtotal &&
               sameGroup(m_rows[static_cast<size_t>(end)].cells[static_cast<size_t>(groupOn)], groupCell))
            ++end;

        RowRec node;
        node.subtotal = true;
        node.level = outlineLevel;
        node.cells.resize(m_cols.size());
        for (Cell& c : node.cells) {
            c.back = backColor;
            c.fore = foreColor;
        }
        // The caption copies the group value, including its number, so the node groups and sorts
        // like its rows.
        Cell& caption = node.cells[static_cast<size_t>(captionColumn)];
        caption.text = groupCell.text;
        caption.hasNumber = groupCell.hasNumber;
        caption.number = groupCell.number;
        for (const SubtotalColumn& t : totals) {
            double value = 0;
            int64_t seen = 0;
            // Only cells holding a number take part. Minimum and Maximum start from the first such
            // value. For example, 3, 5 and a text cell give Sum 8, Count 2, Min 3, Max 5.
            for (int i = r; i < end; ++i) {
                const Cell& c = m_rows[static_cast<size_t>(i)].cells[static_cast<size_t>(t.column)];
                if (!c.hasNumber)
                    continue;
                switch (t.function) {
                case Aggregate::Minimum:
                    value = seen == 0 ? c.number : std::min(value, c.number);
                    break;
                case Aggregate::Maximum:
                    value = seen == 0 ? c.number : std::max(value, c.number);
                    break;
                case Aggregate::Sum:
                    value += c.number;
                    break;
                case Aggregate::Count:
                    break;
                }
                ++seen;
            }
            if (t.function == Aggregate::Count)
                value = static_cast<double>(seen);
            // With no numeric cells in the run, the column is left blank in the node, except for
            // Count, which shows 0.
            if (seen == 0 && t.function != Aggregate::Count)
                continue;
            Cell& target = node.cells[static_cast<size_t>(t.column)];
            target.hasNumber = true;
            target.number = value;
            // With no format the value is written as vb::NumberText; otherwise it goes through
            // vb::Format with the column's format.
            target.text = t.format.isEmpty() ? vb::NumberText(value) : vb::Format(value, t.format);
        }
        out.push_back(std::move(node));
        for (int i = r; i < end; ++i) {
            newIndexOf[static_cast<size_t>(i)] = static_cast<int>(out.size());
            out.push_back(std::move(m_rows[static_cast<size_t>(i)]));
        }
        r = end;
    }
    if (m_row >= first)
        m_row = newIndexOf[static_cast<size_t>(m_row)];
    if (m_rowSel >= first)
        m_rowSel = newIndexOf[static_cast<size_t>(m_rowSel)];
    m_rows = std::move(out);
    contentsReplaced();
}

// Drops every subtotal row below the fixed rows and records where the current and selection rows
// end up.
void GridTable::removeSubtotals() {
    std::vector<RowRec> out;
    out.reserve(m_rows.size());
    int newRow = -1, newRowSel = -1;
    for (int r = 0; r < Rows(); ++r) {
        RowRec& rec = m_rows[static_cast<size_t>(r)];
        if (r >= m_fixedRows && rec.subtotal)
            continue;
        if (r == m_row)
            newRow = static_cast<int>(out.size());
        if (r == m_rowSel)
            newRowSel = static_cast<int>(out.size());
        out.push_back(std::move(rec));
    }
    // When nothing was dropped the rows go back as they were, and no signal is sent.
    if (out.size() == m_rows.size()) {
        // nothing removed: the rows were moved out; put them back
        m_rows = std::move(out);
        return;
    }
    const bool hadRow = m_row >= 0;
    m_rows = std::move(out);
    // A current row that was itself a removed subtotal falls back to the first data row (or the
    // last row), and a lost selection row falls back to the current row. -1 stays -1.
    m_row = hadRow ? (newRow >= 0 ? newRow : std::min(m_fixedRows, Rows() - 1)) : -1;
    m_rowSel = m_rowSel >= 0 ? (newRowSel >= 0 ? newRowSel : m_row) : -1;
    clampCurrent();
    contentsReplaced();
}

// Walks upward to the nearest enclosing node. Any subtotal above a data row encloses it, while a
// subtotal row needs one of a lower level. For example, with a level 1 node at row 2 and a level 2
// node at row 5, data row 6 has parent 5 and row 5 has parent 2.
int GridTable::ParentRow(int row) const {
    checkRow(row);
    const RowRec& rec = m_rows[static_cast<size_t>(row)];
    for (int r = row - 1; r >= m_fixedRows; --r) {
        const RowRec& up = m_rows[static_cast<size_t>(r)];
        if (!up.subtotal)
            continue;
        if (!rec.subtotal || up.level < rec.level)
            return r;
    }
    return -1;
}

bool GridTable::IsCollapsed(int row) const {
    checkRow(row);
    return m_rows[static_cast<size_t>(row)].collapsed;
}

void GridTable::setCollapsed(int row, bool collapsed) {
    checkRow(row);
    RowRec& rec = m_rows[static_cast<size_t>(row)];
    if (rec.collapsed == collapsed)
        return;
    rec.collapsed = collapsed;
    structureChanged();
    // AfterCollapse is raised only for subtotal rows, after the layout notice.
    if (rec.subtotal)
        emit AfterCollapse(row, collapsed);
}

// Collapses every node of the given level or deeper and expands the shallower ones; a negative
// level expands all. For example, Outline(2) leaves level 1 nodes open and collapses levels 2 and
// up.
void GridTable::Outline(int level) {
    for (RowRec& rec : m_rows)
        if (rec.subtotal)
            rec.collapsed = level >= 0 && rec.level >= level;
    structureChanged();
}

void GridTable::setOutlineCol(int col) {
    checkCol(col, Cols());
    m_outlineCol = col;
    structureChanged();
}

// Fixed rows are always visible. A data row is hidden by its own flag or by any collapsed node up
// its ParentRow chain.
bool GridTable::isRowVisible(int row) const {
    checkRow(row);
    if (row < m_fixedRows)
        return true;
    if (m_rows[static_cast<size_t>(row)].hidden)
        return false;
    for (int parent = ParentRow(row); parent >= 0; parent = ParentRow(parent))
        if (m_rows[static_cast<size_t>(parent)].collapsed)
            return false;
    return true;
}

// Works in one pass with a stack of open nodes instead of walking ParentRow for each row. Fixed
// rows are not listed.
std::vector<int> GridTable::visibleRows() const {
    std::vector<int> visible;
    visible.reserve(m_rows.size());
    // Open nodes above the current row: (level, collapsed).
    std::vector<std::pair<int, bool>> nodes;
    int collapsedOpen = 0;
    for (int r = m_fixedRows; r < Rows(); ++r) {
        const RowRec& rec = m_rows[static_cast<size_t>(r)];
        if (rec.subtotal) {
            // A new node first closes the nodes at its own level or deeper, so a sibling after a
            // collapsed node shows again.
            while (!nodes.empty() && nodes.back().first >= rec.level) {
                collapsedOpen -= nodes.back().second ? 1 : 0;
                nodes.pop_back();
            }
        }
        if (collapsedOpen == 0 && !rec.hidden)
            visible.push_back(r);
        // A node is pushed only after its own visibility has been decided, so collapsing it hides
        // the rows after it but not the node itself.
        if (rec.subtotal) {
            nodes.emplace_back(rec.level, rec.collapsed);
            collapsedOpen += rec.collapsed ? 1 : 0;
        }
    }
    return visible;
}

// ---- current cell and selection ----

void GridTable::setSelectionMode(SelectionMode mode) {
    // Clears all ListBox flags and shrinks the range to the current cell. It always signals, even
    // when the mode is the same.
    m_selectionMode = mode;
    for (RowRec& rec : m_rows)
        rec.selected = false;
    m_rowSel = m_row;
    m_colSel = m_col;
    ++m_selectionSerial;
    emit selectionChangedByProgram();
}

void GridTable::clampCurrent() {
    const int last = Rows() - 1;
    if (m_row > last)
        m_row = last;
    if (m_rowSel > last)
        m_rowSel = last;
}

void GridTable::setRowCol(int row, int col) {
    // -1 is allowed and means no current row. The column is checked only when there are columns.
    if (row < -1 || row >= Rows())
        throw vb::VbError(vb::ErrSubscript);
    if (Cols() > 0)
        checkCol(col, Cols());
    const int oldRow = m_row, oldCol = m_col;
    bool selectionChanged = m_rowSel != row || m_colSel != col;
    // In ListBox mode only the new row stays flagged, and fixed rows are never flagged.
    if (m_selectionMode == SelectionMode::ListBox) {
        for (int r = 0; r < Rows(); ++r) {
            RowRec& rec = m_rows[static_cast<size_t>(r)];
            const bool want = r == row && r >= m_fixedRows;
            if (rec.selected != want) {
                rec.selected = want;
                selectionChanged = true;
            }
        }
    }
    m_row = row;
    m_col = col;
    m_rowSel = row;
    m_colSel = col;
    // Signals go in this order: the program-change notice, then AfterRowColChange if the cell
    // moved, then SelChange if the selection changed.
    if (oldRow != row || oldCol != col || selectionChanged) {
        ++m_selectionSerial;
        emit selectionChangedByProgram();
    }
    if (oldRow != row || oldCol != col)
        emit AfterRowColChange(oldRow, oldCol, row, col);
    if (selectionChanged)
        emit SelChange();
}

void GridTable::setRowColSel(int rowSel, int colSel) {
    if (rowSel < -1 || rowSel >= Rows())
        throw vb::VbError(vb::ErrSubscript);
    // Moves only the far end of the range; the current cell stays. Setting the same end again
    // sends nothing.
    if (m_rowSel == rowSel && m_colSel == colSel)
        return;
    m_rowSel = rowSel;
    m_colSel = colSel;
    ++m_selectionSerial;
    emit selectionChangedByProgram();
    emit SelChange();
}

bool GridTable::IsSelected(int row) const {
    checkRow(row);
    if (row < m_fixedRows)
        return false;
    if (m_selectionMode == SelectionMode::ListBox)
        return m_rows[static_cast<size_t>(row)].selected;
    // In range mode nothing counts as selected while either end is in the fixed rows or at -1.
    if (m_row < m_fixedRows || m_rowSel < m_fixedRows)
        return false;
    return row >= std::min(m_row, m_rowSel) && row <= std::max(m_row, m_rowSel);
}

int GridTable::SelectedRows() const {
    if (m_selectionMode != SelectionMode::ListBox) {
        if (m_row < m_fixedRows || m_rowSel < m_fixedRows)
            return 0;
        // The range spans both ends inclusive; for example, current row 5 and selection row 2 give
        // 4 rows (2 through 5).
        return std::abs(m_rowSel - m_row) + 1;
    }
    int count = 0;
    for (int r = m_fixedRows; r < Rows(); ++r)
        count += m_rows[static_cast<size_t>(r)].selected ? 1 : 0;
    return count;
}

int GridTable::SelectedRow(int index) const {
    if (index < 0)
        return -1;
    if (m_selectionMode != SelectionMode::ListBox) {
        if (index >= SelectedRows())
            return -1;
        // Counts from the upper end of the range, whichever end that is.
        return std::min(m_row, m_rowSel) + index;
    }
    for (int r = m_fixedRows; r < Rows(); ++r)
        if (m_rows[static_cast<size_t>(r)].selected && index-- == 0)
            return r;
    return -1;
}

void GridTable::setIsSelected(int row, bool selected) {
    checkRow(row);
    if (row < m_fixedRows)
        return;
    if (m_selectionMode != SelectionMode::ListBox) {
        // A single range: selecting a row makes it the selection.
        if (selected)
            setRowCol(row, m_col);
        return;
    }
    RowRec& rec = m_rows[static_cast<size_t>(row)];
    if (rec.selected == selected)
        return;
    rec.selected = selected;
    ++m_selectionSerial;
    emit selectionChangedByProgram();
    emit SelChange();
}

void GridTable::clearSelection() {
    bool changed = false;
    for (RowRec& rec : m_rows) {
        changed = changed || rec.selected;
        rec.selected = false;
    }
    if (m_selectionMode != SelectionMode::ListBox) {
        changed = m_row != -1 || m_rowSel != -1;
        const int oldRow = m_row, oldCol = m_col;
        m_row = m_rowSel = -1;
        if (changed) {
            ++m_selectionSerial;
            emit selectionChangedByProgram();
            emit AfterRowColChange(oldRow, oldCol, m_row, m_col);
            emit SelChange();
        }
        return;
    }
    if (changed) {
        ++m_selectionSerial;
        emit selectionChangedByProgram();
        emit SelChange();
    }
}

void GridTable::selectAllRows() {
    if (Rows() <= m_fixedRows)
        return;
    if (m_selectionMode != SelectionMode::ListBox) {
        // Range mode: if there is no current data row it moves to the first data row, then
        // stretches the range to the last row and last column.
        if (m_row < m_fixedRows)
            setRowCol(m_fixedRows, m_col);
        setRowColSel(Rows() - 1, std::max(Cols() - 1, 0));
        return;
    }
    for (int r = m_fixedRows; r < Rows(); ++r)
        m_rows[static_cast<size_t>(r)].selected = true;
    ++m_selectionSerial;
    emit selectionChangedByProgram();
    emit SelChange();
}

void GridTable::replaceSelection(const std::vector<int>& rows) {
    if (m_selectionMode != SelectionMode::ListBox)
        return;
    // Rows outside the data area are ignored. Only ListBox flags change, and SelChange is emitted
    // when any flag flipped.
    std::vector<char> want(m_rows.size(), 0);
    for (int r : rows)
        if (r >= m_fixedRows && r < Rows())
            want[static_cast<size_t>(r)] = 1;
    bool changed = false;
    for (size_t r = 0; r < m_rows.size(); ++r) {
        if (m_rows[r].selected != (want[r] != 0)) {
            m_rows[r].selected = want[r] != 0;
            changed = true;
        }
    }
    if (changed) {
        ++m_selectionSerial;
        emit SelChange();
    }
}

void GridTable::setTopRow(int row) {
    // Clamped to an existing row (0 when the table is empty); the view is asked to scroll there.
    m_topRow = std::clamp(row, 0, std::max(Rows() - 1, 0));
    emit topRowRequested(m_topRow);
}

void GridTable::setRedraw(bool redraw) {
    if (m_redraw == redraw)
        return;
    m_redraw = redraw;
    // All changes made while redraw was off, cell-level ones included, are reported as a single
    // layoutChanged.
    if (redraw && m_changedWhileOff) {
        m_changedWhileOff = false;
        emit layoutChanged();
    }
}

bool GridTable::commitEdit(int row, int col, const QString& text) {
    checkCell(row, col);
    QString edited = text;
    // The ValidateEdit callback may reject the edit, or rewrite the text through its reference
    // argument before it is stored.
    if (ValidateEdit && !ValidateEdit(row, col, edited))
        return false;
    // Goes through setTextMatrix, so an edited cell loses any stored number and its cached width.
    setTextMatrix(row, col, edited);
    emit AfterEdit(row, col);
    return true;
}
