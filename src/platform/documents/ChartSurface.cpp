#include "platform/documents/ChartSurface.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <gif_lib.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The plot starts this far from the left edge; the chart code reads it to size the plot, and the
// saved image widths depend on it, so it is one fixed value.
constexpr int kLeftOffset = 40;
constexpr int kTwipsPerPixel = 15;

// Bars narrower than this cannot be told apart from a line; a year of dates packs them closer.
constexpr int kMinBarWidth = 3;

// The desktop's normal font at the chart's size.
QFont plainFont(int pointSize) {
    QFont font = QGuiApplication::instance() ? QGuiApplication::font() : QFont(QStringLiteral("Sans Serif"));
    font.setPointSize(pointSize);
    // Few distinct colours keep the GIF palette exact.
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}
} // namespace

ChartSurface::ChartSurface() {
    Clear();
}

QColor ChartSurface::fromColorRef(uint32_t colorRef) {
    return QColor(int(colorRef & 0xFF), int((colorRef >> 8) & 0xFF), int((colorRef >> 16) & 0xFF));
}

int ChartSurface::LeftOffset() const {
    return kLeftOffset;
}

void ChartSurface::Clear() {
    m_bars.clear();
    m_points.clear();
    m_xLabels.clear();
    m_yLabels.clear();
    m_texts.clear();
    title.clear();
    showTitle = false;
    barsPerGroup = 1;
    titleFont = plainFont(10);
    textFont = plainFont(8);
}

void ChartSurface::AddBar(const QString& name, double value, uint32_t colorRef) {
    m_bars.push_back({name, value, colorRef});
}
void ChartSurface::AddPoint(double x, double y, uint32_t colorRef, const QString& seriesName) {
    m_points.push_back({x, y, colorRef, seriesName});
}
void ChartSurface::AddXLabel(double x, const QString& text) {
    m_xLabels.push_back({x, text});
}
void ChartSurface::AddYLabel(double y, const QString& text) {
    m_yLabels.push_back({y, text});
}
void ChartSurface::AddText(const QString& text, int x, int y) {
    m_texts.push_back({text, x, y});
}

double ChartSurface::barPlaceWidth() const {
    return xExtent > 0 ? plotWidth / xExtent : 0;
}

int ChartSurface::barCentreX(int index) const {
    return kLeftOffset + int(std::floor((index + 0.5) * barPlaceWidth()));
}

bool ChartSurface::barsPacked() const {
    const double place = barPlaceWidth();
    const int gap = place >= 6 ? 2 : place >= 4 ? 1 : 0;
    return int(place) - gap < kMinBarWidth;
}

int ChartSurface::barWidth() const {
    const double place = barPlaceWidth();
    const int gap = place >= 6 ? 2 : place >= 4 ? 1 : 0;
    return std::max(kMinBarWidth, int(place) - gap);
}

int ChartSurface::valueY(double value) const {
    const double top = yMax > 0 ? yMax : 1;
    return baseLine - int(std::lround(std::clamp(value, 0.0, top) / top * plotHeight));
}

int ChartSurface::pointX(double x) const {
    const double extent = xExtent > 0 ? xExtent : 1;
    return kLeftOffset + int(std::lround(x / extent * plotWidth));
}

void ChartSurface::Draw() {
    const int width = std::max(1, int(std::lround(Width / kTwipsPerPixel)));
    const int height = std::max(1, int(std::lround(Height / kTwipsPerPixel)));
    // A report draws chart after chart of one size: the pixels are reused, as a fresh year-wide
    // image costs more to map in than to paint.
    if (m_image.width() != width || m_image.height() != height || m_image.format() != QImage::Format_RGB32)
        m_image = QImage(width, height, QImage::Format_RGB32);
    m_image.fill(Qt::white);
    m_drawnYLabels.clear();
    m_drawnTexts.clear();
    m_namesBottom = baseLine;
    QPainter painter(&m_image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);

    const int top = baseLine - plotHeight;
    const int right = kLeftOffset + plotWidth;
    // Grid at every step, then the axes.
    painter.setPen(QColor(220, 220, 220));
    if (yStep > 0)
        for (double t = yStep; t <= yMax; t += yStep)
            painter.drawLine(kLeftOffset, valueY(t), right, valueY(t));
    painter.setPen(Qt::black);
    painter.drawLine(kLeftOffset, top, kLeftOffset, baseLine);
    painter.drawLine(kLeftOffset, baseLine, right, baseLine);

    const QFont& font = textFont;
    painter.setFont(font);
    const QFontMetrics metrics(font);
    // A label closer than a line to one already drawn (a step finer than the font, or a label
    // above the top that lands on it) is left out rather than printed over it.
    std::vector<int> labelYs;
    for (const Label& label : m_yLabels) {
        if (label.at > yMax + yStep || label.text.isEmpty())
            continue;
        const int y = valueY(label.at);
        const bool crowded = std::any_of(labelYs.begin(), labelYs.end(),
                                         [&](int drawn) { return std::abs(drawn - y) < metrics.height(); });
        if (crowded)
            continue;
        labelYs.push_back(y);
        m_drawnYLabels.push_back({double(y), label.text});
        painter.drawText(QRect(0, y - metrics.height() / 2, kLeftOffset - 4, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, label.text);
    }

    if (kind == Bars) {
        const double place = barPlaceWidth();
        int lastNameX = std::numeric_limits<int>::min() / 2;
        const int barWidth = this->barWidth();
        // Too many bars for their place (a year of dates): whole groups are shown at the minimum
        // width side by side, and a group that would cover the one before is left out.
        const bool packed = barsPacked();
        const size_t group = size_t(std::max(1, barsPerGroup));
        int groupLeft = 0;
        int nextFreeX = std::numeric_limits<int>::min() / 2;
        bool groupShown = true;
        for (size_t i = 0; i < m_bars.size(); ++i) {
            const Bar& bar = m_bars[i];
            int left = kLeftOffset + int(std::floor(i * place)) + 1;
            if (packed) {
                if (i % group == 0) {
                    groupLeft = left;
                    groupShown = groupLeft >= nextFreeX;
                    if (groupShown)
                        nextFreeX = groupLeft + int(group) * barWidth + 1;
                }
                if (!groupShown)
                    continue;
                left = groupLeft + int(i % group) * barWidth;
            }
            const int y = valueY(bar.value);
            const int width = std::min(barWidth, right - left);
            if (bar.value > 0 && width > 0)
                painter.fillRect(QRect(left, y, width, baseLine - y), fromColorRef(bar.colour));
            // On a narrow surface (a year in a window) names closer than a line would pile up.
            if (!bar.name.isEmpty() && barCentreX(int(i)) - lastNameX >= metrics.height()) {
                lastNameX = barCentreX(int(i));
                // Names stand upright below the axis so that long ones do not overlap; turned a
                // quarter clockwise, the glyphs lie right of the origin, so it sits half a line left.
                painter.save();
                painter.translate(barCentreX(int(i)) - metrics.ascent() / 2, baseLine + 4);
                painter.rotate(90);
                painter.setPen(Qt::black);
                painter.drawText(0, 0, bar.name);
                painter.restore();
                m_namesBottom = std::max(m_namesBottom, baseLine + 4 + metrics.horizontalAdvance(bar.name));
            }
        }
    } else {
        // Points sharing colour and series name form one line, in the order added.
        QHash<QString, std::vector<const Point*>> lines;
        QStringList order;
        for (const Point& point : m_points) {
            const QString key = QString::number(point.colour) + QLatin1Char('\x1f') + point.series;
            if (!lines.contains(key))
                order << key;
            lines[key].push_back(&point);
        }
        for (const QString& key : order) {
            const auto& line = lines[key];
            QPen pen(fromColorRef(line.front()->colour), 2);
            painter.setPen(pen);
            for (size_t i = 1; i < line.size(); ++i)
                painter.drawLine(pointX(line[i - 1]->x), valueY(line[i - 1]->y), pointX(line[i]->x),
                                 valueY(line[i]->y));
            painter.setBrush(fromColorRef(line.front()->colour));
            for (const Point* point : line)
                painter.drawRect(pointX(point->x) - 2, valueY(point->y) - 2, 4, 4);
            painter.setBrush(Qt::NoBrush);
        }
        painter.setPen(Qt::black);
        int lastLabelX = std::numeric_limits<int>::min() / 2;
        for (const Label& label : m_xLabels) {
            if (pointX(label.at) - lastLabelX < metrics.height())
                continue;
            lastLabelX = pointX(label.at);
            painter.save();
            painter.translate(pointX(label.at) - metrics.ascent() / 2, baseLine + 4);
            painter.rotate(90);
            painter.drawText(0, 0, label.text);
            painter.restore();
            m_namesBottom = std::max(m_namesBottom, baseLine + 4 + metrics.horizontalAdvance(label.text));
        }
        // The key: one swatch and name per named series.
        int keyRow = keyY;
        for (const QString& key : order) {
            const Point* first = lines[key].front();
            if (first->series.isEmpty())
                continue;
            painter.fillRect(QRect(keyX, keyRow + 3, 10, 8), fromColorRef(first->colour));
            painter.setPen(Qt::black);
            painter.drawText(keyX + 14, keyRow + metrics.ascent(), first->series);
            keyRow += metrics.height() + 2;
        }
    }

    painter.setPen(Qt::black);
    // Captions under the axis move down together when long upright names reach into them.
    int shift = 0;
    for (const Text& text : m_texts)
        if (text.y >= baseLine)
            shift = std::max(shift, m_namesBottom + 2 - text.y);
    for (const Text& text : m_texts) {
        const int y = text.y >= baseLine ? text.y + shift : text.y;
        painter.drawText(text.x, y + metrics.ascent(), text.text);
        m_drawnTexts.push_back({text.text, text.x, y});
    }
    if (showTitle && !title.isEmpty()) {
        painter.setFont(titleFont);
        painter.drawText(titleX, titleY + QFontMetrics(titleFont).ascent(), title);
    }
}

bool ChartSurface::SaveGif(const QString& path) const {
    if (m_image.isNull())
        return false;
    const int width = m_image.width();
    const int height = m_image.height();

    // Palette: the most used colours exactly; any further colour maps to its nearest entry.
    // Charts are long runs of one colour: counted per run, not per pixel.
    QHash<QRgb, int> counts;
    QRgb runColour = 0;
    int runLength = 0;
    for (int y = 0; y < height; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(m_image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb rgb = row[x] & 0xFFFFFF;
            if (rgb == runColour && runLength > 0) {
                ++runLength;
                continue;
            }
            if (runLength > 0)
                counts[runColour] += runLength;
            runColour = rgb;
            runLength = 1;
        }
    }
    if (runLength > 0)
        counts[runColour] += runLength;
    std::vector<std::pair<QRgb, int>> byUse;
    byUse.reserve(size_t(counts.size()));
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        byUse.emplace_back(it.key(), it.value());
    std::sort(byUse.begin(), byUse.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    const size_t paletteSize = std::min<size_t>(byUse.size(), 256);
    GifColorType colours[256] = {};
    QHash<QRgb, uint8_t> index;
    for (size_t i = 0; i < paletteSize; ++i) {
        const QRgb rgb = byUse[i].first;
        colours[i] = {GifByteType(qRed(rgb)), GifByteType(qGreen(rgb)), GifByteType(qBlue(rgb))};
        index.insert(rgb, uint8_t(i));
    }
    for (size_t i = paletteSize; i < byUse.size(); ++i) {
        const QRgb rgb = byUse[i].first;
        int best = 0;
        long bestDistance = -1;
        for (size_t p = 0; p < paletteSize; ++p) {
            const long dr = qRed(rgb) - colours[p].Red, dg = qGreen(rgb) - colours[p].Green,
                       db = qBlue(rgb) - colours[p].Blue;
            const long distance = dr * dr + dg * dg + db * db;
            if (bestDistance < 0 || distance < bestDistance) {
                bestDistance = distance;
                best = int(p);
            }
        }
        index.insert(rgb, uint8_t(best));
    }

    const QByteArray nativePath = QFile::encodeName(path);
    const int fd = ::open(nativePath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    ::fchmod(fd, 0644);
    int error = 0;
    GifFileType* gif = EGifOpenFileHandle(fd, &error);
    if (!gif) {
        ::close(fd);
        return false;
    }
    ColorMapObject* map = GifMakeMapObject(256, colours);
    bool ok = map && EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
    std::vector<GifPixelType> line(static_cast<size_t>(width));
    for (int y = 0; ok && y < height; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(m_image.constScanLine(y));
        QRgb lastColour = row[0] & 0xFFFFFF;
        uint8_t lastIndex = index.value(lastColour);
        for (int x = 0; x < width; ++x) {
            const QRgb rgb = row[x] & 0xFFFFFF;
            if (rgb != lastColour) {
                lastColour = rgb;
                lastIndex = index.value(rgb);
            }
            line[size_t(x)] = lastIndex;
        }
        ok = EGifPutLine(gif, line.data(), width) == GIF_OK;
    }
    if (map)
        GifFreeMapObject(map);
    if (EGifCloseFile(gif, &error) != GIF_OK)
        ok = false;
    if (!ok)
        QFile::remove(path);
    return ok;
}
