#pragma once

#include "platform/vb/VbDate.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

class RankingRecordSet;
class clsProject;

namespace reports {

struct ReportContext;
struct ReportProgress;

// The top-position counts and the score total of one summary page. 32- and 64-bit: a large
// project never wraps them.
struct SummaryCounters {
    int32_t top10 = 0;
    int32_t top20 = 0;
    int32_t top30 = 0;
    int64_t rankingScore = 0;
};

// The rows of the summary tables (grouped by keyword, engine or URL) from a day's ranking records,
// the heading rows and the tables for a day without positions. Every text from outside is
// HTML-escaped in the rows.
class SummaryRows {
public:
    enum class Grouping { Keyword, Engine, URL };

    explicit SummaryRows(const clsProject& project) : m_project(project) {}

    // The plain cells of one section's rows, consuming records as the row builders below do. Keyword
    // and engine grouping: item, result count, one position cell per project URL; URL grouping:
    // keyword, one position cell per project engine. A record that cannot be read is logged and
    // skipped.
    std::vector<QStringList> SectionCells(Grouping grouping, const QString& sectionValue,
                                          RankingRecordSet& records);

    // Rows of one section. Each consumes the records whose section field (trimmed) equals the value
    // without regard to case, starting at the current one, and leaves the set on the first record
    // after them; "" when nothing is shown. A record that cannot be read is logged and skipped.
    QString GetKeywordRows(const QString& keyword, RankingRecordSet& records);
    QString GetEngineRows(const QString& engine, RankingRecordSet& records);
    QString GetURLRows(const QString& url, RankingRecordSet& records);

    // One table row; the row class switches first. Cell 1 is the result count when
    // `countInCell1`, otherwise a position like the cells after it. Position cells are counted.
    QString getTableRow(const QStringList& cells, QString& rowClass, bool countInCell1);

    // 1-based column of a stored URL among the project URLs / of an engine; 0 when none.
    int FindURLOrdinalPos(const QString& url) const;
    int FindEngineOrdinalPos(const QString& engine) const;

    QString GetEngineGroupReportHeader() const;
    QString GetKeywordGroupReportHeader() const;
    QString GetURLGroupReportHeader() const;

    // Whole table bodies listing the items without positions.
    QString GetEngineGroupReportRow() const;
    QString GetKWGroupReportRow() const;
    QString GetURLGroupReportRow() const;

    SummaryCounters counters;

private:
    QString rows(Grouping grouping, const QString& sectionValue, RankingRecordSet& records);
    QString headerCells(const QString& firstCell) const;
    QString placeholderTable(const QStringList& sections, const QStringList& items, int columns) const;
    void count(int position);

    const clsProject& m_project;
    // Ordinals found so far, by the record's text; the project does not change during a report.
    mutable QHash<QString, int> m_urlOrdinals;
    mutable QHash<QString, int> m_engineOrdinals;
};

// The column headings of a plain-text or spreadsheet summary: keyword and engine grouping the item,
// "Count" and "URL1".."URLn"; URL grouping "Search term" and the project's engines.
QStringList SummaryHeadings(const clsProject& project, SummaryRows::Grouping grouping);

// The day the plain-text and spreadsheet summaries report on: the newest lookup date when automatic
// or without a report date; 0 when there is none.
vb::Date SummaryReportDate(const ReportContext& context);

// Walks a day's records section by section from the current record: one progress step each, then
// `section` with the section's value (the group field, trimmed), which must consume its records.
void ForEachSection(RankingRecordSet& records, const QString& groupField, const ReportProgress& progress,
                    const std::function<void(const QString& group)>& section);

// One line of fixed-width columns: cell 0 padded to `firstWidth`, every other cell to 20.
QString getTableRowText(const QStringList& cells, int firstWidth);

// The leading whole number of a cell ("3;7" -> 3); 0 when there is none.
int LeadingNumber(const QString& text);

} // namespace reports
