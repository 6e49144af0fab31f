/*
 * Builds the HTML rows, headings and placeholder tables of the grouped ranking summaries, plus
 * helpers the plain-text and spreadsheet summaries share. A caller walks a record set section by
 * section. For each section, SectionCells reads the matching records into plain cells, starting a
 * new row whenever the row field changes. getTableRow then turns each row into HTML and adds its
 * positions to counters. URL and engine columns are found through two caches that keep every
 * lookup, misses included, for the life of the object. The row class is passed by reference, so
 * the alternating shading carries on from one row to the next.
 */
#include "reports/SummaryRows.h"

#include "core/modCommon.h"
#include "core/modCompareURL.h"
#include "platform/database/RankingRecordSet.h"
#include "platform/vb/VbError.h"
#include "platform/vb/VbNumber.h"
#include "projects/clsProject.h"
#include "reports/ReportContext.h"
#include "reports/ReportPage.h"

#include <cmath>

namespace reports {

namespace {

// Every emitted HTML line ends in CRLF.
const QString kCrLf = QStringLiteral("\r\n");

QString trimmedField(const RankingRecordSet& records, const QString& field) {
    return records.fieldText(field).trimmed();
}

// Flips the class before returning it, so the first row gets the opposite of the starting value: a
// start of "RowAlt2" gives "RowAlt1" first.
QString switchClass(QString& rowClass) {
    rowClass = rowClass == QLatin1String("RowAlt2") ? QStringLiteral("RowAlt1") : QStringLiteral("RowAlt2");
    return rowClass;
}

} // namespace

int LeadingNumber(const QString& text) {
    int value = 0;
    for (const QChar c : text) {
        // QChar::isDigit also accepts digits from other scripts, all with codes above '9', so only
        // '0' to '9' count. The first other character ends the number: "12;4" gives 12 and "-3"
        // gives 0.
        if (!c.isDigit() || c.unicode() > '9')
            break;
        // The check comes before the multiply, so the largest value reached is 100000000 * 10 + 9
        // = 1000000009, still below the int limit of 2147483647.
        if (value > 100000000)
            break; // positions never come near; keeps the value in range
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

// The ranges nest: position 7 raises all three counters, 15 raises top20 and top30, 25 raises only
// top30, and 0 or a negative position raises none.
void SummaryRows::count(int position) {
    if (position >= 1 && position <= 10)
        ++counters.top10;
    if (position >= 1 && position <= 20)
        ++counters.top20;
    if (position >= 1 && position <= 30)
        ++counters.top30;
}

// Record texts repeat through a report: each is matched against the project's list once.
int SummaryRows::FindURLOrdinalPos(const QString& url) const {
    // Misses are cached as 0 too, so an unknown URL is compared against the list only once.
    auto known = m_urlOrdinals.constFind(url);
    if (known != m_urlOrdinals.constEnd())
        return *known;
    int ordinal = 0;
    const auto& urls = *m_project.URLs();
    // Project lists are 1-based, and the loop stops at the first URL that CompareURL accepts, so a
    // duplicate in the list never wins. Empty list slots are skipped.
    for (int i = 1; i <= urls.Count() && ordinal == 0; ++i)
        if (urls.Item(i) && modLookUp::CompareURL(url, urls.Item(i)->URL()))
            ordinal = i;
    m_urlOrdinals.insert(url, ordinal);
    return ordinal;
}

// The same caching as for URLs, but engines match by plain case-insensitive text, and the first
// match wins.
int SummaryRows::FindEngineOrdinalPos(const QString& engine) const {
    auto known = m_engineOrdinals.constFind(engine);
    if (known != m_engineOrdinals.constEnd())
        return *known;
    int ordinal = 0;
    const auto& engines = *m_project.Engines();
    for (int i = 1; i <= engines.Count() && ordinal == 0; ++i)
        if (engines.Item(i).compare(engine, Qt::CaseInsensitive) == 0)
            ordinal = i;
    m_engineOrdinals.insert(engine, ordinal);
    return ordinal;
}

QString SummaryRows::GetKeywordRows(const QString& keyword, RankingRecordSet& records) {
    return rows(Grouping::Keyword, keyword, records);
}

QString SummaryRows::GetEngineRows(const QString& engine, RankingRecordSet& records) {
    return rows(Grouping::Engine, engine, records);
}

QString SummaryRows::GetURLRows(const QString& url, RankingRecordSet& records) {
    return rows(Grouping::URL, url, records);
}

// The starting class is chosen so that URL grouping's first row is RowAlt2 and the other
// groupings' first row is RowAlt1, since switchClass flips the class before each row. Only keyword
// and engine rows have a result count in cell 1.
QString SummaryRows::rows(Grouping grouping, const QString& sectionValue, RankingRecordSet& records) {
    QString html;
    QString rowClass = grouping == Grouping::URL ? QStringLiteral("RowAlt1") : QStringLiteral("RowAlt2");
    for (const QStringList& row : SectionCells(grouping, sectionValue, records))
        html += getTableRow(row, rowClass, grouping != Grouping::URL);
    return html;
}

std::vector<QStringList> SummaryRows::SectionCells(Grouping grouping, const QString& sectionValue,
                                                   RankingRecordSet& records) {
    const QString sectionField = grouping == Grouping::Keyword  ? QStringLiteral("Keyword")
                                 : grouping == Grouping::Engine ? QStringLiteral("Engine")
                                                                : QStringLiteral("URL");
    const QString rowField =
        grouping == Grouping::Keyword ? QStringLiteral("Engine") : QStringLiteral("Keyword");
    const QString tag = grouping == Grouping::Keyword  ? QStringLiteral("frmReport_GetKeywordRows_Error: ")
                        : grouping == Grouping::Engine ? QStringLiteral("frmReport_GetEngineRows_Error: ")
                                                       : QStringLiteral("frmReport_GetURLRows_Error: ");
    const bool byURL = grouping == Grouping::URL;
    // Columns line up with the headings. By URL, cell 0 is the keyword and cells 1..n are the
    // project engines. Otherwise cell 0 is the item, cell 1 is the count, and cells 2..n+1 are the
    // project URLs. With 3 URLs that gives 5 cells, and URL ordinal 2 lands in cell 3.
    const int cellCount = byURL ? m_project.Engines()->Count() + 1 : m_project.URLs()->Count() + 2;
    const bool topOnly = m_project.TopPosOnly();

    std::vector<QStringList> rows;
    QStringList row;
    QString previous;
    bool haveRow = false;
    while (!records.eof()) {
        try {
            // The break happens before moveNext, so the first record of the next section stays
            // current for the caller.
            if (trimmedField(records, sectionField).compare(sectionValue, Qt::CaseInsensitive) != 0)
                break;
            // Every record in the section adds its rounded score, even one whose URL or engine is
            // not in the project.
            counters.rankingScore +=
                static_cast<int64_t>(std::nearbyint(records.fieldDouble(QStringLiteral("score"))));
            const QString rowValue = trimmedField(records, rowField);
            // A row lasts only while consecutive records share the row field, ignoring case. The
            // same value appearing again after another value starts a second row.
            if (!haveRow || rowValue.compare(previous, Qt::CaseInsensitive) != 0) {
                if (haveRow)
                    rows.push_back(row);
                row = QStringList();
                for (int i = 0; i < cellCount; ++i)
                    row << QString();
                row[0] = rowValue;
                // The result count comes from the first record of each row. Later records of the
                // same row do not change it.
                if (!byURL)
                    row[1] =
                        QString::number(static_cast<qint64>(records.fieldDouble(QStringLiteral("NUMCount"))));
                previous = rowValue;
                haveRow = true;
            }
            // Only a known engine or URL column takes the position. A record whose text matches no
            // project entry adds to the score but fills no cell.
            const int position = records.fieldLong(QStringLiteral("Pos"));
            if (byURL) {
                const int column = FindEngineOrdinalPos(trimmedField(records, QStringLiteral("Engine")));
                if (column > 0)
                    row[column] = QString::number(position);
            } else if (const int site = FindURLOrdinalPos(trimmedField(records, QStringLiteral("URL")));
                       site > 0) {
                // The +1 skips the count cell. Ordinal 1 goes to cell 2.
                QString& cell = row[1 + site];
                // Positions 8 then 3 leave "3". A non-positive position is stored only into an
                // empty cell, so a later positive one replaces it.
                if (topOnly) {
                    // The site's top position is its smallest position found.
                    if (position > 0 && (LeadingNumber(cell) == 0 || position < LeadingNumber(cell)))
                        cell = QString::number(position);
                    else if (cell.isEmpty())
                        cell = QString::number(position);
                } else if (cell.isEmpty() || (cell == QLatin1String("0") && position > 0)) {
                    // Without top-only mode, every positive position is kept in order: 8 then 3
                    // gives "8;3". A leading "0" is replaced by the first positive position, and
                    // later zeros are dropped.
                    cell = QString::number(position);
                } else if (position > 0) {
                    cell += QLatin1Char(';') + QString::number(position);
                }
            }
        } catch (const std::exception& e) {
            // The tag names the row builder the grouping stands for, so logged errors read the
            // same whichever builder was called.
            modCommon::WriteLog(tag + vb::describe(e));
        }
        records.moveNext(); // every record is consumed once, also one that failed
    }
    if (haveRow)
        rows.push_back(row);
    return rows;
}

QString SummaryRows::getTableRow(const QStringList& cells, QString& rowClass, bool countInCell1) {
    // Only cell texts are escaped. The class names and markup are fixed.
    QString html = QStringLiteral("<tr class=\"") + switchClass(rowClass) + QStringLiteral("\">") + kCrLf;
    for (int i = 0; i < cells.size(); ++i) {
        if (i == 0) {
            html += QStringLiteral("<td><font class=\"fontsmall\">") + HtmlEscape(cells[0]) +
                    QStringLiteral("</font></td>") + kCrLf;
            continue;
        }
        QString shown;
        if (i == 1 && countInCell1) {
            const double value = vb::Val(cells[1]);
            // The count is shown with thousands grouping, for example 1234567 as "1,234,567". An
            // empty count or "0" shows "-".
            shown = cells[1] == QLatin1String("0") || cells[1].isEmpty()
                        ? QStringLiteral("-")
                        : vb::Format(value, QStringLiteral("###,###,###,##0"));
        } else {
            // A cell such as "3;12" is counted once, by its leading 3, so it raises top10, top20
            // and top30. Empty or zero cells show "-" and count nothing.
            const int value = LeadingNumber(cells[i]);
            shown = value == 0 ? QStringLiteral("-") : HtmlEscape(cells[i]);
            count(value);
        }
        html += QStringLiteral("<td align=\"center\"><font class=\"fontsmall\">") + shown +
                QStringLiteral("</font></td>") + kCrLf;
    }
    return html + QStringLiteral("</tr>") + kCrLf;
}

QString SummaryRows::headerCells(const QString& firstCell) const {
    QString html = QStringLiteral("<!-- Begin Heading Section -->") + kCrLf + QStringLiteral("<tr>") + kCrLf +
                   QStringLiteral("<td class=\"Heading\">") + firstCell + QStringLiteral("</td>") + kCrLf +
                   QStringLiteral("<td class=\"Heading\" align=\"center\">Competitors</td>") + kCrLf;
    const int urls = m_project.URLs()->Count();
    // A single project URL gets one "Position" heading. Otherwise there is one "URLn Pos" per URL,
    // matching the position cells of SectionCells.
    if (urls == 1)
        html += QStringLiteral("<td class=\"Heading\" align=\"center\">Position</td>") + kCrLf;
    else
        for (int i = 1; i <= urls; ++i)
            html += QStringLiteral("<td class=\"Heading\" align=\"center\">URL") + QString::number(i) +
                    QStringLiteral(" Pos</td>") + kCrLf;
    return html + QStringLiteral("</tr>") + kCrLf;
}

QString SummaryRows::GetEngineGroupReportHeader() const {
    return headerCells(QStringLiteral("Search Term"));
}

QString SummaryRows::GetKeywordGroupReportHeader() const {
    return headerCells(QStringLiteral("Engine"));
}

QString SummaryRows::GetURLGroupReportHeader() const {
    // URL grouping has no "Competitors" column: one heading for the keyword, then one per project
    // engine.
    QString html = QStringLiteral("<!-- Begin Heading Section -->") + kCrLf + QStringLiteral("<tr>") + kCrLf +
                   QStringLiteral("<td class=\"Heading\">Search Term</td>") + kCrLf;
    const auto& engines = *m_project.Engines();
    for (int i = 1; i <= engines.Count(); ++i)
        html += QStringLiteral("<td class=\"Heading\" align=\"center\">") + HtmlEscape(engines.Item(i)) +
                QStringLiteral("</td>") + kCrLf;
    return html + QStringLiteral("</tr>") + kCrLf;
}

QString SummaryRows::placeholderTable(const QStringList& sections, const QStringList& items,
                                      int columns) const {
    QString html;
    // The row class is not reset between sections, so the shading keeps alternating across the
    // whole table.
    QString rowClass = QStringLiteral("RowAlt1");
    const QString span = QString::number(columns);
    for (const QString& section : sections) {
        // Each section gets a subheading spanning every column, followed by one full-width row per
        // item.
        html += QStringLiteral("<!-- Begin Repeater Section -->") + QStringLiteral("<tr>") +
                QStringLiteral("<td colspan=\"") + span + QStringLiteral("\" class=\"SubHeading\">") +
                HtmlEscape(section) + QStringLiteral("</td>") + QStringLiteral("</tr>") + kCrLf;
        for (const QString& item : items)
            html += QStringLiteral("<tr class=\"") + switchClass(rowClass) +
                    QStringLiteral("\"><td colspan=\"") + span +
                    QStringLiteral("\"><font class=\"fontsmall\">") + HtmlEscape(item) +
                    QStringLiteral("</font></td></tr>") + kCrLf;
    }
    return html;
}

namespace {

QStringList urlTexts(const clsProject& project) {
    QStringList texts;
    const auto& urls = *project.URLs();
    for (int i = 1; i <= urls.Count(); ++i)
        texts << (urls.Item(i) ? urls.Item(i)->URL() : QString());
    return texts;
}

QStringList keywordTexts(const clsProject& project) {
    QStringList texts;
    const auto& keywords = *project.Keywords();
    for (int i = 1; i <= keywords.Count(); ++i)
        texts << (keywords.Item(i) ? keywords.Item(i)->Keyword() : QString());
    return texts;
}

QStringList engineTexts(const clsProject& project) {
    QStringList texts;
    const auto& engines = *project.Engines();
    for (int i = 1; i <= engines.Count(); ++i)
        texts << engines.Item(i);
    return texts;
}

} // namespace

QString SummaryRows::GetURLGroupReportRow() const {
    // The column counts match the cell counts SectionCells uses for each grouping: engines + 1 by
    // URL, URLs + 2 otherwise.
    return placeholderTable(urlTexts(m_project), keywordTexts(m_project), m_project.Engines()->Count() + 1);
}

QString SummaryRows::GetKWGroupReportRow() const {
    return placeholderTable(keywordTexts(m_project), engineTexts(m_project), m_project.URLs()->Count() + 2);
}

QString SummaryRows::GetEngineGroupReportRow() const {
    return placeholderTable(engineTexts(m_project), keywordTexts(m_project), m_project.URLs()->Count() + 2);
}

QString getTableRowText(const QStringList& cells, int firstWidth) {
    QString line;
    for (int i = 0; i < cells.size(); ++i)
        line += modCommon::PadText(cells[i], i == 0 ? firstWidth : 20);
    return line;
}

QStringList SummaryHeadings(const clsProject& project, SummaryRows::Grouping grouping) {
    QStringList headings;
    if (grouping == SummaryRows::Grouping::URL) {
        headings << QStringLiteral("Search term");
        const auto& engines = *project.Engines();
        for (int j = 1; j <= engines.Count(); ++j)
            headings << engines.Item(j);
    } else {
        headings << (grouping == SummaryRows::Grouping::Keyword ? QStringLiteral("Engine")
                                                                : QStringLiteral("Search term"))
                 << QStringLiteral("Count");
        for (int i = 1; i <= project.URLs()->Count(); ++i)
            headings << QStringLiteral("URL") + QString::number(i);
    }
    return headings;
}

vb::Date SummaryReportDate(const ReportContext& context) {
    // A report date below 1 counts as unset, and the first entry of lookupDates is used. With no
    // lookup dates the result is 0.
    if (context.automatic || context.reportDate < 1)
        return context.lookupDates.empty() ? 0 : context.lookupDates.front();
    return context.reportDate;
}

void ForEachSection(RankingRecordSet& records, const QString& groupField, const ReportProgress& progress,
                    const std::function<void(const QString& group)>& section) {
    // The loop relies on section moving the set forward. A callback that consumed no record would
    // leave eof false, and the loop would never end.
    while (!records.eof()) {
        progress.Step();
        progress.Yield();
        section(records.fieldText(groupField).trimmed());
    }
}

} // namespace reports
