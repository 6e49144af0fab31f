#pragma once

#include "platform/documents/ChartSurface.h"

#include <QWidget>
#include <functional>

class QTimer;

// Shows the last image a surface drew, scaled down when the widget is smaller.
class ChartView : public QWidget {
public:
    explicit ChartView(QWidget* parent = nullptr);
    ChartSurface& surface() { return m_surface; }
    // Takes the surface's width and height from the widget before the chart code sizes the plot.
    void syncSizeToSurface();
    void refresh() { update(); }
    // Draws the chart anew once a resize has settled while the view shows a chart of another size,
    // so a larger view is filled rather than left with the old chart in its corner.
    void setRedraw(std::function<void()> redraw);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void redrawForNewSize();

    ChartSurface m_surface;
    std::function<void()> m_redraw;
    QTimer* m_redrawTimer = nullptr;
};
