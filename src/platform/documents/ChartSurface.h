#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QMap>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <vector>

// A bar or line chart drawn with QPainter into an image, driven the way the chart code expects:
// data and labels are added, the scale and plot geometry are set from outside, Draw() paints and
// SaveGif() writes the painted image. Colours come in as 0x00BBGGRR values.
class ChartSurface {
public:
    enum Kind { Bars = 1, Lines = 3 };

    ChartSurface();

    static QColor fromColorRef(uint32_t colorRef);

    // The container's name and size in twips (15 to the pixel), as the hosting window sees them.
    QString Name;
    float Width = 6200;
    float Height = 4500;

    void Clear();
    void AddBar(const QString& name, double value, uint32_t colorRef);
    void AddPoint(double x, double y, uint32_t colorRef, const QString& seriesName);
    void AddXLabel(double x, const QString& text);
    void AddYLabel(double y, const QString& text);
    void AddText(const QString& text, int x, int y);
    void PrepareLabels() {} // kept for callers written against the control; labels need no setup
    void Draw();
    // Writes the drawn image as a GIF (mode 0644); false when it cannot be written.
    bool SaveGif(const QString& path) const;

    int kind = Bars;
    QString title;
    bool showTitle = false;
    int titleX = 0;
    int titleY = 0;
    QFont titleFont;
    QFont textFont;
    int LeftOffset() const;
    int baseLine = 0;
    int plotWidth = 0;
    int plotHeight = 0;
    double yStep = 1;
    double yMax = 1;
    double xExtent = 1;
    int keyX = 0;
    int keyY = 0;
    // Display settings the chart code sets to fixed values; kept, only a few change the picture.
    QMap<int, QVariant> settings;

    struct Bar {
        QString name;
        double value;
        uint32_t colour;
    };
    struct Point {
        double x;
        double y;
        uint32_t colour;
        QString series;
    };
    struct Label {
        double at;
        QString text;
    };
    struct Text {
        QString text;
        int x;
        int y;
    };
    const std::vector<Bar>& bars() const { return m_bars; }
    const std::vector<Point>& points() const { return m_points; }
    const std::vector<Label>& xLabels() const { return m_xLabels; }
    const std::vector<Label>& yLabels() const { return m_yLabels; }
    const std::vector<Text>& texts() const { return m_texts; }
    const QImage& image() const { return m_image; }

    // Pixel geometry of what Draw() paints, for the code and tests that need to find a bar or point.
    double barPlaceWidth() const;
    int barCentreX(int index) const; // 0-based bar index
    int barWidth() const;            // never below a visible minimum
    // True when the bars do not fit at that width: groups are then thinned out, never overlapped.
    bool barsPacked() const;
    // Bars drawn side by side per date (the history chart's selection and two comparisons).
    int barsPerGroup = 1;
    // The Y labels the last Draw() printed: pixel row and text (crowded ones are left out).
    const std::vector<Label>& drawnYLabels() const { return m_drawnYLabels; }
    // The texts the last Draw() printed, at the rows they were printed on.
    const std::vector<Text>& drawnTexts() const { return m_drawnTexts; }
    // The lowest pixel row of the upright names and X labels under the axis.
    int namesBottom() const { return m_namesBottom; }
    int valueY(double value) const;
    int pointX(double x) const;

private:
    std::vector<Bar> m_bars;
    std::vector<Point> m_points;
    std::vector<Label> m_xLabels;
    std::vector<Label> m_yLabels;
    std::vector<Label> m_drawnYLabels;
    std::vector<Text> m_texts;
    std::vector<Text> m_drawnTexts;
    int m_namesBottom = 0;
    QImage m_image;
};
