/*
 * Connects a GridTable, through its GridTableModel, to a QTableView and keeps the two in step in
 * both directions. The constructor wires grid signals to view updates. After each model reset,
 * afterReset applies the selection mode, then the columns, then the selection, then the top row.
 * m_applying is set while one side writes to the other, so the resulting echo signals are ignored.
 * Column widths are estimated from a shared table of character advances, and only the widest few
 * rows per column are measured exactly. The results go into m_contentWidths, and applyColumnWidth
 * turns them into header widths unless the user has resized that column.
 */
#include "platform/widgets/GridTableView.h"

#include "platform/grid/GridTable.h"
#include "platform/grid/GridTableModel.h"

#include <QComboBox>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <array>
#include <numeric>

namespace {
// Entries of a combo list "#0;Off|#1;On" (value, shown text) or "a|b" (the text is the value).
std::vector<std::pair<QString, QString>> comboEntries(const QString& list) {
    // Example: "#0;Off|#1;On" gives ("0","Off") and ("1","On"), while "a|b" gives ("a","a") and
    // ("b","b"). An entry starting with '#' but with no ';' after it, such as "#x", is kept whole
    // as both value and text.
    std::vector<std::pair<QString, QString>> entries;
    for (const QString& entry : list.split(QLatin1Char('|'))) {
        const int semi = entry.indexOf(QLatin1Char(';'));
        // semi > 0 needs a ';' after the '#'. So "#;x" has semi at 1 and gives an empty value
        // shown as "x".
        if (entry.startsWith(QLatin1Char('#')) && semi > 0)
            entries.emplace_back(entry.mid(1, semi - 1), entry.mid(semi + 1));
        else
            entries.emplace_back(entry, entry);
    }
    return entries;
}

class GridCellDelegate : public QStyledItemDelegate {
public:
    GridCellDelegate(GridTable* grid, QObject* parent) : QStyledItemDelegate(parent), m_grid(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        // A column whose combo list is empty gets the default text editor.
        const QString list = m_grid->ColComboList(index.column());
        if (list.isEmpty())
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto* combo = new QComboBox(parent);
        // The shown text is the item text, and the value goes into the item's data, which
        // setEditorData and setModelData match on.
        for (const auto& [value, shown] : comboEntries(list))
            combo->addItem(shown, value);
        return combo;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            // The cell's edit value is looked up among the stored values, not the shown texts. A
            // value not in the list (-1) selects the first entry.
            const int at = combo->findData(index.data(Qt::EditRole).toString());
            combo->setCurrentIndex(std::max(at, 0));
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            // The stored value, not the shown text, is written back to the model.
            model->setData(index, combo->currentData(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    GridTable* m_grid;
};
} // namespace

// With no grid given, the view owns one in m_ownGrid. Every later use goes through m_grid either
// way.
GridTableView::GridTableView(QWidget* parent, GridTable* grid) : QTableView(parent) {
    if (!grid) {
        m_ownGrid = std::make_unique<GridTable>();
        grid = m_ownGrid.get();
    }
    m_grid = grid;
    m_model = new GridTableModel(grid, this);
    setModel(m_model);
    setItemDelegate(new GridCellDelegate(grid, this));
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The row height is fixed at the font's height plus 6 pixels, so every row is the same height.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setWordWrap(false);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);

    // A reset means the shown rows and the cells changed. The exact flags are cleared so
    // autoSizeColumn measures again, and m_shownRowsChanged makes applyColumns refit.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_shownRowsChanged = true;
        std::fill(m_exactWidths.begin(), m_exactWidths.end(), 0);
        afterReset();
    });
    connect(grid, &GridTable::selectionChangedByProgram, this, [this] {
        // This skips echoes of the view's own writes (m_applying). It also skips the case where a
        // reset is pending, because the reset's afterReset applies the selection anyway.
        if (!m_applying && !m_model->resetPending())
            applySelection();
    });
    connect(grid, &GridTable::topRowRequested, this, [this] {
        // With a reset pending, afterReset scrolls to the top row after the reset instead.
        if (!m_model->resetPending())
            applyTopRow();
    });
    connect(grid, &GridTable::autoSizeRequested, this, &GridTableView::autoSizeColumn);
    connect(grid, &GridTable::cellsChanged, this, &GridTableView::growToCells);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int col, int, int size) {
        // Only the user resizes a column while the program is not sizing it (columns a window
        // left to the header's own sizing are not ours to keep).
        if (m_sizing || size <= 0 || col < 0 ||
            horizontalHeader()->sectionResizeMode(col) != QHeaderView::Interactive)
            return;
        // The vector grows on demand, and the new columns get -1, meaning no user width.
        if (static_cast<size_t>(col) >= m_userWidths.size())
            m_userWidths.resize(static_cast<size_t>(col) + 1, -1);
        m_userWidths[static_cast<size_t>(col)] = size;
    });
    // With ScrollPerItem the scroll value is a view row, which is mapped to a grid row and
    // reported as the grid's top row. This does not run while applyTopRow is setting the value.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (!m_applying) {
            const int row = m_model->gridRow(value);
            if (row >= 0)
                m_grid->noteTopRow(row);
        }
    });
    // This applies the grid's current state once, since no reset has happened yet.
    afterReset();
}

GridTableView::~GridTableView() {
    // The model goes with the view; the grid of its own after it.
    setModel(nullptr);
    // The model is detached from the view before it is deleted. m_ownGrid, declared first among
    // the members, is destroyed last.
    delete m_model;
    m_model = nullptr;
}

void GridTableView::sync() {
    // A pending reset is flushed rather than applied directly. The modelReset connection made in
    // the constructor runs afterReset when the model resets.
    if (m_model->resetPending())
        m_model->flush();
    else
        afterReset();
}

void GridTableView::afterReset() {
    // The selection mode comes first, so applySelection builds its ranges under the behaviour just
    // set.
    applySelectionMode();
    applyColumns();
    applySelection();
    applyTopRow();
}

void GridTableView::applySelectionMode() {
    switch (m_grid->selectionMode()) {
    case GridTable::SelectionMode::Free:
        setSelectionBehavior(QAbstractItemView::SelectItems);
        setSelectionMode(QAbstractItemView::ContiguousSelection);
        break;
    case GridTable::SelectionMode::ByRow:
        setSelectionBehavior(QAbstractItemView::SelectRows);
        setSelectionMode(QAbstractItemView::SingleSelection);
        break;
    case GridTable::SelectionMode::ListBox:
        setSelectionBehavior(QAbstractItemView::SelectRows);
        setSelectionMode(QAbstractItemView::ExtendedSelection);
        break;
    }
}

void GridTableView::applyColumns() {
    // The header follows the fixed row only when that changes, so a window may hide it.
    if (m_grid->FixedRows() != m_shownFixedRows) {
        m_shownFixedRows = m_grid->FixedRows();
        // The header is shown only when the grid has at least one fixed row.
        horizontalHeader()->setVisible(m_shownFixedRows > 0);
    }
    // m_sizing keeps the sectionResized handler from recording these program changes as user
    // widths.
    m_sizing = true;
    for (int c = 0; c < m_grid->Cols(); ++c)
        setColumnHidden(c, m_grid->ColHidden(c));
    m_sizing = false;
    // Columns are measured again only when the shown rows changed (sync alone changes none).
    const bool newFill = m_grid->fillSerial() != m_fittedFill;
    if (newFill || m_shownRowsChanged)
        fitColumns(newFill);
    m_fittedFill = m_grid->fillSerial();
    m_shownRowsChanged = false;
}

int GridTableView::userColumnWidth(int col) const {
    // Returns -1 for a column out of range or one the user never resized.
    return col >= 0 && static_cast<size_t>(col) < m_userWidths.size() ? m_userWidths[static_cast<size_t>(col)]
                                                                      : -1;
}

int GridTableView::textWidth(const QString& text, bool bold) {
    QHash<QString, int>& cache = m_textWidths[bold ? 1 : 0];
    if (const auto it = cache.constFind(text); it != cache.constEnd())
        return *it;
    // The cache is emptied once it holds more than 100000 texts, which bounds its memory. Later
    // texts are measured and cached again.
    if (cache.size() > 100000)
        cache.clear();
    const int width = metrics(bold).horizontalAdvance(text);
    cache.insert(text, width);
    return width;
}

const QFontMetrics& GridTableView::metrics(bool bold) {
    // One QFontMetrics per boldness is built lazily from the current font. changeEvent drops both
    // when the font changes.
    std::optional<QFontMetrics>& cached = m_metrics[bold ? 1 : 0];
    if (!cached) {
        QFont cellFont = font();
        cellFont.setBold(bold);
        cached.emplace(cellFont);
    }
    return *cached;
}

void GridTableView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        // A font change makes every cached width stale. The exact flags are cleared too, so the
        // next autoSizeColumn measures again.
        for (int bold = 0; bold < 2; ++bold) {
            m_metrics[bold].reset();
            m_textWidths[bold].clear();
        }
        m_charWidths.reset();
        std::fill(m_exactWidths.begin(), m_exactWidths.end(), 0);
    }
    QTableView::changeEvent(event);
}

const GridTextWidths& GridTableView::charWidths() {
    // The table covers characters 0 to 127 in normal and bold type. Being shared, the grid can
    // estimate rows built off the view.
    if (!m_charWidths) {
        auto table = std::make_shared<GridTextWidths>();
        for (int bold = 0; bold < 2; ++bold)
            for (char16_t c = 0; c < 128; ++c)
                table->advance[bold][c] = metrics(bold != 0).horizontalAdvance(QChar(c));
        m_charWidths = std::move(table);
        // Rows built apart from the view (on a worker) come with their texts estimated in it.
        m_grid->setTextWidths(m_charWidths);
    }
    return *m_charWidths;
}

int GridTableView::estimatedWidth(const QString& text, bool bold) {
    // Latin text is summed from the table of advances; other text is measured.
    const int width = charWidths().estimate(text, bold);
    // A negative estimate means the text could not be estimated from the table, so it is measured
    // exactly and cached.
    return width >= 0 ? width : textWidth(text, bold);
}

void GridTableView::showEvent(QShowEvent* event) {
    charWidths(); // before the first fill, so a worker can estimate its texts
    QTableView::showEvent(event);
}

namespace {
// The rows of a column with the widest estimates (the first of equals), to be measured exactly.
struct WidestRows {
    // At most 8 candidates are kept per column.
    static constexpr int kKept = 8;
    std::array<std::pair<int, int>, kKept> rows{}; // estimate, view row
    int count = 0;
    int least = 0; // index of the narrowest kept

    // The first 8 offers fill the array while least tracks the smallest. After that, an offer
    // replaces the smallest only if it is strictly wider, so earlier rows win ties. Example: kept
    // minimum 10 at index 3; offering 10 is refused, while offering 12 replaces index 3 and least
    // is rescanned.
    void offer(int score, int v) {
        if (count < kKept) {
            rows[static_cast<size_t>(count)] = {score, v};
            if (count == 0 || score < rows[static_cast<size_t>(least)].first)
                least = count;
            ++count;
            return;
        }
        if (score <= rows[static_cast<size_t>(least)].first)
            return;
        rows[static_cast<size_t>(least)] = {score, v};
        for (int i = 0; i < kKept; ++i)
            if (rows[static_cast<size_t>(i)].first < rows[static_cast<size_t>(least)].first)
                least = i;
    }
    // Returns 0 when nothing was offered, which contentWidths takes to mean an empty column.
    int most() const {
        int most = 0;
        for (int i = 0; i < count; ++i)
            most = std::max(most, rows[static_cast<size_t>(i)].first);
        return most;
    }
};
} // namespace

std::vector<int> GridTableView::contentWidths(const std::vector<int>& cols) {
    // Cells are estimated in one pass over the shown rows (each row's cells lie together); the
    // widest few of a column (with their pictures) are measured, and the delegate gives the widest
    // one's exact width.
    const int rows = m_model->rowCount();
    const size_t count = cols.size();
    const int outlineCol = m_grid->OutlineCol();
    const int pictureWidth = iconSize().width() + 4;
    std::vector<char> listed(count); // the cell shows an entry of the column's combo list
    for (size_t k = 0; k < count; ++k)
        listed[k] = !m_grid->ColComboList(cols[k]).isEmpty();
    // The grid's stored estimates are used only when they were made with this view's table.
    // Otherwise score starts at -1 and the text is estimated here.
    const bool estimated = m_grid->textWidths() == &charWidths(); // in this view's font
    std::vector<WidestRows> widest(count);
    for (int v = 0; v < rows; ++v) {
        const int row = m_model->gridRow(v);
        // Subtotal rows and child rows carry the outline mark, so their outline cell gets a
        // picture's width added.
        const bool marked = m_grid->IsSubtotal(row) || m_model->isChildRow(v);
        for (size_t k = 0; k < count; ++k) {
            const int col = cols[k];
            // Combo columns show the list entry (DisplayText) rather than the raw text, so their
            // stored estimate is not used.
            int score = listed[k] || !estimated ? -1 : m_grid->textWidthEstimate(row, col);
            if (score < 0) {
                QString entry;
                if (listed[k])
                    entry = m_grid->DisplayText(row, col);
                const QString& text = listed[k] ? entry : m_grid->textRef(row, col);
                score = text.isEmpty() ? 0 : estimatedWidth(text, m_grid->CellFontBold(row, col));
            }
            if ((col == outlineCol && marked) || !m_grid->CellPicture(row, col).isEmpty())
                score += pictureWidth;
            // Empty cells without pictures (score 0) are never candidates.
            if (score > 0)
                widest[k].offer(score, v);
        }
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    std::vector<int> widths(count);
    for (size_t k = 0; k < count; ++k) {
        const int col = cols[k];
        // The caption's size hint counts only while the header row exists.
        widths[k] = m_grid->FixedRows() > 0 ? horizontalHeader()->sectionSizeHint(col) : 0;
        const int most = widest[k].most();
        if (most == 0)
            continue;
        // Only candidates within 5% (at least 4 pixels) of the widest estimate are measured.
        // Example: most 200 gives near 190; most 50 gives near 46.
        const int near = most - std::max(4, most / 20);
        int widestRow = -1, widestScore = -1;
        for (int i = 0; i < widest[k].count; ++i) {
            auto [score, v] = widest[k].rows[static_cast<size_t>(i)];
            if (score < near)
                continue;
            const int row = m_model->gridRow(v);
            const QString text = m_grid->DisplayText(row, col);
            const bool bold = m_grid->CellFontBold(row, col);
            // This adds the exact width's correction to the estimate, so the candidates are
            // compared by true text width plus any picture.
            score += textWidth(text, bold) - estimatedWidth(text, bold);
            // On equal widths the lower view row wins. widestRow is always set, because the
            // candidate holding most passes the near test.
            if (score > widestScore || (score == widestScore && v < widestRow)) {
                widestScore = score;
                widestRow = v;
            }
        }
        const QModelIndex index = m_model->index(widestRow, col);
        // The delegate's hint for that one cell gives the width, plus a pixel for the grid line
        // when it is drawn.
        widths[k] = std::max(widths[k], itemDelegateForIndex(index)->sizeHint(option, index).width() +
                                            (showGrid() ? 1 : 0));
    }
    return widths;
}

void GridTableView::applyColumnWidth(int col) {
    // Hidden columns, columns out of range and columns the header sizes itself are left alone.
    if (col < 0 || col >= m_grid->Cols() || m_grid->ColHidden(col) ||
        horizontalHeader()->sectionResizeMode(col) != QHeaderView::Interactive)
        return;
    int width = userColumnWidth(col);
    if (width < 0) {
        const int content = static_cast<size_t>(col) < m_contentWidths.size()
                                ? m_contentWidths[static_cast<size_t>(col)]
                                : -1;
        // Without a user width, the program width acts as a minimum. Example: ColWidth 80 with
        // content 120 gives 120; with both at -1 nothing changes.
        width = std::max(m_grid->ColWidth(col), content);
    }
    if (width < 0 || width == columnWidth(col))
        return;
    m_sizing = true;
    setColumnWidth(col, width);
    m_sizing = false;
}

void GridTableView::fitColumns(const std::vector<int>& cols, bool exact) {
    std::vector<int> shown;
    for (const int col : cols)
        if (col >= 0 && col < m_grid->Cols() && !m_grid->ColHidden(col))
            shown.push_back(col);
    // A change in column count resets every column's known width to unknown and clears the exact
    // flags.
    if (m_contentWidths.size() != static_cast<size_t>(m_grid->Cols())) {
        m_contentWidths.assign(static_cast<size_t>(m_grid->Cols()), -1);
        m_exactWidths.assign(static_cast<size_t>(m_grid->Cols()), 0);
    }
    const std::vector<int> widths = contentWidths(shown);
    for (size_t k = 0; k < shown.size(); ++k) {
        const auto col = static_cast<size_t>(shown[k]);
        // An exact fit replaces the known width, while any other fit only grows it. Example: known
        // 150, new 120 gives 120 when exact and stays 150 otherwise.
        m_contentWidths[col] = exact ? widths[k] : std::max(m_contentWidths[col], widths[k]);
        m_exactWidths[col] = exact;
        applyColumnWidth(shown[k]);
    }
}

void GridTableView::fitColumns(bool exact) {
    std::vector<int> cols(static_cast<size_t>(m_grid->Cols()));
    std::iota(cols.begin(), cols.end(), 0);
    fitColumns(cols, exact);
}

void GridTableView::autoSizeColumn(int col) {
    // The flush happens first, so pending cell changes are in the model before the column is
    // measured.
    m_model->flush();
    // A column fitted exactly since its cells last changed (the reset just now) is not measured again.
    if (col >= 0 && static_cast<size_t>(col) < m_exactWidths.size() &&
        m_exactWidths[static_cast<size_t>(col)])
        applyColumnWidth(col);
    else
        fitColumns({col}, true);
}

void GridTableView::growToCells(int row1, int col1, int row2, int col2) {
    // When a reset is pending or the widths are not sized for the current columns, the next fill
    // measures everything.
    if (m_model->resetPending() || m_contentWidths.size() != static_cast<size_t>(m_grid->Cols()))
        return; // the reset fits every column
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    for (int c = std::max(col1, 0); c <= col2 && c < m_grid->Cols(); ++c) {
        if (m_grid->ColHidden(c))
            continue;
        // For ranges of more than 65 rows, one estimating pass over the column is used instead of
        // a delegate size hint per cell.
        if (row2 - row1 > 64) {
            fitColumns({c}, false);
            continue;
        }
        // The column's cells changed, so it no longer counts as fitted exactly.
        m_exactWidths[static_cast<size_t>(c)] = 0;
        int& known = m_contentWidths[static_cast<size_t>(c)];
        for (int r = row1; r <= row2; ++r) {
            // Grid rows above FixedRows are the header, so the caption's hint is used for them.
            if (r < m_grid->FixedRows()) {
                known = std::max(known, horizontalHeader()->sectionSizeHint(c));
                continue;
            }
            const int v = m_model->viewRow(r);
            // Grid rows not shown in the view (v < 0) do not count toward the width.
            if (v < 0)
                continue;
            const QModelIndex index = m_model->index(v, c);
            known = std::max(known, itemDelegateForIndex(index)->sizeHint(option, index).width() +
                                        (showGrid() ? 1 : 0));
        }
        applyColumnWidth(c);
    }
}

void GridTableView::applySelection() {
    if (!selectionModel())
        return;
    m_applying = true;
    QItemSelection selection;
    // With no columns, lastCol stays 0.
    const int lastCol = std::max(m_grid->Cols() - 1, 0);
    if (m_grid->selectionMode() == GridTable::SelectionMode::ListBox) {
        int start = -1, prev = -1;
        // SelectedRow is read until it returns a negative row. Runs of consecutive view rows merge
        // into one range. Example: view rows 2, 3, 4, 7 give ranges 2–4 and 7–7, the last one
        // flushed when the negative row ends the loop.
        for (int i = 0;; ++i) {
            const int row = m_grid->SelectedRow(i);
            const int v = row < 0 ? -1 : m_model->viewRow(row);
            if (row >= 0 && v < 0)
                continue;
            if (v >= 0 && start >= 0 && v == prev + 1) {
                prev = v;
                continue;
            }
            if (start >= 0)
                selection.select(m_model->index(start, 0), m_model->index(prev, lastCol));
            if (row < 0)
                break;
            start = prev = v;
        }
    } else if (m_grid->Row() >= m_grid->FixedRows() && m_grid->RowSel() >= m_grid->FixedRows()) {
        const int a = m_model->viewRow(std::min(m_grid->Row(), m_grid->RowSel()));
        const int b = m_model->viewRow(std::max(m_grid->Row(), m_grid->RowSel()));
        if (a >= 0 && b >= 0) {
            const bool rows = m_grid->selectionMode() == GridTable::SelectionMode::ByRow;
            const int c1 = rows ? 0 : std::min(m_grid->Col(), m_grid->ColSel());
            const int c2 = rows ? lastCol : std::max(m_grid->Col(), m_grid->ColSel());
            selection.select(m_model->index(a, c1), m_model->index(b, c2));
        }
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // The current index is set with NoUpdate so the selection just made stays unchanged. The
    // column is clamped to the existing columns.
    const int v = m_model->viewRow(m_grid->Row());
    if (v >= 0 && m_grid->Cols() > 0)
        selectionModel()->setCurrentIndex(m_model->index(v, std::clamp(m_grid->Col(), 0, lastCol)),
                                          QItemSelectionModel::NoUpdate);
    else
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    m_applying = false;
}

void GridTableView::applyTopRow() {
    m_applying = true;
    // Pending layout is run first, so the scroll bar's range covers the current rows before the
    // value is set. A negative row scrolls to the top.
    executeDelayedItemsLayout();
    const int v = m_model->nearestViewRow(m_grid->TopRow());
    verticalScrollBar()->setValue(std::max(v, 0));
    m_applying = false;
}

void GridTableView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // Changes made by applySelection and cleared indexes are not reported back to the grid.
    if (m_applying || !current.isValid())
        return;
    const int row = m_model->gridRow(current.row());
    if (row < 0)
        return;
    m_applying = true;
    if (m_grid->selectionMode() == GridTable::SelectionMode::ListBox) {
        // The view's selection arrives in selectionChanged; keep the grid's picks as they are.
        const auto kept = [this] {
            std::vector<int> rows;
            for (const QModelIndex& index : selectionModel()->selectedRows())
                rows.push_back(m_model->gridRow(index.row()));
            return rows;
        }();
        m_grid->setRowCol(row, current.column());
        m_grid->replaceSelection(kept);
    } else {
        m_grid->setRowCol(row, current.column());
    }
    m_applying = false;
}

void GridTableView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    QTableView::selectionChanged(selected, deselected);
    if (m_applying || m_grid->selectionMode() != GridTable::SelectionMode::ListBox)
        return;
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.push_back(m_model->gridRow(index.row()));
    // The grid receives its picked rows in ascending grid order.
    std::sort(rows.begin(), rows.end());
    m_applying = true;
    m_grid->replaceSelection(rows);
    m_applying = false;
}

bool GridTableView::toggleNodeAt(const QModelIndex& index) {
    const int row = m_model->gridRow(index.row());
    // Only subtotal rows are nodes. Any other row returns false so the click goes on to the table.
    if (row < 0 || !m_grid->IsSubtotal(row))
        return false;
    m_grid->setCollapsed(row, !m_grid->IsCollapsed(row));
    return true;
}

void GridTableView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && index.column() == m_grid->OutlineCol() && event->button() == Qt::LeftButton) {
        const QRect rect = visualRect(index);
        // A left click in the first 20 pixels of a node's outline cell toggles it and is consumed,
        // so the selection does not move.
        if (event->position().x() < rect.left() + 20 && toggleNodeAt(index))
            return;
    }
    QTableView::mousePressEvent(event);
}

void GridTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // A double click on any cell of a node toggles it instead of starting an edit.
    if (index.isValid() && event->button() == Qt::LeftButton && toggleNodeAt(index))
        return;
    QTableView::mouseDoubleClickEvent(event);
}

bool GridTableView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // For editable cells, the grid's BeforeEdit callback may refuse the edit. This check is
    // skipped when the trigger is AllEditTriggers or NoEditTriggers, and for cells with no grid
    // row.
    if (trigger != QAbstractItemView::AllEditTriggers && trigger != QAbstractItemView::NoEditTriggers &&
        index.isValid() && (m_model->flags(index) & Qt::ItemIsEditable) && m_grid->BeforeEdit) {
        const int row = m_model->gridRow(index.row());
        if (row >= 0 && !m_grid->BeforeEdit(row, index.column()))
            return false;
    }
    return QTableView::edit(index, trigger, event);
}
