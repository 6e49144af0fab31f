#pragma once

#include <QMargins>
#include <QRect>
#include <QString>
#include <optional>

// The registry value "MainFormPos": the window's Left, Top, Width and Height in twips, joined by ",".
namespace mainformpos {

// The value as the unload writes it ("1200,930,11520,9180").
QString format(const QRect& twips);

// The position to restore, in twips, with a negative left or top raised to 0. No value for an
// empty text; no value and an explanation in `error` for a text that is not four numbers.
std::optional<QRect> parse(const QString& value, QString* error = nullptr);

// The registry value beside "MainFormPos" that keeps whether the window was maximised ("1") or not.
inline constexpr const char* kMaximizedValue = "MainFormMaximized";

// Room for the title bar and borders that the window manager adds around a window whose frame is
// not known yet (before it is first shown).
inline constexpr QMargins kFrameAllowance(8, 40, 8, 8);

// The window rectangle (pixels: the frame's top-left and the client size) moved and shrunk so that
// the client with `frame` around it lies in the available screen area: a position saved on a larger
// or absent monitor never puts the window, or its status bar, out of reach.
QRect clampToScreen(const QRect& window, const QRect& available, const QMargins& frame = QMargins());

// Where the window opens when no position is stored (a first start): a good share of the available
// screen, centred, never below the design size unless the screen itself is smaller.
QRect firstStartGeometry(const QSize& designSize, const QRect& available);

} // namespace mainformpos
