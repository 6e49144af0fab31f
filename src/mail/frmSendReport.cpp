/*
 * A dialog that fills its fields once, on first show, from the global preferences, the project and
 * the vista's lookup dates. Send checks the addresses and that each ticked report kind has its
 * first file. It then gathers every existing file of the ticked kinds, sets up a new clsSendMail
 * from the form and the SMTP preferences, and starts the send with both buttons off. The mail
 * object's Completed signal only records an error and starts the single-shot trmEnd timer. The
 * timer's tick restores the form and shows the outcome, closing the dialog after a success or when
 * the user answers yes to the error question.
 */
#include "mail/frmSendReport.h"

#include "core/clsPreference.h"
#include "core/modCommon.h"
#include "core/modGlobals.h"
#include "mail/MailAddressList.h"
#include "mail/clsSendMail.h"
#include "platform/storage/Paths.h"
#include "platform/ui/UiServices.h"
#include "platform/vb/VbDate.h"
#include "platform/vb/VbError.h"
#include "platform/vb/VbText.h"
#include "projects/clsProject.h"
#include "projects/clsVista.h"
#include "ui_frmSendReport.h"

#include <QSignalBlocker>
#include <QTimer>

using SendReportFiles::Kind;

namespace {

// Separates the error text from the question in the failure message box.
const QString kCRLF = QStringLiteral("\r\n");
const QString kDefaultMessage =
    QStringLiteral("Your veltrosa reports have been attached. Please save all the "
                   "attachment files ") +
    QStringLiteral(" in to a directory and open them with your web browser.");

// Prefers the date stored as item data by PopulateReportDate and falls back to parsing the shown
// text. Text that does not parse throws a type-mismatch error, which reaches the catch block of
// ValidForm or SentReport and ends the action there.
int daySerialOf(const QComboBox* list) {
    const QVariant stored = list->currentData();
    if (stored.isValid())
        return vb::DaySerial(stored.toDouble());
    const auto date = vb::ParseDate(list->currentText());
    if (!date)
        throw vb::VbError(vb::ErrTypeMismatch);
    return vb::DaySerial(*date);
}

} // namespace

frmSendReport::frmSendReport(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::frmSendReport>()) {
    m_ui->setupUi(this);
    // The 500 ms single-shot timer puts the outcome display after the Completed handler has
    // returned, so it never runs inside the mail object's event.
    trmEnd = new QTimer(this);
    trmEnd->setObjectName(QStringLiteral("trmEnd"));
    trmEnd->setInterval(500);
    trmEnd->setSingleShot(true);
    connect(trmEnd, &QTimer::timeout, this, &frmSendReport::trmEnd_Timer);
    connect(m_ui->cboDate, &QComboBox::activated, this, &frmSendReport::cboDate_Click);
    connect(m_ui->chkReportProjectBarChart, &QCheckBox::clicked, this,
            &frmSendReport::chkReportProjectBarChart_Click);
    connect(m_ui->cmdSend, &QPushButton::clicked, this, &frmSendReport::cmdSend_Click);
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, &frmSendReport::close);
    // Until a report date fills them, the pickers show today.
    m_ui->dtpScoreFrom->setDate(vb::toQDate(vb::Today()));
    m_ui->dtpScoreTo->setDate(vb::toQDate(vb::Today()));
    // Brings the pickers' enabled state in line with the check box's state from the form design.
    chkReportProjectBarChart_Click();
}

// Unloading releases the mail object, which aborts a send still running without a result.
frmSendReport::~frmSendReport() = default;

// Loading waits for the first show so that setProject and setVista calls made after construction
// count. m_bLoaded keeps a later show from overwriting what the user has edited.
void frmSendReport::showEvent(QShowEvent* event) {
    if (!m_bLoaded) {
        m_bLoaded = true;
        FormLoad();
    }
    QDialog::showEvent(event);
}

QCheckBox* frmSendReport::checkBox(Kind kind) const {
    return findChild<QCheckBox*>(SendReportFiles::CheckBoxName(kind));
}

QString frmSendReport::reportFolder() const {
    return m_oProject ? paths::join(m_oProject->GetPath(), QStringLiteral("reports")) : QString();
}

QString frmSendReport::defaultSubject() const {
    return QStringLiteral("Veltrosa Report for ") + (m_oProject ? m_oProject->Name() : QString());
}

void frmSendReport::FormLoad() {
    try {
        if (g_oPreference) {
            m_ui->txtFromName->setText(g_oPreference->ReporterName());
            m_ui->txtFromAddr->setText(g_oPreference->Email());
        }
        // The sender fields are filled first, so a missing project still leaves them set. The rest
        // of the form stays empty, and only a log line records the error.
        if (!m_oProject)
            throw vb::VbError(vb::ErrObjectNotSet);
        m_ui->txtEmail->setText(m_oProject->ReportTo());
        m_ui->txtCC->setText(m_oProject->CC());
        // An empty subject in the project gives "Veltrosa Report for <project name>".
        m_ui->txtSubject->setText(m_oProject->Subject().isEmpty() ? defaultSubject() : m_oProject->Subject());
        m_ui->txtMessage->setPlainText(kDefaultMessage);
        PopulateReportDate();
        m_ui->chkReportGroupbyURL->setChecked(m_oProject->ReportGroupbyURL());
        m_ui->chkReportGroupbyEngine->setChecked(m_oProject->ReportGroupbyEngine());
        m_ui->chkReportGroupbyKeyword->setChecked(m_oProject->ReportGroupbyKeyword());
        m_ui->chkDateCompareEngine->setChecked(m_oProject->DateCompareEngine());
        m_ui->chkDateCompareKeyword->setChecked(m_oProject->DateCompareKeyword());
        // The project holds this setting as text, so any case of "True" ticks the box.
        m_ui->chkRankingDetails->setChecked(
            vb::EqualsNoCase(m_oProject->RankingDetailReport(), QStringLiteral("True")));
        // The bar chart always starts unticked, and the handler call then disables the score
        // pickers.
        m_ui->chkReportProjectBarChart->setChecked(false);
        chkReportProjectBarChart_Click();
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmSendReport_Form_Load Error: ") + vb::describe(e));
    }
}

void frmSendReport::PopulateReportDate() {
    try {
        if (!m_oVista)
            return;
        const DateCollection dates = m_oVista->GetALLDate();
        m_ui->cboDate->clear();
        m_ui->cboCompareDate->clear();
        // With no dates, both lists stay empty and the pickers keep today; chosenDates then
        // reports that there is no report date.
        if (dates.isEmpty())
            return;
        for (const vb::Date date : dates) {
            m_ui->cboDate->addItem(vb::ShortDate(date), date);
            m_ui->cboCompareDate->addItem(vb::ShortDate(date), date);
        }
        {
            const QSignalBlocker blocker(m_ui->cboDate);
            m_ui->cboDate->setCurrentIndex(0);
        }
        // Pairs the newest report date with its compare date, as if the user had picked it.
        cboDate_Click();
        // Item is 1-based. With the list newest first, as cboDate_Click assumes, "to" gets the
        // newest date and "from" gets the oldest, so the range covers every lookup.
        m_ui->dtpScoreTo->setDate(vb::toQDate(dates.Item(1)));
        m_ui->dtpScoreFrom->setDate(vb::toQDate(dates.Item(dates.Count())));
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmReport_PopulateReportDate: ") + vb::describe(e));
    }
}

// Both lists hold the same dates in the same order. With 4 dates, report index 0 gives compare
// index 1, index 2 gives 3, and index 3, the last, wraps to 0.
void frmSendReport::cboDate_Click() {
    const int index = m_ui->cboDate->currentIndex();
    const QSignalBlocker blocker(m_ui->cboCompareDate);
    // The next older date; the oldest compares with the newest.
    if (index == m_ui->cboCompareDate->count() - 1)
        m_ui->cboCompareDate->setCurrentIndex(0);
    else
        m_ui->cboCompareDate->setCurrentIndex(index + 1);
}

// The score range pickers can be changed only while the bar chart is ticked.
void frmSendReport::chkReportProjectBarChart_Click() {
    const bool ticked = m_ui->chkReportProjectBarChart->isChecked();
    m_ui->dtpScoreFrom->setEnabled(ticked);
    m_ui->dtpScoreTo->setEnabled(ticked);
}

// Both buttons are off while a send runs, and DisplayMessage turns them back on.
void frmSendReport::EnableButtons(bool enabled) {
    m_ui->cmdSend->setEnabled(enabled);
    m_ui->cmdCancel->setEnabled(enabled);
}

void frmSendReport::cmdSend_Click() {
    if (ValidForm())
        SentReport();
}

// The score range is always filled, even when false is returned. A missing compare selection falls
// back to the report date, so that date is compared with itself.
bool frmSendReport::chosenDates(SendReportFiles::Dates& dates) const {
    dates.scoreFrom = vb::DaySerial(vb::fromQDate(m_ui->dtpScoreFrom->date()));
    dates.scoreTo = vb::DaySerial(vb::fromQDate(m_ui->dtpScoreTo->date()));
    if (m_ui->cboDate->currentIndex() < 0)
        return false;
    dates.report = daySerialOf(m_ui->cboDate);
    dates.compare =
        m_ui->cboCompareDate->currentIndex() < 0 ? dates.report : daySerialOf(m_ui->cboCompareDate);
    return true;
}

bool frmSendReport::ValidForm() {
    try {
        // Shows the message, moves focus to the field at fault and ends validation with false.
        auto refuse = [](const QString& message, const QString& title, QWidget* focus) {
            ui().MsgBox(message, UiServices::vbInformation + UiServices::vbOKOnly, title);
            focus->setFocus();
            return false;
        };
        // Each entry by its address: a display name never makes a valid address invalid.
        if (!MailAddressList::AllValid(m_ui->txtFromAddr->text()))
            return refuse(QStringLiteral("Please enter a valid from address."), QStringLiteral("Sent Report"),
                          m_ui->txtFromAddr);
        if (!MailAddressList::AllValid(m_ui->txtEmail->text()))
            return refuse(QStringLiteral("Please enter a valid email address."),
                          QStringLiteral("Sent Report"), m_ui->txtEmail);
        // The checks after the addresses run in Kind order, and the first failure stops them.
        // Without lookup dates, only the score chart may stay ticked, and its file is still looked
        // up for the score range.
        SendReportFiles::Dates dates;
        const bool haveDates = chosenDates(dates);
        const QString folder = reportFolder();
        for (int k = 0; k < SendReportFiles::KindCount; ++k) {
            const auto kind = static_cast<Kind>(k);
            QCheckBox* box = checkBox(kind);
            if (!box || !box->isChecked())
                continue;
            if (!haveDates && kind != SendReportFiles::ScoreChart)
                return refuse(
                    QStringLiteral("This project has no lookup dates yet, so there is no report to send. "
                                   "Look up the project's keywords first, or uncheck the report boxes."),
                    QStringLiteral("Send Report"), box);
            // Only the first file of a kind must exist; at send time ExistingFiles attaches
            // whichever of its files are present.
            if (!SendReportFiles::FirstFileExists(kind, folder, dates))
                return refuse(SendReportFiles::MissingMessage(kind), QStringLiteral("Send Report"), box);
        }
        return true;
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmSendReport_ValidForm error: ") + vb::describe(e));
        return false;
    }
}

void frmSendReport::SentReport() {
    try {
        // Cleared so that an earlier failure is not reported for this send.
        m_sError.clear();
        SendReportFiles::Dates dates;
        // The result is ignored because ValidForm has already refused a ticked report that needs
        // missing dates.
        chosenDates(dates);
        const QString folder = reportFolder();
        QStringList engines;
        if (m_oProject)
            for (const QString& engine : *m_oProject->Engines())
                engines << engine;
        QStringList attachments;
        for (int k = 0; k < SendReportFiles::KindCount; ++k) {
            const auto kind = static_cast<Kind>(k);
            QCheckBox* box = checkBox(kind);
            if (box && box->isChecked())
                attachments << SendReportFiles::ExistingFiles(kind, folder, dates, engines);
        }

        // A new mail object per send; the assignment destroys the previous send's object.
        m_oSendMail = std::make_unique<clsSendMail>();
        connect(m_oSendMail.get(), &clsSendMail::Completed, this, &frmSendReport::m_oSendMail_Completed);
        // Only the first address of the From field becomes the sender, while the To and CC fields
        // are passed whole.
        m_oSendMail->setFromAddr(MailAddressList::FirstAddress(m_ui->txtFromAddr->text()));
        m_oSendMail->setFromName(m_ui->txtFromName->text());
        m_oSendMail->setToRecipient(m_ui->txtEmail->text());
        m_oSendMail->setCC(m_ui->txtCC->text());
        const QString subject = vb::Trim(m_ui->txtSubject->text());
        m_oSendMail->setSubject(subject.isEmpty() ? defaultSubject() : subject);
        m_oSendMail->setMsgFormat(QStringLiteral("text"));
        m_oSendMail->setBodyText(m_ui->txtMessage->toPlainText());
        m_oSendMail->setAttachment(attachments);
        m_oSendMail->setPriority(1);
        // Without preferences, no host, port or login is set on the mail object. The user name and
        // password are set only when authentication is nonzero.
        if (g_oPreference) {
            m_oSendMail->setHost(g_oPreference->SMTPServer());
            m_oSendMail->setPort(g_oPreference->SMTPPort());
            const bool login = g_oPreference->SMTPAuthenticate() != 0;
            m_oSendMail->setAuthentication(login);
            if (login) {
                m_oSendMail->setUsername(g_oPreference->SMTPUserName());
                m_oSendMail->setPassword(g_oPreference->SMTPPassword());
            }
        }

        // The form goes busy before SendMail, since the send ends later through the Completed
        // signal.
        ui().SetBusy(true);
        m_ui->lblMessage->setText(QStringLiteral("Please wait while sending the ranking report ..."));
        EnableButtons(false);
        m_oSendMail->SendMail();
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmSendReport_SentReport Error: ") + vb::describe(e));
    }
}

// A nonzero code means failure, and its message is kept for DisplayMessage; a zero code leaves
// m_sError empty, which counts as success.
void frmSendReport::m_oSendMail_Completed(int32_t code, const QString& message) {
    if (code != 0)
        m_sError = message;
    trmEnd->start();
}

void frmSendReport::trmEnd_Timer() {
    trmEnd->stop();
    DisplayMessage();
}

// The form is restored first, so it is usable again whether it closes or not. Answering no to the
// error question keeps the form open for another try.
void frmSendReport::DisplayMessage() {
    try {
        m_ui->lblMessage->clear();
        ui().SetBusy(false);
        EnableButtons(true);
        if (!m_sError.isEmpty()) {
            const int answer =
                ui().MsgBox(QStringLiteral("Error: ") + m_sError + kCRLF +
                                QStringLiteral("Report has not been sent. Do you want to close the "
                                               "'Send Report' screen?"),
                            UiServices::vbYesNo + UiServices::vbQuestion, windowTitle());
            if (answer == UiServices::vbYes)
                close();
            return;
        }
        ui().MsgBox(QStringLiteral("Report has been sent successfully."), UiServices::vbOKOnly,
                    windowTitle());
        close();
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("DisplayMessage error: ") + vb::describe(e));
    }
}
