/*
 * Sends a project's report mail once a scheduled lookup has finished. WriteSchedulerReport creates
 * a clsSendMail child, fills in the server from g_oPreference and the texts from the project, and
 * has a SchedulerReportBuilders object from the factory write today's HTML reports. It attaches
 * the files that exist and then sends. By default the factory gives LibraryBuilders, which runs
 * the report library on a context prepared once per call. Mails are tracked through QPointer in
 * m_mails; each one emits MailCompleted on Completed and is deleted afterwards.
 */
#include "mail/clsSchedulerReport.h"

#include "core/clsPreference.h"
#include "core/modCommon.h"
#include "core/modGlobals.h"
#include "mail/MailAddressList.h"
#include "mail/SendReportFiles.h"
#include "mail/clsSendMail.h"
#include "platform/storage/Paths.h"
#include "platform/vb/VbDate.h"
#include "platform/vb/VbError.h"
#include "platform/vb/VbText.h"
#include "projects/MainWindowHost.h"
#include "projects/clsProject.h"
#include "projects/clsVista.h"
#include "reports/ReportContext.h"

#include <QFileInfo>
#include <algorithm>

namespace {

// The report library's HTML builders, run without a window on a context made for the project.
class LibraryBuilders : public SchedulerReportBuilders {
public:
    // Builds the context once; each builder then works on a copy with its own kind and dates.
    // Returns false when there is no report folder, and then the mail goes out without reports.
    bool Prepare(const std::shared_ptr<clsProject>& project,
                 const std::shared_ptr<clsVista>& vista) override {
        m_context = reports::MakeReportContext(project, vista, 0, 0, false);
        // Nothing is built once the program has begun to end (under the database's own yields).
        m_context.progress.yield = [] {
            // ReportStopped reaches WriteSchedulerReport's catch, and no mail is sent.
            if (programShuttingDown())
                throw reports::ReportStopped();
        };
        return !m_context.reportFolder.isEmpty();
    }
    bool CreateURLGroupHTML(double reportDate) override {
        return onDate(reports::ReportKind::URL, reportDate);
    }
    bool CreateEngineGroupHTML(double reportDate) override {
        return onDate(reports::ReportKind::Engine, reportDate);
    }
    bool CreateKWGroupHTML(double reportDate) override {
        return onDate(reports::ReportKind::Keyword, reportDate);
    }
    bool CreateEngGrpDTCmpHTML(QString& file) override {
        return comparison(reports::ReportKind::EngGrpDTCmp, file);
    }
    bool CreateKWGrpDTCmpHTML(QString& file) override {
        return comparison(reports::ReportKind::KWGrpDTCmp, file);
    }
    bool CreateDetailsHTML(double reportDate) override {
        return onDate(reports::ReportKind::Detail, reportDate);
    }

private:
    // The first lookup date is taken as the newest; with no dates the result is 0.
    vb::Date newest() const { return m_context.lookupDates.empty() ? 0 : m_context.lookupDates.front(); }
    reports::ReportContext contextFor(reports::ReportKind kind, vb::Date reportDate,
                                      vb::Date compareDate) const {
        reports::ReportContext context = m_context;
        context.reportDate = reportDate;
        context.compareDate = compareDate;
        context.choices.kind = kind;
        context.choices.format = reports::ReportFormat::HTML;
        // A date below 1 becomes "no date", so the 0 used for "no comparison" is passed on as
        // unset.
        context.choices.reportDate = reportDate >= 1 ? std::optional<vb::Date>(reportDate) : std::nullopt;
        context.choices.compareDate = compareDate >= 1 ? std::optional<vb::Date>(compareDate) : std::nullopt;
        return context;
    }
    bool onDate(reports::ReportKind kind, vb::Date reportDate) {
        reports::ReportContext context = contextFor(kind, reportDate, 0);
        return reports::BuildReport(kind, reports::ReportFormat::HTML, context).ok;
    }
    // Automatic mode: the newest lookup date against the one before it (none with one date).
    bool comparison(reports::ReportKind kind, QString& file) {
        // For example, lookup dates 45010 and 45003 give report 45010 against 45003. With only one
        // date, compare is 0 and so unset.
        const vb::Date compare = m_context.lookupDates.size() > 1 ? m_context.lookupDates[1] : 0;
        reports::ReportContext context = contextFor(kind, newest(), compare);
        const reports::ReportOutcome outcome =
            reports::BuildReport(kind, reports::ReportFormat::HTML, context);
        // When the outcome names no file, the expected path is returned instead, and the caller's
        // existence check decides whether it is attached.
        file = !outcome.file.isEmpty() ? outcome.file
                                       : context.reportPath(reports::ReportRelativePath(context.choices));
        return outcome.ok;
    }

    reports::ReportContext m_context;
};

} // namespace

clsSchedulerReport::clsSchedulerReport(SchedulerReportBuildersFactory builders,
                                       std::function<QDateTime()> clock, QObject* parent)
    : QObject(parent), m_builders(std::move(builders)), m_clock(std::move(clock)) {
    // With no factory given, the report library's builders are used.
    if (!m_builders)
        m_builders = [] { return std::make_unique<LibraryBuilders>(); };
}

// Mails still running are dropped with the program (the holder lives as long as the main window).
clsSchedulerReport::~clsSchedulerReport() = default;

// A mail deleted after its Completed nulls its QPointer and is no longer counted.
int clsSchedulerReport::MailsInFlight() const {
    return static_cast<int>(
        std::count_if(m_mails.begin(), m_mails.end(), [](const auto& mail) { return !mail.isNull(); }));
}

void clsSchedulerReport::WriteSchedulerReport(const std::shared_ptr<clsProject>& project,
                                              const std::shared_ptr<clsVista>& vista) {
    // Null pointers are pruned at each call, so m_mails does not grow across scheduled runs.
    std::erase_if(m_mails, [](const QPointer<clsSendMail>& mail) { return mail.isNull(); });
    try {
        // A null project is logged by the catch below; no mail is created.
        if (!project)
            throw vb::VbError(vb::ErrObjectNotSet);
        // Nothing is sent unless the project asks for reports and has recipients.
        if (!project->SentReport() || project->ReportTo().isEmpty())
            return;

        // The mail is parented to the holder, so a mail that never completes is destroyed along
        // with it.
        auto mail = new clsSendMail(this);
        m_mails.emplace_back(mail);
        const QString projectName = project->Name();
        // The name is copied so that the log line and the signal name the project even after the
        // project changes.
        connect(mail, &clsSendMail::Completed, this,
                [this, mail, projectName](int32_t code, const QString& message) {
                    modCommon::WriteLog(QStringLiteral("frmMain_WriteSchedulerReport_Completed: ") +
                                        projectName + QStringLiteral(": ") + message);
                    emit MailCompleted(projectName, code, message);
                    mail->deleteLater(); // released after its own event
                });

        mail->setToRecipient(project->ReportTo());
        // Without preferences, the server fields keep whatever clsSendMail starts with.
        if (g_oPreference) {
            mail->setHost(g_oPreference->SMTPServer());
            mail->setPort(g_oPreference->SMTPPort());
            const bool login = g_oPreference->SMTPAuthenticate() != 0;
            mail->setAuthentication(login);
            if (login) {
                mail->setUsername(g_oPreference->SMTPUserName());
                mail->setPassword(g_oPreference->SMTPPassword());
            }
        }
        const QString reporterName = g_oPreference ? g_oPreference->ReporterName() : QString();
        const QString email = g_oPreference ? g_oPreference->Email() : QString();
        mail->setFromName(reporterName.isEmpty() ? QStringLiteral("Veltrosa") : reporterName);
        // With no sender address in the preferences, the first recipient is used as the sender.
        mail->setFromAddr(email.isEmpty() ? MailAddressList::FirstAddress(project->ReportTo()) : email);
        mail->setCC(project->CC());
        mail->setSubject(project->Subject().isEmpty()
                             ? QStringLiteral("Veltrosa Report for ") + project->Name()
                             : project->Subject());
        QString body =
            project->Message().isEmpty()
                ? QStringLiteral("Your veltrosa reports have been attached.") + QStringLiteral("\r\n")
                : project->Message();

        // Today's reports, each attached only when its builder wrote it.
        const vb::Date today = m_clock ? vb::fromQDateTime(m_clock()) : vb::Now();
        // The day serial names today's files, for example 45000 gives "URLGrp45000.html".
        const int d = vb::DaySerial(today);
        const QString folder = paths::join(project->GetPath(), QStringLiteral("reports"));
        QStringList attachments;
        auto attach = [&](bool ok, const QString& path) {
            if (ok && !path.isEmpty() && paths::fileExists(path))
                attachments << path;
        };
        // Returns the file in the casing found on disk, or else the plainly joined path, which
        // attach then rejects if the file does not exist.
        auto reportFile = [&](const QString& name) {
            const QString found = SendReportFiles::FindFile(folder, name);
            return found.isEmpty() ? paths::join(folder, name) : found;
        };
        std::unique_ptr<SchedulerReportBuilders> builders = m_builders ? m_builders() : nullptr;
        // If there are no builders or Prepare fails, the mail is sent with no attachments.
        if (builders && builders->Prepare(project, vista)) {
            const QString day = QString::number(d);
            if (project->ReportGroupbyURL())
                attach(builders->CreateURLGroupHTML(today),
                       reportFile(QStringLiteral("URLGrp") + day + QStringLiteral(".html")));
            if (project->ReportGroupbyEngine())
                attach(builders->CreateEngineGroupHTML(today),
                       reportFile(QStringLiteral("EngGrp") + day + QStringLiteral(".html")));
            if (project->ReportGroupbyKeyword())
                attach(builders->CreateKWGroupHTML(today),
                       reportFile(QStringLiteral("KWGrp") + day + QStringLiteral(".html")));
            if (project->DateCompareEngine()) {
                QString file;
                const bool ok = builders->CreateEngGrpDTCmpHTML(file);
                attach(ok, file);
            }
            if (project->DateCompareKeyword()) {
                QString file;
                const bool ok = builders->CreateKWGrpDTCmpHTML(file);
                attach(ok, file);
            }
            // Built and looked up by the same day, as the summaries are.
            if (vb::EqualsNoCase(project->RankingDetailReport(), QStringLiteral("True")) &&
                builders->CreateDetailsHTML(today)) {
                QStringList names;
                // Only pages for the project's engines are attached, and each path only once.
                for (const QString& engine : *project->Engines()) {
                    const QString path =
                        SendReportFiles::FindFile(folder, SendReportFiles::DetailsFileName(engine, d));
                    if (!path.isEmpty() && !attachments.contains(path)) {
                        attachments << path;
                        names << QFileInfo(path).fileName();
                    }
                }
                // The note is added to the body whenever the details build succeeded, even when no
                // page was found.
                body += QStringLiteral(
                            "To view the detail report, Please save following files into some folder : ") +
                        names.join(QStringLiteral(", ")) + QStringLiteral(". ");
            }
        }

        // This is checked after the builds, because they run under the database's yields, during
        // which shutdown can begin.
        if (programShuttingDown())
            return; // the holder and its mail go with the program
        mail->setBodyText(body);
        mail->setMsgFormat(QStringLiteral("text"));
        mail->setPriority(1);
        mail->setAttachment(attachments);
        mail->SendMail();
    } catch (const reports::ReportStopped&) {
        // The program is ending: no mail.
    } catch (const std::exception& e) {
        // A failure logs the error and sends no mail, but the mail object already created stays in
        // m_mails.
        modCommon::WriteLog(QStringLiteral("frmMain_WriteSchedulerReport_Error: ") + vb::describe(e));
    }
}
