/*
 * Writes one details page per project engine for a single report day by joining the result
 * fragments the lookup stored for each keyword; GetMarketArray reads the engine table's market
 * names. The page head, URL section and footer are built once and reused for each engine. Each
 * page goes through its own ReportFileWriter and is committed before the next engine starts. The
 * first failure stops the remaining engines and is logged with the fragment path read last.
 */
#include "reports/DetailsReport.h"

#include "core/modCommon.h"
#include "lookup/ResultFiles.h"
#include "lookup/clsEngine.h"
#include "platform/storage/FileIO.h"
#include "platform/vb/VbError.h"
#include "platform/vb/VbText.h"
#include "reports/ReportPage.h"

#include <QFile>
#include <optional>

namespace reports {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The URL list under the details table centres its list cell.
QString detailsURLSection(const clsProject& project) {
    QString section = URLSection(project);
    const QString plain = QStringLiteral("<td><table cellspacing=\"0\" cellpadding=\"1\" width=\"100%\">");
    // Only the first occurrence is rewritten; if the plain cell is not found, the section is
    // returned unchanged.
    const auto at = section.indexOf(plain);
    if (at >= 0)
        section.replace(at, plain.size(),
                        QStringLiteral("<td align=\"center\"><table cellspacing=\"0\" cellpadding=\"1\" "
                                       "width=\"100%\">"));
    return section;
}

} // namespace

ReportOutcome CreateDetailsHTML(ReportContext& context) {
    ReportOutcome outcome;
    const QString templateText = GetTemplate(ReportKind::Detail, context.interactive);
    // Without a template the default outcome returns before progress starts, so Finish is not
    // called on this path.
    if (templateText.isEmpty())
        return outcome;
    const ReportProgress& progress = context.progress;
    QString fragment; // the result fragment named last, for the log
    try {
        if (!context.project)
            throw vb::VbError(vb::ErrObjectNotSet);
        clsProject& project = *context.project;
        const auto& engines = *project.Engines();
        progress.Status(QStringLiteral("Generate Details HTML Report..."));
        progress.Start(engines.Count());
        progress.Step();
        context.reporter = modCommon::SetReporter();
        // A chosen report date wins, otherwise the first lookup date; with neither, the build
        // fails.
        const vb::Date reportDate = context.reportDate >= 1
                                        ? context.reportDate
                                        : (context.lookupDates.empty() ? 0 : context.lookupDates.front());
        if (reportDate < 1)
            throw vb::VbError(vb::ErrTypeMismatch);
        // The day serial names the stored fragment files.
        const int day = static_cast<int>(vb::DaySerial(reportDate));

        // The logo marker stays for the template to keep.
        const auto head = [&](const QString& engine) {
            return FillTemplate(templateText, context.styleSheet, nullptr,
                                {{QStringLiteral("[Date]"), vb::LongDate(reportDate)},
                                 {QStringLiteral("[ProjectName]"), project.Name()},
                                 {QStringLiteral("[Engine]"), engine}});
        };
        const QString urlSection = detailsURLSection(project);
        const QString footer = GetReportFooter(context.reporter.get(), vb::Today());
        const QString projectFolder = project.GetPath();

        for (const QString& engine : engines) {
            progress.Step();
            progress.Yield();
            // The writer replaces an earlier page only once the new one is whole.
            const QString path = context.reportPath(DetailsPageName(engine, reportDate));
            // Pages committed before a later failure stay on disk, and file keeps the first
            // engine's page.
            if (outcome.file.isEmpty())
                outcome.file = path;
            ReportFileWriter page(path);
            page.Write(head(engine) + GetEngineTab(project, engine, reportDate));
            page.Write(QStringLiteral("<!-- Report Table -->") + kCrLf +
                       QStringLiteral("<table cellspacing=\"1\" cellpadding=\"3\" width=\"100%\" "
                                      "bgcolor=\"#D0D0D0\">"));
            for (const KeywordPtr& keyword : *project.Keywords()) {
                if (!keyword)
                    continue;
                // Set before the exists check, so the log names the fragment being read when
                // reading failed.
                fragment = resultFiles::summaryPath(projectFolder, engine, keyword->Keyword(), day);
                // A keyword without a stored fragment for this engine and day is skipped silently.
                // One that exists but cannot be read fails the whole report.
                if (!QFile::exists(fragment))
                    continue;
                const std::optional<QByteArray> stored = fileio::readFile(fragment);
                if (!stored)
                    throw vb::VbError(vb::ErrPathAccess);
                // Escaped when the lookup wrote it: inserted as it stands.
                page.WriteBytes(*stored);
            }
            page.Write(QStringLiteral("</table><br>") + kCrLf + kCrLf + urlSection);
            page.Write(footer);
            if (!page.Commit())
                throw vb::VbError(vb::ErrPathAccess);
        }
        outcome.ok = true;
        progress.Status(QStringLiteral("Complete Details HTML Report."));
    } catch (const std::exception& e) {
        progress.Status(QStringLiteral("Fail to generate Details HTML Report."));
        modCommon::WriteLog(QStringLiteral("frmReport_CreateDetailsHTML_Error: ") + vb::describe(e) + kCrLf +
                            fragment);
        outcome.ok = false;
    }
    // Reached on success and on failure alike.
    progress.Finish();
    return outcome;
}

std::optional<vb::Collection<QString>> GetMarketArray() {
    try {
        vb::Collection<QString> markets;
        if (!g_oEngine)
            throw vb::VbError(vb::ErrObjectNotSet);
        // Entries are trimmed. The text before the first "|" is added as the item and the rest as
        // the key. An entry without "|" ends the scan, and any entries after it are ignored.
        for (const QString& entry : g_oEngine->GetEngineNameMarketCol()) {
            const QString text = vb::Trim(entry);
            const auto bar = text.indexOf(QLatin1Char('|'));
            if (bar < 0)
                break;
            markets.Add(text.left(bar), text.mid(bar + 1));
        }
        return markets;
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("GetMarketArray_Error: ") + vb::describe(e));
        return std::nullopt;
    }
}

} // namespace reports
