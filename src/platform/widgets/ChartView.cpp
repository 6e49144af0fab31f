/*
 * Hosts a ChartSurface, keeps its width and height at kTwipsPerPixel units per widget pixel, and
 * paints the surface's last image. A zero-interval single-shot timer, restarted on each resize,
 * collapses a burst of resizes into one call of the redraw callback.
 */
#include "platform/widgets/ChartView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

namespace {
constexpr int kTwipsPerPixel = 15;
} // namespace

ChartView::ChartView(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    syncSizeToSurface();
}

void ChartView::syncSizeToSurface() {
    // A 400-pixel width becomes 6000.
    m_surface.Width = float(width() * kTwipsPerPixel);
    m_surface.Height = float(height() * kTwipsPerPixel);
}

void ChartView::setRedraw(std::function<void()> redraw) {
    m_redraw = std::move(redraw);
    // The timer is made on the first call only; later calls just replace the callback.
    if (!m_redrawTimer) {
        // One redraw for a burst of resizes (a window dragged larger).
        m_redrawTimer = new QTimer(this);
        m_redrawTimer->setSingleShot(true);
        m_redrawTimer->setInterval(0);
        connect(m_redrawTimer, &QTimer::timeout, this, [this] { redrawForNewSize(); });
    }
}

void ChartView::redrawForNewSize() {
    const QImage& image = m_surface.image();
    // Nothing drawn yet, or a hidden tab (drawn when it is shown), or already drawn for this size.
    if (!m_redraw || image.isNull() || !isVisible() || image.size() == size())
        return;
    m_redraw();
}

void ChartView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    syncSizeToSurface();
    if (m_redrawTimer)
        m_redrawTimer->start();
}

void ChartView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const QImage& image = m_surface.image();
    if (image.isNull())
        return;
    // An image that fits is drawn at full size in the top-left corner; a larger one is scaled down
    // to the widget, keeping its aspect ratio.
    if (image.width() <= width() && image.height() <= height())
        painter.drawImage(0, 0, image);
    else
        painter.drawImage(QPoint(0, 0), image.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}
