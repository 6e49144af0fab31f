#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <QPointer>
#include <functional>
#include <vector>

class GridTable;

// Qt model over a GridTable: one model row per shown grid row below the fixed rows (collapsed
// and hidden rows left out), every grid column, the fixed row as the horizontal header.
// Changes of the grid's shape arrive as one model reset per event-loop turn, however many came,
// so a fill with Redraw on still costs one reset.
class GridTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit GridTableModel(GridTable* grid, QObject* parent = nullptr);

    GridTable* grid() const { return m_grid; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    int gridRow(int viewRow) const;
    int viewRow(int gridRow) const; // -1 when the row is not shown
    // The shown row sits below an outline node (its outline cell is indented).
    bool isChildRow(int viewRow) const {
        return viewRow >= 0 && static_cast<size_t>(viewRow) < m_isChild.size() &&
               m_isChild[static_cast<size_t>(viewRow)] != 0;
    }
    // The shown row nearest to the grid row, looking down first then up; -1 when none.
    int nearestViewRow(int gridRow) const;

    // Applies a pending reset now (before the view measures or positions anything).
    void flush();
    bool resetPending() const { return m_resetPending; }

    // Captions of more than one word shown on two lines, split where the longer line is shortest,
    // so a grid of many columns fits a narrower view. The grid's captions stay as they are.
    void setCaptionsOnTwoLines(bool twoLines);

    // How a cell picture name becomes an icon (default: icon theme, then a file or resource path).
    static void setPictureProvider(std::function<QIcon(const QString&)> provider);

private:
    void scheduleReset();
    void rebuild();
    void onCellsChanged(int row1, int col1, int row2, int col2);
    QIcon picture(const QString& name) const;
    QIcon outlineMark(bool collapsed) const;
    QIcon outlineIndent() const;

    QPointer<GridTable> m_grid;
    std::vector<int> m_rows;     // view row -> grid row
    std::vector<int> m_viewOf;   // grid row -> view row or -1
    std::vector<char> m_isChild; // view row has a node above it
    bool m_resetPending = false;
    bool m_captionsOnTwoLines = false;
    mutable QHash<QString, QIcon> m_icons;
};
