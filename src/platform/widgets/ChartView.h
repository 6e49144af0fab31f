#pragma once

#include "platform/documents/ChartSurface.h"

#include <QWidget>

// Shows the last image a surface drew, scaled down when the widget is smaller.
class ChartView : public QWidget {
public:
    explicit ChartView(QWidget* parent = nullptr);
    ChartSurface& surface() { return m_surface; }
    // Takes the surface's width and height from the widget before the chart code sizes the plot.
    void syncSizeToSurface();
    void refresh() { update(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ChartSurface m_surface;
};
