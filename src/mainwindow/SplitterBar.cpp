/*
 * A bar widget that shows a sizing cursor, paints its background from a program colour value and
 * reports left-button press and release, and every mouse move in twips relative to itself, as
 * signals; programColor turns those colour values into a QColor.
 */
#include "mainwindow/SplitterBar.h"

#include "mainwindow/MainLayout.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPalette>

SplitterBar::SplitterBar(Qt::Orientation orientation, const QString& name, QWidget* parent)
    : QWidget(parent) {
    setObjectName(name);
    setCursor(orientation == Qt::Vertical ? Qt::SizeHorCursor : Qt::SizeVerCursor);
    setAutoFillBackground(true);
}

void SplitterBar::setBackColor(uint32_t color) {
    m_backColor = color;
    QPalette palette = this->palette();
    // Because auto-fill is on, the Window role paints the whole bar.
    palette.setColor(QPalette::Window, programColor(color));
    setPalette(palette);
}

void SplitterBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        emit mouseDown();
}

void SplitterBar::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // Move events are reported whatever the buttons, so the owner tracks dragging between
    // mouseDown and mouseUp.
    emit mouseMove(at.x() * kTwipsPerPixel, at.y() * kTwipsPerPixel);
}

void SplitterBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        emit mouseUp();
}

QColor programColor(uint32_t color) {
    // With the high bit set, the low byte picks a palette role; unknown indices give the button
    // colour.
    if (color & 0x80000000u) {
        const QPalette palette = QApplication::palette();
        switch (color & 0xFF) {
        case 0x10: // button shadow
            return palette.color(QPalette::Dark);
        case 0x13: // inactive caption text
            return palette.color(QPalette::Midlight);
        case 0x0E: // highlighted text
            return palette.color(QPalette::Light);
        case 0x08: // window text
            return palette.color(QPalette::WindowText);
        default:
            return palette.color(QPalette::Button);
        }
    }
    // Bytes are read as 0x00BBGGRR, so 0x00FF8000 gives red 0, green 0x80 and blue 0xFF.
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}
