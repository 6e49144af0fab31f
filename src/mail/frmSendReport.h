#pragma once

#include "mail/SendReportFiles.h"

#include <QDialog>
#include <QString>
#include <cstdint>
#include <memory>

class QCheckBox;
class QTimer;
class clsProject;
class clsSendMail;
class clsVista;

namespace Ui {
class frmSendReport;
}

// "Send Ranking Report": mails report files of one project that the report window has written.
// Proposes sender, recipients, subject, message and report kinds from the settings and the
// project, checks that every ticked report exists, and sends the files as attachments of one
// plain-text message. The outcome is shown from a 500 ms timer, outside the mail object's event.
class frmSendReport : public QDialog {
    Q_OBJECT
public:
    explicit frmSendReport(QWidget* parent = nullptr);
    ~frmSendReport() override;

    // Set before the window is shown; the window loads its fields when first shown.
    void setProject(std::shared_ptr<clsProject> project) { m_oProject = std::move(project); }
    void setVista(std::shared_ptr<clsVista> vista) { m_oVista = std::move(vista); }

    // The mail object of the last send (tests).
    clsSendMail* MailObject() const { return m_oSendMail.get(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormLoad();
    void PopulateReportDate();
    bool ValidForm();
    void SentReport();
    void DisplayMessage();
    void EnableButtons(bool enabled);
    void cboDate_Click();
    void chkReportProjectBarChart_Click();
    void cmdSend_Click();
    void trmEnd_Timer();
    void m_oSendMail_Completed(int32_t code, const QString& message);

    QCheckBox* checkBox(SendReportFiles::Kind kind) const;
    QString reportFolder() const;
    // The day serials of the chosen dates; false when a report date is needed and there is none.
    bool chosenDates(SendReportFiles::Dates& dates) const;
    QString defaultSubject() const;

    std::unique_ptr<Ui::frmSendReport> m_ui;
    QTimer* trmEnd = nullptr;
    std::shared_ptr<clsProject> m_oProject;
    std::shared_ptr<clsVista> m_oVista;
    std::unique_ptr<clsSendMail> m_oSendMail;
    QString m_sError;
    bool m_bLoaded = false;
};
