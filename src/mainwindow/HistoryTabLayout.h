#pragma once

#include <QRect>
#include <array>

// Where the History Chart tab's controls above the chart go, in pixels of the tab page. The design
// puts the chart type and the date range right of the compare panel, which needs a page about 790
// pixels wide; a narrower page first narrows the panel's lists and values, and when that is not
// enough the type and the dates move into a row below the panel (the chart then starts lower).
namespace historytab {

// What the controls need in the window's fonts.
struct Widths {
    int page = 0;
    int compareCaption = 70; // "Compare1:"
    int selectCaption = 112; // the widest of "Engine:", "Selected Keyword:", ...
    int typeCaption = 36;    // "Type:"
    int fromCaption = 36;    // "From:"
    int toCaption = 36;      // "To:"
    int typeList = 70;
    int picker = 100;
};

struct Places {
    // On the page.
    QRect panel;
    QRect typeCaption, typeList, fromCaption, fromPicker, toCaption, toPicker;
    // Inside the panel.
    std::array<QRect, 2> compareCaption, compareList;
    std::array<QRect, 3> selectCaption, selectValue;
    // The first free line below every control, and how far that is below the design's.
    int bottom = 0;
    int lowered = 0;
};

Places Arrange(const Widths& widths);

} // namespace historytab
