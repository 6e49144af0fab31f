#include "mail/clsSchedulerReport.h"

#include "core/clsPreference.h"
#include "core/modCommon.h"
#include "core/modGlobals.h"
#include "mail/MailAddressList.h"
#include "mail/SendReportFiles.h"
#include "mail/clsSendMail.h"
#include "platform/Paths.h"
#include "platform/vb/VbDate.h"
#include "platform/vb/VbError.h"
#include "platform/vb/VbText.h"
#include "projects/clsProject.h"
#include "projects/clsVista.h"

#include <QFileInfo>
#include <algorithm>

clsSchedulerReport::clsSchedulerReport(SchedulerReportBuildersFactory builders,
                                       std::function<QDateTime()> clock, QObject* parent)
    : QObject(parent), m_builders(std::move(builders)), m_clock(std::move(clock)) {}

// Mails still running are dropped with the program (the holder lives as long as the main window).
clsSchedulerReport::~clsSchedulerReport() = default;

int clsSchedulerReport::MailsInFlight() const {
    return static_cast<int>(
        std::count_if(m_mails.begin(), m_mails.end(), [](const auto& mail) { return !mail.isNull(); }));
}

void clsSchedulerReport::WriteSchedulerReport(const std::shared_ptr<clsProject>& project,
                                              const std::shared_ptr<clsVista>& vista) {
    std::erase_if(m_mails, [](const QPointer<clsSendMail>& mail) { return mail.isNull(); });
    try {
        if (!project)
            throw vb::VbError(vb::ErrObjectNotSet);
        if (!project->SentReport() || project->ReportTo().isEmpty())
            return;

        auto mail = new clsSendMail(this);
        m_mails.emplace_back(mail);
        const QString projectName = project->Name();
        connect(mail, &clsSendMail::Completed, this,
                [this, mail, projectName](int32_t code, const QString& message) {
                    modCommon::WriteLog(QStringLiteral("frmMain_WriteSchedulerReport_Completed: ") +
                                        projectName + QStringLiteral(": ") + message);
                    emit MailCompleted(projectName, code, message);
                    mail->deleteLater(); // released after its own event
                });

        mail->setToRecipient(project->ReportTo());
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
        const int d = vb::DaySerial(today);
        const QString folder = paths::join(project->GetPath(), QStringLiteral("reports"));
        QStringList attachments;
        auto attach = [&](bool ok, const QString& path) {
            if (ok && !path.isEmpty() && paths::fileExists(path))
                attachments << path;
        };
        auto reportFile = [&](const QString& name) {
            const QString found = SendReportFiles::FindFile(folder, name);
            return found.isEmpty() ? paths::join(folder, name) : found;
        };
        std::unique_ptr<SchedulerReportBuilders> builders = m_builders ? m_builders() : nullptr;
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
            if (vb::EqualsNoCase(project->RankingDetailReport(), QStringLiteral("True")) &&
                builders->CreateDetailsHTML()) {
                QStringList names;
                for (const QString& engine : *project->Engines()) {
                    const QString path =
                        SendReportFiles::FindFile(folder, SendReportFiles::DetailsFileName(engine, d));
                    if (!path.isEmpty() && !attachments.contains(path)) {
                        attachments << path;
                        names << QFileInfo(path).fileName();
                    }
                }
                body += QStringLiteral(
                            "To view the detail report, Please save following files into some folder : ") +
                        names.join(QStringLiteral(", ")) + QStringLiteral(". ");
            }
        }

        mail->setBodyText(body);
        mail->setMsgFormat(QStringLiteral("text"));
        mail->setPriority(1);
        mail->setAttachment(attachments);
        mail->SendMail();
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmMain_WriteSchedulerReport_Error: ") + vb::describe(e));
    }
}
