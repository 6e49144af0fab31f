#pragma once

#include "projects/clsRanking.h"
#include "reports/ReportContext.h"

#include <QString>
#include <QStringList>

class clsProject;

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

// The comparison pages: "KWDTCmp" / "EngDTCmp" + report day + "-" + compare day + ".html" (without
// "-" and the compare day when there is no compare date). `file` of the outcome is the full path.
ReportOutcome CreateKWGrpDTCmpHTML(ReportContext& context);
ReportOutcome CreateEngGrpDTCmpHTML(ReportContext& context);

} // namespace reports
