#pragma once

#include <QColor>
#include <QWidget>

// A plain bar used as a splitter, as the program's picture boxes were: it shows the sizing cursor
// and reports the mouse in twips relative to itself; its owner moves it and lays out.
class SplitterBar : public QWidget {
    Q_OBJECT
public:
    SplitterBar(Qt::Orientation orientation, const QString& name, QWidget* parent);

    // The program's colour values: a system-colour reference (0x800000nn) or 0x00BBGGRR.
    void setBackColor(uint32_t color);
    uint32_t backColor() const { return m_backColor; }

signals:
    void mouseDown();
    void mouseMove(int xTwips, int yTwips);
    void mouseUp();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    uint32_t m_backColor = 0;
};

// The colour a program colour value stands for (system colours from the palette).
QColor programColor(uint32_t color);
