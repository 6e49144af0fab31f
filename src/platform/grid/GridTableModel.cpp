/*
 * Presents a GridTable as a Qt table model. rebuild() maps the grid's shown rows to view rows:
 * m_rows goes forward, m_viewOf goes back, and m_isChild marks rows that get outline indentation.
 * data(), flags() and setData() pass every view index through gridRow() before asking the grid. A
 * layout change only marks a reset as pending and queues flush(), so several changes in one
 * event-loop turn cost a single reset. A cell change becomes one dataChanged over the shown rows
 * it touches. Picture and outline icons are cached by name in m_icons.
 */
#include "platform/grid/GridTableModel.h"

#include "platform/grid/GridTable.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

namespace {
// A function-local static shared by every model; it stays empty until setPictureProvider() is
// called.
std::function<QIcon(const QString&)>& pictureProvider() {
    static std::function<QIcon(const QString&)> provider;
    return provider;
}

// Red is taken from the low byte, then green, then blue, and the top byte is ignored. For example,
// 0x00FF8000 gives red 0, green 128 and blue 255.
QColor toQColor(uint32_t color) {
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}
} // namespace

GridTableModel::GridTableModel(GridTable* grid, QObject* parent) : QAbstractTableModel(parent), m_grid(grid) {
    connect(grid, &GridTable::layoutChanged, this, &GridTableModel::scheduleReset);
    connect(grid, &GridTable::cellsChanged, this, &GridTableModel::onCellsChanged);
    // Filled directly without begin/endResetModel, because no view can be attached yet.
    rebuild();
}

void GridTableModel::setPictureProvider(std::function<QIcon(const QString&)> provider) {
    pictureProvider() = std::move(provider);
}

int GridTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int GridTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() || !m_grid ? 0 : m_grid->Cols();
}

int GridTableModel::gridRow(int viewRow) const {
    if (viewRow < 0 || viewRow >= static_cast<int>(m_rows.size()))
        return -1;
    return m_rows[static_cast<size_t>(viewRow)];
}

int GridTableModel::viewRow(int gridRow) const {
    if (gridRow < 0 || gridRow >= static_cast<int>(m_viewOf.size()))
        return -1;
    return m_viewOf[static_cast<size_t>(gridRow)];
}

// With m_viewOf = {-1,-1,0,-1,1}, grid row 3 scans down to row 4 and returns 1. Grid row 9 starts
// the upward scan at row 4. A negative row runs only the downward scan, starting from 0.
int GridTableModel::nearestViewRow(int gridRow) const {
    const int count = static_cast<int>(m_viewOf.size());
    for (int r = std::max(gridRow, 0); r < count; ++r)
        if (m_viewOf[static_cast<size_t>(r)] >= 0)
            return m_viewOf[static_cast<size_t>(r)];
    for (int r = std::min(gridRow, count - 1); r >= 0; --r)
        if (m_viewOf[static_cast<size_t>(r)] >= 0)
            return m_viewOf[static_cast<size_t>(r)];
    return -1;
}

QVariant GridTableModel::data(const QModelIndex& index, int role) const {
    const int row = gridRow(index.row());
    // The row is checked against the grid again because m_rows can be stale while a reset is
    // pending.
    if (!m_grid || row < 0 || row >= m_grid->Rows() || index.column() >= m_grid->Cols())
        return {};
    const int col = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return m_grid->DisplayText(row, col);
    case Qt::EditRole:
        return m_grid->TextMatrix(row, col);
    case Qt::ForegroundRole: {
        const uint32_t color = m_grid->CellForeColor(row, col);
        // The default colour gives an empty QVariant, so the view's palette applies.
        return color == GridTable::DefaultColor ? QVariant() : QVariant(toQColor(color));
    }
    case Qt::BackgroundRole: {
        const uint32_t color = m_grid->CellBackColor(row, col);
        return color == GridTable::DefaultColor ? QVariant() : QVariant(toQColor(color));
    }
    case Qt::FontRole:
        if (m_grid->CellFontBold(row, col)) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    case Qt::TextAlignmentRole: {
        const int alignment = m_grid->ColAlignment(col);
        // An alignment of 0 means none was set; otherwise the column's horizontal flags are
        // combined with vertical centring.
        return alignment == 0 ? QVariant() : QVariant(alignment | Qt::AlignVCenter);
    }
    case Qt::DecorationRole: {
        // In the outline column, subtotal rows show a plus or minus mark, and child rows get a
        // blank icon of the same size so their text lines up. m_isChild is indexed by view row,
        // which gridRow() has already bounded.
        if (col == m_grid->OutlineCol()) {
            if (m_grid->IsSubtotal(row))
                return outlineMark(m_grid->IsCollapsed(row));
            if (m_isChild[static_cast<size_t>(index.row())])
                return outlineIndent();
        }
        const QString name = m_grid->CellPicture(row, col);
        return name.isEmpty() ? QVariant() : QVariant(picture(name));
    }
    default:
        return {};
    }
}

namespace {
// The caption with the blank that leaves the longer of its two lines shortest made a line break.
QString onTwoLines(const QString& caption) {
    // For "Unit price total", the blank at 4 leaves a longer line of 11 and the blank at 10 leaves
    // 10, so the split is at 10. Any blank beats the starting value of size().
    int split = -1;
    qsizetype shortest = caption.size();
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] != QLatin1Char(' '))
            continue;
        const qsizetype longer = std::max(i, caption.size() - i - 1);
        if (longer < shortest) {
            shortest = longer;
            split = static_cast<int>(i);
        }
    }
    if (split < 0)
        return caption;
    QString text = caption;
    text[split] = QLatin1Char('\n');
    return text;
}
} // namespace

QVariant GridTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only the horizontal header is served, from grid row 0, and only when there is a fixed row.
    // Other cases fall back to the base class numbering.
    if (!m_grid || orientation != Qt::Horizontal || m_grid->FixedRows() < 1 || m_grid->Rows() < 1 ||
        section < 0 || section >= m_grid->Cols())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return m_captionsOnTwoLines ? onTwoLines(m_grid->TextMatrix(0, section))
                                    : m_grid->TextMatrix(0, section);
    return {};
}

void GridTableModel::setCaptionsOnTwoLines(bool twoLines) {
    if (m_captionsOnTwoLines == twoLines)
        return;
    m_captionsOnTwoLines = twoLines;
    // columnCount() is 0 once the grid is gone, which avoids a last section of -1.
    if (columnCount() > 0)
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

Qt::ItemFlags GridTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const int row = gridRow(index.row());
    // A cell is editable only for an existing row in an editable column, and never on a subtotal
    // row.
    if (m_grid && row >= 0 && row < m_grid->Rows() && index.column() < m_grid->Cols() &&
        m_grid->ColEditable(index.column()) && !m_grid->IsSubtotal(row))
        result |= Qt::ItemIsEditable;
    return result;
}

bool GridTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const int row = gridRow(index.row());
    if (role != Qt::EditRole || !m_grid || row < 0 || row >= m_grid->Rows())
        return false;
    return m_grid->commitEdit(row, index.column(), value.toString());
}

void GridTableModel::scheduleReset() {
    // Later calls in the same turn return here, so only one flush is queued.
    if (m_resetPending)
        return;
    m_resetPending = true;
    QMetaObject::invokeMethod(this, &GridTableModel::flush, Qt::QueuedConnection);
}

void GridTableModel::flush() {
    // A view may call flush() before the queued call arrives; the queued call then finds nothing
    // pending.
    if (!m_resetPending)
        return;
    m_resetPending = false;
    beginResetModel();
    rebuild();
    endResetModel();
}

void GridTableModel::rebuild() {
    m_rows.clear();
    m_viewOf.clear();
    m_isChild.clear();
    if (!m_grid)
        return;
    // The walk below matches m_rows in order from FixedRows() upward. Grid rows it does not meet
    // keep -1 in m_viewOf.
    m_rows = m_grid->visibleRows();
    m_viewOf.assign(static_cast<size_t>(m_grid->Rows()), -1);
    m_isChild.assign(m_rows.size(), 0);
    bool nodeSeen = false;
    size_t next = 0;
    for (int r = m_grid->FixedRows(); r < m_grid->Rows(); ++r) {
        const bool subtotal = m_grid->IsSubtotal(r);
        if (next < m_rows.size() && m_rows[next] == r) {
            m_viewOf[static_cast<size_t>(r)] = static_cast<int>(next);
            // A row is a child once any subtotal row, shown or not, appeared above it; subtotal
            // rows themselves never are. With a subtotal at row 2, rows 3 and 4 are children, and
            // rows before it are not.
            m_isChild[next] = nodeSeen && !subtotal;
            ++next;
        }
        nodeSeen = nodeSeen || subtotal;
    }
}

void GridTableModel::onCellsChanged(int row1, int col1, int row2, int col2) {
    // While a reset is pending, view rows may be stale and the reset repaints everything anyway.
    if (m_resetPending || !m_grid)
        return;
    // A change touching a fixed row changes captions.
    if (row1 < m_grid->FixedRows())
        emit headerDataChanged(Qt::Horizontal, col1, col2);
    int first = -1, last = -1;
    // Hidden rows leave gaps, so one range spans the smallest to largest shown row. For grid rows
    // 3 to 6 with row 4 hidden, it spans the view rows of 3 and 6.
    for (int r = row1; r <= row2; ++r) {
        const int v = viewRow(r);
        if (v < 0)
            continue;
        first = first < 0 ? v : std::min(first, v);
        last = std::max(last, v);
    }
    if (first >= 0)
        emit dataChanged(index(first, col1), index(last, col2));
}

QIcon GridTableModel::picture(const QString& name) const {
    // The lookup order is provider, then icon theme, then path. A null result is cached too, so an
    // unknown name is looked up once.
    auto it = m_icons.constFind(name);
    if (it != m_icons.constEnd())
        return *it;
    QIcon icon;
    if (pictureProvider())
        icon = pictureProvider()(name);
    if (icon.isNull())
        icon = QIcon::fromTheme(name);
    if (icon.isNull())
        icon = QIcon(name);
    m_icons.insert(name, icon);
    return icon;
}

QIcon GridTableModel::outlineIndent() const {
    // Made once: every painted child row asks for it.
    const QString key = QStringLiteral("\x01indent");
    if (const auto it = m_icons.constFind(key); it != m_icons.constEnd())
        return *it;
    // Transparent and 16 by 16, the same size as the outline marks, so the indentation equals a
    // mark's width.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    const QIcon icon(pixmap);
    m_icons.insert(key, icon);
    return icon;
}

QIcon GridTableModel::outlineMark(bool collapsed) const {
    const QString key = collapsed ? QStringLiteral("\x01plus") : QStringLiteral("\x01minus");
    auto it = m_icons.constFind(key);
    if (it != m_icons.constEnd())
        return *it;
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    {
        // The painter is scoped so it finishes before the pixmap is copied into the icon.
        QPainter p(&pixmap);
        p.setPen(QColor(110, 110, 110));
        p.setBrush(Qt::white);
        // A grey-edged white box from 3 to 12 holds a horizontal bar at y 7; a collapsed node adds
        // the vertical bar to make a plus.
        p.drawRect(3, 3, 9, 9);
        p.setPen(Qt::black);
        p.drawLine(5, 7, 10, 7);
        if (collapsed)
            p.drawLine(7, 5, 7, 10);
    }
    QIcon icon(pixmap);
    m_icons.insert(key, icon);
    return icon;
}
