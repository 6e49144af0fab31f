/*
 * Computes, from the measured widths in Widths, one rectangle for each control above the History
 * Chart and how far the chart must move down. The compare panel is sized first, and its lists and
 * values then share the room left after its fixed parts. The type list and the two date pickers go
 * either in a column right of the panel or in a row below it. Only Arrange is public, and it keeps
 * no state.
 */
#include "mainwindow/HistoryTabLayout.h"

#include <algorithm>

namespace historytab {

namespace {

// The design's places and sizes.
constexpr int kMargin = 8;
constexpr int kGap = 12;
constexpr int kPanelTop = 4;
constexpr int kPanelHeight = 104;
constexpr int kCompareLeft = 96; // right of the option buttons
constexpr int kListWidth = 170;
constexpr int kMinListWidth = 110;
constexpr int kValueWidth = 156;
constexpr int kMinValueWidth = 80;
constexpr int kListToSelect = 10;
constexpr int kCaptionToValue = 2;
constexpr int kPanelRightMargin = 4;
constexpr int kControlHeight = 22;
constexpr int kCaptionHeight = 17;

} // namespace

// With the default widths, panelFixed is 96+70+10+112+2+4 = 294, naturalPanel is 620 and
// minimumPanel is 484.
Places Arrange(const Widths& w) {
    // Everything in the panel but its lists and values.
    const int panelFixed = kCompareLeft + w.compareCaption + kListToSelect + w.selectCaption +
                           kCaptionToValue + kPanelRightMargin;
    const int naturalPanel = panelFixed + kListWidth + kValueWidth;
    const int minimumPanel = panelFixed + kMinListWidth + kMinValueWidth;
    const int rangeCaption = std::max({w.typeCaption, w.fromCaption, w.toCaption});
    const int rangeWidth = rangeCaption + std::max(w.typeList, w.picker);

    Places p;
    // The panel gets what the page leaves after the margins, the gap and the range column, up to
    // its natural width. With the defaults that is page − 164, so the column stays beside from a
    // page of 648, and the panel reaches full width at 784.
    const int besidePanel = std::min(naturalPanel, w.page - kMargin - kGap - rangeWidth - kMargin);
    const bool beside = besidePanel >= minimumPanel;
    // Below the panel, the page width less two margins is kept between the minimum and the natural
    // width. For example, a 600 page gives 584. The clamp is valid because naturalPanel exceeds
    // minimumPanel by the constants.
    const int panelWidth =
        beside ? besidePanel : std::clamp(w.page - 2 * kMargin, minimumPanel, naturalPanel);
    p.panel = QRect(kMargin, kPanelTop, panelWidth, kPanelHeight);

    if (beside) {
        // One column right of the panel: captions, then the lists at one left edge.
        const int x = kMargin + panelWidth + kGap;
        p.typeCaption = QRect(x, 12, rangeCaption, kCaptionHeight);
        p.typeList = QRect(x + rangeCaption, 8, w.typeList, kControlHeight);
        p.fromCaption = QRect(x, 40, rangeCaption, kCaptionHeight);
        p.fromPicker = QRect(x + rangeCaption, 36, w.picker, kControlHeight);
        p.toCaption = QRect(x, 68, rangeCaption, kCaptionHeight);
        p.toPicker = QRect(x + rangeCaption, 64, w.picker, kControlHeight);
        p.bottom = kPanelTop + kPanelHeight;
    } else {
        // One row below the panel.
        const int y = kPanelTop + kPanelHeight + 6;
        int x = kMargin;
        const auto place = [&](QRect& caption, int captionWidth, QRect& control, int controlWidth) {
            caption = QRect(x, y + 4, captionWidth, kCaptionHeight);
            control = QRect(x + captionWidth, y, controlWidth, kControlHeight);
            x += captionWidth + controlWidth + kGap;
        };
        place(p.typeCaption, w.typeCaption, p.typeList, w.typeList);
        place(p.fromCaption, w.fromCaption, p.fromPicker, w.picker);
        place(p.toCaption, w.toCaption, p.toPicker, w.picker);
        p.bottom = y + kControlHeight;
    }
    p.lowered = p.bottom - (kPanelTop + kPanelHeight);

    // The lists and the values share what the panel has; the lists keep the larger part.
    const int room = panelWidth - panelFixed;
    // The lists keep their full 170 only when 326 pixels fit. A 536 panel has a room of 242,
    // giving lists of 242·170/326 = 126 and values of 116.
    const int listWidth = room >= kListWidth + kValueWidth
                              ? kListWidth
                              : std::max(kMinListWidth, room * kListWidth / (kListWidth + kValueWidth));
    const int valueWidth = std::max(room - listWidth, 0);
    const int listLeft = kCompareLeft + w.compareCaption;
    // Two compare rows are 28 pixels apart, and three selection rows are 22 pixels apart right of
    // the lists.
    for (int i = 0; i < 2; ++i) {
        p.compareCaption[i] = QRect(kCompareLeft, 29 + i * 28, w.compareCaption, kCaptionHeight);
        p.compareList[i] = QRect(listLeft, 26 + i * 28, listWidth, kControlHeight);
    }
    const int selectLeft = listLeft + listWidth + kListToSelect;
    for (int i = 0; i < 3; ++i) {
        p.selectCaption[i] = QRect(selectLeft, 28 + i * 22, w.selectCaption, kCaptionHeight);
        p.selectValue[i] =
            QRect(selectLeft + w.selectCaption + kCaptionToValue, 28 + i * 22, valueWidth, kCaptionHeight);
    }
    return p;
}

} // namespace historytab
