#pragma once

#include "platform/vb/VbDate.h"

#include <QString>
#include <optional>

// The report kinds and formats of the report window, and the names of the report files in a
// project's report folder.
namespace reports {

// In the order of the report window's list bar (item n = kind n).
enum class ReportKind : int { None = 0, URL, Keyword, Engine, KWGrpDTCmp, EngGrpDTCmp, Detail, Graph, Score };
inline constexpr int kReportKindCount = 8;
// The format buttons 1 to 3.
enum class ReportFormat : int { HTML = 1, Excel = 2, Text = 3 };

// "URL", "Keyword", "Engine", "KWGrpDTCmp", "EngGrpDTCmp", "Detail", "Graph", "Score"; "" for None.
QString ReportKindTag(ReportKind kind);
// Compared without regard to case; None when unknown.
ReportKind ReportKindFromTag(const QString& tag);
// Details, history and score exist only as HTML.
bool IsHTMLOnly(ReportKind kind);
// ".html", ".xlsx", ".txt"
QString FormatExtension(ReportFormat format);

// What the window's controls say about the current report; the file names follow from it.
struct ReportChoices {
    ReportKind kind = ReportKind::None;
    ReportFormat format = ReportFormat::HTML;
    // The report-date and compare-date lists (nullopt when their text is no date).
    std::optional<vb::Date> reportDate, compareDate;
    // History: compare by 0 URL, 1 engine, any other keyword; the selection and the two comparisons
    // (list texts or typed keywords); date range; chart type 0 bar, 1 line.
    int compareSetting = 0;
    QString historyURL, historyEngine, compare1, compare2;
    vb::Date historyFrom = 0, historyTo = 0;
    int chartType = 0;
    // Score: 1 by project, 2 by engine, 3 by URL on one date.
    int scoreKind = 1;
    vb::Date scoreFrom = 0, scoreTo = 0;
    std::optional<vb::Date> scoreDate;
    QString scoreEngine;
    int scoreChartType = 0;
};

// The current report file relative to the report folder, with its subfolder ("Score/Project45000-
// 45010.html"); "" for an unknown kind or when a date list it needs holds no date.
QString ReportRelativePath(const ReportChoices& choices);
// Its last component.
QString ReportFileName(const ReportChoices& choices);

// A keyword, engine or other outside name as part of a file name: URL-encoded, then made a safe
// path component. Every builder names its files through this.
QString ReportNamePart(const QString& name);
// The details page of one engine: name part + "Details" + day serial + ".html".
QString DetailsPageName(const QString& engine, vb::Date reportDate);
// A file name as a relative link (href) between pages of the report folder.
QString RelativeLink(const QString& fileName);

} // namespace reports
