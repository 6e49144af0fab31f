#include "platform/widgets/GridTableView.h"

#include "platform/grid/GridTable.h"
#include "platform/grid/GridTableModel.h"

#include <QComboBox>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace {
// Entries of a combo list "#0;Off|#1;On" (value, shown text) or "a|b" (the text is the value).
std::vector<std::pair<QString, QString>> comboEntries(const QString& list) {
    std::vector<std::pair<QString, QString>> entries;
    for (const QString& entry : list.split(QLatin1Char('|'))) {
        const int semi = entry.indexOf(QLatin1Char(';'));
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
        const QString list = m_grid->ColComboList(index.column());
        if (list.isEmpty())
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto* combo = new QComboBox(parent);
        for (const auto& [value, shown] : comboEntries(list))
            combo->addItem(shown, value);
        return combo;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            const int at = combo->findData(index.data(Qt::EditRole).toString());
            combo->setCurrentIndex(std::max(at, 0));
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            model->setData(index, combo->currentData(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    GridTable* m_grid;
};
} // namespace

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
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setWordWrap(false);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);

    connect(m_model, &QAbstractItemModel::modelReset, this, &GridTableView::afterReset);
    connect(grid, &GridTable::selectionChangedByProgram, this, [this] {
        if (!m_applying && !m_model->resetPending())
            applySelection();
    });
    connect(grid, &GridTable::topRowRequested, this, [this] {
        if (!m_model->resetPending())
            applyTopRow();
    });
    connect(grid, &GridTable::autoSizeRequested, this, [this](int col) {
        m_model->flush();
        resizeColumnToContents(col);
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (!m_applying) {
            const int row = m_model->gridRow(value);
            if (row >= 0)
                m_grid->noteTopRow(row);
        }
    });
    afterReset();
}

GridTableView::~GridTableView() {
    // The model goes with the view; the grid of its own after it.
    setModel(nullptr);
    delete m_model;
    m_model = nullptr;
}

void GridTableView::sync() {
    if (m_model->resetPending())
        m_model->flush();
    else
        afterReset();
}

void GridTableView::afterReset() {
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
        horizontalHeader()->setVisible(m_shownFixedRows > 0);
    }
    for (int c = 0; c < m_grid->Cols(); ++c) {
        setColumnHidden(c, m_grid->ColHidden(c));
        const int width = m_grid->ColWidth(c);
        if (width >= 0)
            setColumnWidth(c, width);
    }
}

void GridTableView::applySelection() {
    if (!selectionModel())
        return;
    m_applying = true;
    QItemSelection selection;
    const int lastCol = std::max(m_grid->Cols() - 1, 0);
    if (m_grid->selectionMode() == GridTable::SelectionMode::ListBox) {
        int start = -1, prev = -1;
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
    executeDelayedItemsLayout();
    const int v = m_model->nearestViewRow(m_grid->TopRow());
    verticalScrollBar()->setValue(std::max(v, 0));
    m_applying = false;
}

void GridTableView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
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
    std::sort(rows.begin(), rows.end());
    m_applying = true;
    m_grid->replaceSelection(rows);
    m_applying = false;
}

bool GridTableView::toggleNodeAt(const QModelIndex& index) {
    const int row = m_model->gridRow(index.row());
    if (row < 0 || !m_grid->IsSubtotal(row))
        return false;
    m_grid->setCollapsed(row, !m_grid->IsCollapsed(row));
    return true;
}

void GridTableView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && index.column() == m_grid->OutlineCol() && event->button() == Qt::LeftButton) {
        const QRect rect = visualRect(index);
        if (event->position().x() < rect.left() + 20 && toggleNodeAt(index))
            return;
    }
    QTableView::mousePressEvent(event);
}

void GridTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && event->button() == Qt::LeftButton && toggleNodeAt(index))
        return;
    QTableView::mouseDoubleClickEvent(event);
}

bool GridTableView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    if (trigger != QAbstractItemView::AllEditTriggers && trigger != QAbstractItemView::NoEditTriggers &&
        index.isValid() && (m_model->flags(index) & Qt::ItemIsEditable) && m_grid->BeforeEdit) {
        const int row = m_model->gridRow(index.row());
        if (row >= 0 && !m_grid->BeforeEdit(row, index.column()))
            return false;
    }
    return QTableView::edit(index, trigger, event);
}
