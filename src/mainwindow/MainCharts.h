#pragma once

#include <QString>

// Texts of the main window's history chart, apart from the window so they can be checked alone.
namespace mainCharts {

// The compare kinds of the History Chart tab, in the order of its option buttons.
enum CompareSetting { CompareByURL = 0, CompareByEngine = 1, CompareByKeyword = 2 };

// The bar chart's compare caption from the two compare texts (list texts or typed keywords).
QString HistoryCompareCaption(int compareSetting, const QString& text1, const QString& text2);
// "Date Range: " + from + " To: " + to, both as short dates.
QString DateRangeText(double from, double to);

} // namespace mainCharts
