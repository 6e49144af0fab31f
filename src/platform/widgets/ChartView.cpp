#include "platform/widgets/ChartView.h"

#include <QPaintEvent>
#include <QPainter>

namespace {
constexpr int kTwipsPerPixel = 15;
} // namespace

ChartView::ChartView(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    syncSizeToSurface();
}

void ChartView::syncSizeToSurface() {
    m_surface.Width = float(width() * kTwipsPerPixel);
    m_surface.Height = float(height() * kTwipsPerPixel);
}

void ChartView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    syncSizeToSurface();
}

void ChartView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const QImage& image = m_surface.image();
    if (image.isNull())
        return;
    if (image.width() <= width() && image.height() <= height())
        painter.drawImage(0, 0, image);
    else
        painter.drawImage(QPoint(0, 0), image.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}
