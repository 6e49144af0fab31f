/*
 * A dialog that tests the SMTP settings held in its members by sending one HTML test message to
 * the address typed in txtEmail, through a fresh clsSendMail for each test. SentMail configures
 * the sender and starts the send. The sender's signals append progress lines to txtReport, and
 * Completed ends the test, restores the buttons and shows the success or failure picture. While
 * m_bTesting is set, the dialog refuses both closing and Escape. Each test is also written to the
 * send-mail log, which the constructor opens with a banner.
 */
#include "mail/frmAccountTest.h"

#include "core/modCommon.h"
#include "mail/MailAddressList.h"
#include "mail/SendMailLog.h"
#include "mail/clsSendMail.h"
#include "platform/ui/UiServices.h"
#include "platform/vb/VbDate.h"
#include "platform/vb/VbError.h"
#include "projects/MainWindowHost.h"
#include "ui_frmAccountTest.h"

#include <QCloseEvent>
#include <QIcon>
#include <QStyle>

namespace {

const QString kCRLF = QStringLiteral("\r\n");

QPixmap picture(const char* themeName, QStyle::StandardPixmap fallback, QStyle* style) {
    // Uses the desktop theme's icon when there is one, otherwise Qt's standard icon, at 48 by 48
    // pixels.
    return QIcon::fromTheme(QString::fromLatin1(themeName), style->standardIcon(fallback)).pixmap(48, 48);
}

} // namespace

const QString frmAccountTest::kTestBodyText = QStringLiteral(
    "This is an email message sent automatically by Veltrosa while testing the settings for your "
    "SMTP mail server account.");
// The HTML body holds no image references, so embedImages hands it to the message unchanged.
const QString frmAccountTest::kTestBodyHTML =
    QStringLiteral("<HTML> <body> ") +
    QStringLiteral(
        "This is an email message sent automatically by Veltrosa's Account Manager while testing the "
        "settings for SMTP mail server account.") +
    QStringLiteral(" </body></HTML>");

frmAccountTest::frmAccountTest(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::frmAccountTest>()) {
    m_ui->setupUi(this);
    // These three labels hold the pictures that showPicture later copies into ImgSMTP by label
    // name.
    m_ui->imgOutbox->setPixmap(picture("mail-send", QStyle::SP_ArrowRight, style()));
    m_ui->imgCompleted->setPixmap(picture("dialog-ok", QStyle::SP_DialogApplyButton, style()));
    m_ui->imgFailed->setPixmap(picture("dialog-error", QStyle::SP_MessageBoxCritical, style()));
    // Stop is enabled only while a test runs; SetButtonState keeps it that way.
    m_ui->cmdStop->setEnabled(false);
    connect(m_ui->cmdTest, &QPushButton::clicked, this, &frmAccountTest::cmdTest_Click);
    connect(m_ui->cmdStop, &QPushButton::clicked, this, &frmAccountTest::cmdStop_Click);
    // Close goes through closeEvent, which refuses while a test runs.
    connect(m_ui->cmdClose, &QPushButton::clicked, this, &frmAccountTest::close);

    // The banner is a line of 65 "=", a title, the start time and a line of 65 "-".
    WriteSendMailLog(kCRLF + QString(65, QLatin1Char('=')) + kCRLF +
                     QStringLiteral("            Test Mail Account Setting") + kCRLF +
                     QStringLiteral("# Start At : ") + vb::GeneralDate(vb::Now()) + kCRLF +
                     QString(65, QLatin1Char('-')));
}

frmAccountTest::~frmAccountTest() = default;

void frmAccountTest::WriteSendMailLog(const QString& text) {
    SendMailLog::Write(text);
}

void frmAccountTest::closeEvent(QCloseEvent* event) {
    // Ignoring the close while testing keeps the dialog, and the sender it owns, alive until
    // Completed arrives.
    if (m_bTesting) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void frmAccountTest::reject() {
    // Escape and other rejects are refused during a test for the same reason.
    if (!m_bTesting)
        QDialog::reject();
}

void frmAccountTest::cmdTest_Click() {
    SentMail();
}

void frmAccountTest::cmdStop_Click() {
    // Stop is disabled at once, so a second click cannot abort twice; the outcome still arrives
    // through Completed.
    m_ui->cmdStop->setEnabled(false);
    if (m_bTesting && m_oSendMail)
        m_oSendMail->Disconnect();
}

void frmAccountTest::showPicture(const char* pictureName) {
    // Looks up the picture label by object name, e.g. "imgFailed"; an unknown name clears ImgSMTP.
    // The "picture" property records which picture is shown.
    const QLabel* source = findChild<QLabel*>(QString::fromLatin1(pictureName));
    m_ui->ImgSMTP->setPixmap(source ? source->pixmap() : QPixmap());
    m_ui->ImgSMTP->setProperty("picture", QString::fromLatin1(pictureName));
}

void frmAccountTest::appendReport(const QString& text) {
    QString shown = text;
    // CRLF becomes a newline for the text widget, while the log keeps CRLF.
    shown.replace(kCRLF, QStringLiteral("\n"));
    m_ui->txtReport->moveCursor(QTextCursor::End);
    m_ui->txtReport->insertPlainText(shown);
}

void frmAccountTest::SentMail() {
    // Names the current stage so that the error log tells where a failure happened.
    QString step;
    try {
        // With no address there is only a message box: no send, no log entry and no change of
        // buttons.
        if (m_ui->txtEmail->text().isEmpty()) {
            ui().MsgBox(QStringLiteral("Please enter email address."), UiServices::vbInformation,
                        windowTitle());
            m_ui->txtEmail->setFocus();
            return;
        }
        ui().SetBusy(true);
        step = QStringLiteral("Please wait while testing the Outgoing Server...");
        m_ui->lblSMTPDesc->setText(step);
        showPicture("imgOutbox");
        step = QStringLiteral("set server info");
        m_ui->lblSMTPServerAddress->setText(m_SMTPServer);

        step = kCRLF + QStringLiteral("SMTP: ") + m_SMTPServer + QStringLiteral(", Port: ") + m_SMTPPort +
               kCRLF + QStringLiteral("User Email: ") + m_ui->txtEmail->text() + kCRLF +
               QString(65, QLatin1Char('-'));
        WriteSendMailLog(step);

        step = QStringLiteral("initialize m_oSendMail");
        // Each test uses a new sender; assigning it destroys the one from the previous test.
        m_oSendMail = std::make_unique<clsSendMail>();
        connect(m_oSendMail.get(), &clsSendMail::OnConnected, this, &frmAccountTest::m_oSendMail_OnConnected);
        connect(m_oSendMail.get(), &clsSendMail::OnAuthenticated, this,
                &frmAccountTest::m_oSendMail_OnAuthenticated);
        connect(m_oSendMail.get(), &clsSendMail::OnSending, this, &frmAccountTest::m_oSendMail_OnSending);
        connect(m_oSendMail.get(), &clsSendMail::OnError, this, &frmAccountTest::m_oSendMail_OnError);
        connect(m_oSendMail.get(), &clsSendMail::Completed, this, &frmAccountTest::m_oSendMail_Completed);
        m_ui->txtReport->clear();

        step = QStringLiteral("set m_oSendMail");
        const QString email = m_ui->txtEmail->text();
        m_oSendMail->setToRecipient(email);
        // The sender is the first address of the typed list, so the test message goes to the
        // account itself.
        m_oSendMail->setFromAddr(MailAddressList::FirstAddress(email));
        m_oSendMail->setFromName(QStringLiteral("Veltrosa"));
        m_oSendMail->setCC(QString());
        m_oSendMail->setSubject(QStringLiteral("Veltrosa Test Message"));
        // Any format other than "text" gives an HTML message; kTestBodyText is also set as the
        // plain body.
        m_oSendMail->setMsgFormat(QStringLiteral("html"));
        m_oSendMail->setBodyText(kTestBodyText);
        m_oSendMail->setBodyHTML(kTestBodyHTML);
        m_oSendMail->setPriority(3);
        m_oSendMail->setRequestRead(false);
        m_oSendMail->setHost(m_SMTPServer);
        m_oSendMail->setPort(m_SMTPPort);
        // 30 seconds; with a blank server, SendMail raises this to 60.
        m_oSendMail->setTimeOut(30);
        m_oSendMail->setAuthentication(m_Authenticate);
        m_oSendMail->setUsername(m_Username);
        m_oSendMail->setPassword(m_Password);

        // The flag is set before Yield, so closing and Escape are already refused while events run
        // there.
        m_bTesting = true;
        SetButtonState();
        ui().Yield();
        if (programShuttingDown())
            return; // nothing is sent once the program has ended
        step = QStringLiteral("set m_oSendMail - 5");
        if (!m_oSendMail)
            throw vb::VbError(vb::ErrObjectNotSet);
        m_oSendMail->SendMail();
    } catch (const std::exception& e) {
        const QString description = vb::describe(e);
        m_oSendMail_Completed(30010, description);
        modCommon::WriteLog(QStringLiteral("frmAccountTest_SentMail_Error: ") + description + kCRLF + step);
    }
}

void frmAccountTest::SetButtonState() {
    if (m_bTesting) {
        m_ui->cmdStop->setEnabled(true);
        m_ui->cmdClose->setEnabled(false);
    } else {
        m_ui->cmdStop->setEnabled(false);
        m_ui->cmdClose->setEnabled(true);
        // The busy state set in SentMail is cleared only here, when a test has ended.
        ui().SetBusy(false);
    }
}

void frmAccountTest::m_oSendMail_OnConnected() {
    const QString text = QString(39, QLatin1Char('-')) + kCRLF + QStringLiteral("Sending test message ...") +
                         kCRLF + QString(39, QLatin1Char('-')) + kCRLF;
    appendReport(text);
    WriteSendMailLog(text);
}

void frmAccountTest::m_oSendMail_OnAuthenticated() {
    appendReport(kCRLF + QStringLiteral("Authenticated."));
}

void frmAccountTest::m_oSendMail_OnSending(int32_t first, int32_t second) {
    // Only the first progress signal, (-1, total), shows a line; byte counts are ignored.
    if (first < 0)
        appendReport(kCRLF + QStringLiteral("Sending...."));
}

void frmAccountTest::m_oSendMail_OnError(int32_t code, const QString& description) {
    appendReport(kCRLF + QString::number(code) + QLatin1Char(' ') + description);
}

void frmAccountTest::m_oSendMail_Completed(int32_t code, const QString& message) {
    // Runs for each Completed of the sender and for errors thrown in SentMail; any non-zero code
    // counts as a failure.
    m_bTesting = false;
    SetButtonState();
    if (code != 0) {
        appendReport(kCRLF + message + kCRLF + QStringLiteral("Send mail testing failed."));
        m_ui->lblSMTPDesc->setText(QStringLiteral(
            "An error has occurred while sending the email. Please review the details below."));
        showPicture("imgFailed");
    } else {
        appendReport(kCRLF + QStringLiteral("Send mail testing completed.") + kCRLF);
        m_ui->lblSMTPDesc->setText(QStringLiteral("Outgoing server test is completed successfully."));
        showPicture("imgCompleted");
    }
}
