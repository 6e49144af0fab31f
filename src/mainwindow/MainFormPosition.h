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

// The place the window returns to when it is no longer maximised, as the unload keeps it: the
// frame's top-left corner and the client size, in pixels, as for an unmaximised window. The window
// tells it what it shows; it holds no widget, so it is driven without a display.
//
// Only a place shown on the screen in normal state counts. A maximised frame's corner and margins
// never become a normal place: a window that opened maximised and was never shown in normal state
// keeps the place it read, however often it is started and closed.
//
// A window manager may show the maximised frame, or the maximised size at the old corner, before it
// tells the window is maximised, and take it back only after it tells it is normal again. A frame
// that fills the available area of its screen is such a step, whatever state is told with it: it is
// never kept, so the size the window takes later while maximised (a panel appears, another monitor,
// another screen size) cannot turn it into a normal place.
class NormalPlaceTracker {
public:
    // The place the window read before its first show (or was given when none could be read).
    void opened(const QRect& place);
    // The window now: whether it is on the screen, its state, its frame (as Qt knows it at this
    // moment), its client size and the available area of the screen it is on (none when unknown).
    void seen(bool onScreen, Qt::WindowStates state, const QRect& frame, const QSize& clientSize,
              const QRect& available);
    // The place to keep for a window in `state` with a client of `clientSize`: the last one shown in
    // normal state, else the one read; none when the window was neither opened at a place nor seen.
    // A window manager may resize a window before it tells it is maximised: a last "normal" place of
    // the maximised size was that step (its corner may even hold stale frame margins).
    std::optional<QRect> place(Qt::WindowStates state, const QSize& clientSize) const;

private:
    std::optional<QRect> m_place;
    std::optional<QRect> m_before; // the last place shown at another size than m_place
};

// Where the window opens when no position is stored (a first start): a good share of the available
// screen, centred, never below the design size unless the screen itself is smaller.
QRect firstStartGeometry(const QSize& designSize, const QRect& available);

} // namespace mainformpos
