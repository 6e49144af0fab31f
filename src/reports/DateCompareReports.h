#pragma once

#include "projects/clsRanking.h"
#include "reports/ReportContext.h"

#include <QString>
#include <QStringList>
#include <functional>

class clsProject;
class clsVista;

namespace reports {

// The rows of the date comparisons: a ranking's position and result page on the report date
// beside those on the compare date, and the change of each. Results are looked up under the
// dates' short-date texts; without a compare date the compare and change cells stay empty.
class DateCompareRows {
public:
    DateCompareRows(const clsProject& project, vb::Date reportDate, vb::Date compareDate);

    QString GetKWGrpDTCmpRows(const RankingCollectionPtr& rankings) const;
    QString GetEngGrpDTCmpRows(const RankingCollectionPtr& rankings) const;
    QString GetKWNoPosGrpDTCmpRows() const;
    QString GetEngNoKWPosGrpDTCmpRows() const;
    QString GetKWGrpDTCmpReportHeader() const;
    QString GetEngGrpDTCmpReportHeader() const;

    // The eight plain cells of a ranking's line: the URL (by keyword) or keyword (by engine), position
    // now, then and its change, page now, then and its change, and the engine (by keyword) or URL.
    QStringList CompareCells(const clsRanking& ranking, bool byKeyword) const;

    // The cells of each ranking in turn; a ranking that cannot be read (or whose cells `use` fails
    // on) is logged and left out, the others stay.
    void ForEachCompareCells(const RankingCollectionPtr& rankings, bool byKeyword,
                             const std::function<void(const QStringList& cells)>& use) const;

    // The change of a position or page from `then` to `now` (texts, "" when not found). A value
    // found on one date only is measured against max(bound, that value).
    static QString ChangeText(const QString& now, const QString& then, int bound);

private:
    QString rows(const RankingCollectionPtr& rankings, bool byKeyword) const;
    QString nameRows(const QStringList& names) const;
    QString header(const QString& firstCell, const QString& lastCell) const;

    const clsProject& m_project;
    QString m_reportKey;
    QString m_compareKey; // "" without a compare date
};

// The two days a comparison sets side by side: the context's dates, or the newest two lookup
// dates when automatic. `compare` is 0 when there is none.
struct CompareDays {
    vb::Date report = 0;
    vb::Date compare = 0;
};
CompareDays CompareDaysOf(const ReportContext& context);

// prefix + report day + "-" + compare day + extension (without "-" and the compare day when there
// is none).
QString CompareFileName(const char* prefix, const CompareDays& days, const QString& extension);

// The sections of a comparison: the project's keywords, or its engines.
QStringList CompareSectionNames(const clsProject& project, bool byKeyword);

// The rankings of one section on both days (engine sections ordered by keyword).
RankingCollectionPtr CompareSectionRankings(clsVista& vista, bool byKeyword, const QString& name,
                                            const CompareDays& days);

// The eight column headings of the plain-text and spreadsheet comparisons.
QStringList CompareHeadings(bool byKeyword);

// A rise shows without its sign in the plain-text and spreadsheet comparisons: drops the "+" of
// the two change cells.
void DropRiseSigns(QStringList& cells);

// The comparison pages: "KWDTCmp" / "EngDTCmp" + report day + "-" + compare day + ".html" (without
// "-" and the compare day when there is no compare date). `file` of the outcome is the full path.
ReportOutcome CreateKWGrpDTCmpHTML(ReportContext& context);
ReportOutcome CreateEngGrpDTCmpHTML(ReportContext& context);

} // namespace reports
