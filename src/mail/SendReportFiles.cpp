/*
 * Maps each report Kind to its check box name, its display name and its file names in a project's
 * report folder. The two tables are indexed by Kind, so their entries must follow the enum's
 * order. fixedNames builds names from day serials. Details pages are found either by a suffix scan
 * of the folder or through DetailsFileName for each engine. FindFile resolves each part of a path
 * without regard to case.
 */
#include "mail/SendReportFiles.h"

#include "platform/storage/Paths.h"
#include "reports/ReportFiles.h"

#include <QDir>

namespace SendReportFiles {

namespace {

// Indexed by Kind, with KindCount entries in enum order; inserting a kind means inserting here at
// the same position.
const char* const kCheckBoxes[KindCount] = {
    "chkReportGroupbyURL",   "chkReportGroupbyEngine", "chkReportGroupbyKeyword", "chkDateCompareEngine",
    "chkDateCompareKeyword", "chkRankingDetails",      "chkReportProjectBarChart"};

// The names that MissingMessage quotes, in the same Kind order.
const char* const kKindNames[KindCount] = {"Report Group by URL",
                                           "Report group by Engine",
                                           "Report group by Keyword",
                                           "Compare report group by engine",
                                           "Compare report group by keyword",
                                           "Ranking details report",
                                           "Project score bar chart report"};

// The day serial as plain decimals with no padding, for example 45000 gives "45000".
QString day(int serial) {
    return QString::number(serial);
}

// The fixed names of a kind's files (the details pages are named per engine).
QStringList fixedNames(Kind kind, const Dates& d) {
    // For example, report 45000 and compare 44990 give "EngDTCmp45000-44990.html" for
    // CompareEngine.
    switch (kind) {
    case URLGroup:
        return {QStringLiteral("URLGrp") + day(d.report) + QStringLiteral(".html")};
    case EngineGroup:
        return {QStringLiteral("EngGrp") + day(d.report) + QStringLiteral(".html")};
    case KeywordGroup:
        return {QStringLiteral("KWGrp") + day(d.report) + QStringLiteral(".html")};
    case CompareEngine:
        return {QStringLiteral("EngDTCmp") + day(d.report) + QLatin1Char('-') + day(d.compare) +
                QStringLiteral(".html")};
    case CompareKeyword:
        return {QStringLiteral("KWDTCmp") + day(d.report) + QLatin1Char('-') + day(d.compare) +
                QStringLiteral(".html")};
    // The page comes first, so FirstFileExists tests the page and not the chart. The chart's name
    // has no dash: days 44990 and 45000 give "Score/BarProject4499045000.gif".
    case ScoreChart:
        return {QStringLiteral("Score/Project") + day(d.scoreFrom) + QLatin1Char('-') + day(d.scoreTo) +
                    QStringLiteral(".html"),
                QStringLiteral("Score/BarProject") + day(d.scoreFrom) + day(d.scoreTo) +
                    QStringLiteral(".gif")};
    // Details and KindCount give no names; callers handle Details separately.
    default:
        return {};
    }
}

// Matches any file in the folder itself (not in subfolders) whose name ends with
// "Details<N>.html", regardless of case. For N 45000, "XDetails45000.HTML" counts.
bool anyDetailsPage(const QString& folder, int reportDay) {
    const QString ending = QStringLiteral("Details") + day(reportDay) + QStringLiteral(".html");
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries)
        if (entry.fileName().endsWith(ending, Qt::CaseInsensitive) && paths::fileExists(entry.filePath()))
            return true;
    return false;
}

} // namespace

QString CheckBoxName(Kind kind) {
    return QString::fromLatin1(kCheckBoxes[kind]);
}

QString MissingMessage(Kind kind) {
    // The message differs only in this sentence, which is chosen for URLGroup.
    const QString second = kind == URLGroup
                               ? QStringLiteral("You can create report in the Report screen screen by "
                                                "clicking at Tools/Report menu in the main screen. ")
                               : QStringLiteral("You can create report in the Report screen by clicking at "
                                                "Tools/Report menu in the main screen. ");
    return QStringLiteral("The '") + QString::fromLatin1(kKindNames[kind]) +
           QStringLiteral("' file is not found. You have to create this report first before you send it. ") +
           second +
           QStringLiteral("or uncheck the box if you do not want to include this report in this email.");
}

QString FindFile(const QString& folder, const QString& relativePath) {
    QString path = folder;
    // Each part is resolved against the path built so far. Empty parts are skipped, so "Score//a"
    // resolves like "Score/a". If any step fails to match, the final fileExists check returns "".
    for (const QString& part : relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        path = paths::findCaseInsensitive(path, part);
    return paths::fileExists(path) ? path : QString();
}

QString DetailsFileName(const QString& engine, int reportDay) {
    // The integer serial is passed on to the report library as a vb::Date.
    return reports::DetailsPageName(engine, static_cast<vb::Date>(reportDay));
}

bool FirstFileExists(Kind kind, const QString& reportFolder, const Dates& dates) {
    if (kind == Details)
        return anyDetailsPage(reportFolder, dates.report);
    const QStringList names = fixedNames(kind, dates);
    // KindCount has no names, so it gives false.
    return !names.isEmpty() && !FindFile(reportFolder, names.first()).isEmpty();
}

QStringList ExistingFiles(Kind kind, const QString& reportFolder, const Dates& dates,
                          const QStringList& engines) {
    QStringList found;
    if (kind == Details) {
        // If no page of that date exists, the per-engine lookups are skipped.
        if (!anyDetailsPage(reportFolder, dates.report))
            return found;
        for (const QString& engine : engines) {
            const QString name = DetailsFileName(engine, dates.report);
            const QString path = name.isEmpty() ? QString() : FindFile(reportFolder, name);
            // A path is added once, even when two engine names lead to the same file.
            if (!path.isEmpty() && !found.contains(path))
                found << path;
        }
        return found;
    }
    // Missing names are skipped, so ScoreChart can give the page without its chart.
    for (const QString& name : fixedNames(kind, dates)) {
        const QString path = FindFile(reportFolder, name);
        if (!path.isEmpty())
            found << path;
    }
    return found;
}

} // namespace SendReportFiles
