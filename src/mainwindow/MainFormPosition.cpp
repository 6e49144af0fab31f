/*
 * Converts the saved window rectangle to and from its comma-separated text, fits a rectangle into
 * an available screen area and chooses a centred first-start rectangle. NormalPlaceTracker keeps
 * the place to save for the unmaximised window. opened seeds it, seen updates it from each
 * normal-state frame and remembers the place held before the last size change, and place picks
 * between the two when the window is maximised.
 */
#include "mainwindow/MainFormPosition.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace mainformpos {

QString format(const QRect& twips) {
    return QStringLiteral("%1,%2,%3,%4")
        .arg(twips.left())
        .arg(twips.top())
        .arg(twips.width())
        .arg(twips.height());
}

// Empty text means no value and leaves `error` untouched. Parts are trimmed, so " 1200,
// 930,11520,9180" parses.
std::optional<QRect> parse(const QString& value, QString* error) {
    if (value.isEmpty())
        return std::nullopt;
    const QStringList parts = value.split(QLatin1Char(','));
    auto fail = [&](const QString& why) -> std::optional<QRect> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (parts.size() != 4)
        return fail(QStringLiteral("'%1' does not hold four numbers").arg(value));
    double numbers[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts[i].trimmed().toDouble(&ok);
        // The 1e8 bound keeps every accepted number within int range for the conversion below.
        if (!ok || !std::isfinite(numbers[i]) || std::abs(numbers[i]) > 1e8)
            return fail(QStringLiteral("'%1' is not a number").arg(parts[i]));
    }
    // Rounds to the nearest whole number, halves to even under the default mode: 1200.5 gives 1200
    // and 1201.5 gives 1202.
    const auto whole = [](double v) { return static_cast<int>(std::nearbyint(v)); };
    const int left = std::max(whole(numbers[0]), 0);
    const int top = std::max(whole(numbers[1]), 0);
    // A negative width or height is also raised to 0, like left and top.
    return QRect(left, top, std::max(whole(numbers[2]), 0), std::max(whole(numbers[3]), 0));
}

QRect clampToScreen(const QRect& window, const QRect& available, const QMargins& frame) {
    if (!available.isValid())
        return window;
    const int frameWidth = frame.left() + frame.right();
    const int frameHeight = frame.top() + frame.bottom();
    // Size shrinks first, never below 1 pixel, so the position bounds below are computed from the
    // final size.
    const int width = std::max(std::min(window.width(), available.width() - frameWidth), 1);
    const int height = std::max(std::min(window.height(), available.height() - frameHeight), 1);
    // std::max keeps the upper bound at or above the lower one, as std::clamp requires. Example:
    // area 0,0,1920,1040, frame (8,40,8,8), window at left 1800 and 800 wide gives left at most
    // 1920-800-16=1104.
    const int left =
        std::clamp(window.left(), available.left(),
                   std::max(available.left() + available.width() - width - frameWidth, available.left()));
    const int top =
        std::clamp(window.top(), available.top(),
                   std::max(available.top() + available.height() - height - frameHeight, available.top()));
    return QRect(left, top, width, height);
}

QRect firstStartGeometry(const QSize& designSize, const QRect& available) {
    if (!available.isValid())
        return QRect(QPoint(0, 0), designSize);
    // Example: design 800x600 on 0,0,1920,1080 gives width max(800,1536)=1536 and height
    // max(600,918)=918, placed at 192,81.
    const int width = std::min(std::max(designSize.width(), available.width() * 4 / 5), available.width());
    const int height =
        std::min(std::max(designSize.height(), available.height() * 17 / 20), available.height());
    return QRect(available.left() + (available.width() - width) / 2,
                 available.top() + (available.height() - height) / 2, width, height);
}

void NormalPlaceTracker::opened(const QRect& place) {
    m_place = place;
    // Drops the previous size's place, so only places seen after this opening can override the one
    // read.
    m_before.reset();
}

namespace {

bool isMaximizedState(Qt::WindowStates state) {
    return state & (Qt::WindowMaximized | Qt::WindowFullScreen);
}

// Stale margins only ever add to the client, so a maximised client is caught with any of them.
bool fillsArea(const QRect& frame, const QRect& available) {
    return available.isValid() && frame.width() >= available.width() && frame.height() >= available.height();
}

} // namespace

void NormalPlaceTracker::seen(bool onScreen, Qt::WindowStates state, const QRect& frame,
                              const QSize& clientSize, const QRect& available) {
    // Frames seen off screen, maximised, full screen, minimised or filling the available area are
    // never recorded.
    if (!onScreen || isMaximizedState(state) || (state & Qt::WindowMinimized) || fillsArea(frame, available))
        return;
    const QRect place(frame.topLeft(), clientSize);
    // Only a change of size moves the old place to m_before; a move at the same size just replaces
    // m_place.
    if (m_place && m_place->size() != place.size())
        m_before = m_place;
    m_place = place;
}

std::optional<QRect> NormalPlaceTracker::place(Qt::WindowStates state, const QSize& clientSize) const {
    // A last normal place that has the maximised client's size is taken as the window manager's
    // pre-maximise step, so the place before it is returned. Otherwise m_place is returned, which
    // is empty if the tracker was neither opened nor shown a normal frame.
    if (isMaximizedState(state) && m_place && m_place->size() == clientSize && m_before)
        return m_before;
    return m_place;
}

} // namespace mainformpos
