/*
 * Collects the user's name, email, phone, web site and a description, checks them, and posts them
 * as a form body to the vendor server's form-mail script through a suggestion::FormPoster. The
 * constructor fills the contact fields from the preferences and wires Submit to cmdSubmit_Click.
 * cmdSubmit_Click runs VerifyForm, builds the body with CreateSubmitString and starts the post.
 * The poster's Finished signal reaches Submitted, which reports the outcome and calls
 * RestoreControls. The subject type, set before the window is shown, picks the caption and travels
 * in the body.
 */
#include "news/frmSuggestion.h"

#include "core/clsPreference.h"
#include "core/clsRegister.h"
#include "core/modCommon.h"
#include "core/modGetOS.h"
#include "core/modGlobals.h"
#include "corewindows/modCommonUi.h"
#include "news/NewsMessages.h"
#include "news/SuggestionForm.h"
#include "platform/ui/UiServices.h"
#include "ui_frmSuggestion.h"

#include <QLabel>

namespace {

// Version as major.minor.revision, for example 3.2.15, sent as the version field of the form body.
QString versionText() {
    return QStringLiteral("%1.%2.%3")
        .arg(modGlobals::VersionMajor())
        .arg(modGlobals::VersionMinor())
        .arg(modGlobals::VersionRevision());
}

} // namespace

frmSuggestion::frmSuggestion(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::frmSuggestion>()) {
    m_ui->setupUi(this);
    // The window cannot be resized: its size after setupUi becomes both its minimum and its
    // maximum.
    setFixedSize(size());
    m_statusText = new QLabel(m_ui->sbrSuggestion);
    m_statusText->setObjectName(QStringLiteral("sbrSuggestionPanel1"));
    m_ui->sbrSuggestion->addWidget(m_statusText, 1);
    modCommon::KeepStatusTextInside(m_statusText);
    m_ui->pbrProgress->setVisible(false);
    // Tab moves to the next field instead of being typed into the multi-line boxes.
    m_ui->txtSuggestion->setTabChangesFocus(true);
    m_ui->txtErrorMessage->setTabChangesFocus(true);

    // Without preferences the contact fields keep what the designer file put in them.
    if (g_oPreference) {
        m_ui->txtName->setText(g_oPreference->ReporterName());
        m_ui->txtEmail->setText(g_oPreference->Email());
        m_ui->txtURL->setText(g_oPreference->WebSite());
    }
    // Defaults to subject type 0, which also sets the caption through suggestion::Caption.
    setSubjectType(0);

    m_poster = new suggestion::FormPoster(this);
    m_poster->ApplyProxySettings();
    // The reply of each post comes back through Finished to Submitted.
    connect(m_poster, &suggestion::FormPoster::Finished, this, &frmSuggestion::Submitted);
    connect(m_ui->cmdSubmit, &QPushButton::clicked, this, &frmSuggestion::cmdSubmit_Click);
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, &frmSuggestion::close);

    // This is only a warning at start; cmdSubmit_Click reads the setting again and refuses to post
    // while it is empty.
    if (newsmsg::VendorServer().isEmpty())
        m_statusText->setText(QStringLiteral("No vendor server is set ('Vendor server' on the Option tab of "
                                             "'File/Configuration'): the form cannot be sent."));
}

frmSuggestion::~frmSuggestion() = default;

void frmSuggestion::setSubjectType(int value) {
    m_SubjectType = value;
    setWindowTitle(suggestion::Caption(value));
}

QString frmSuggestion::StatusText() const {
    return m_statusText->text();
}

// Checks the name, the email and the description in that order. The first failure shows a message,
// puts focus on that field and returns false. Phone and web site are not checked.
bool frmSuggestion::VerifyForm() {
    auto refuse = [this](const QString& message, QWidget* field) {
        ui().MsgBox(message, UiServices::vbInformation, windowTitle());
        field->setFocus();
        return false;
    };
    if (m_ui->txtName->text().isEmpty())
        return refuse(QStringLiteral("Please enter a name."), m_ui->txtName);
    if (!modCommon::IsValidEmail(m_ui->txtEmail->text()))
        return refuse(QStringLiteral("Please enter a valid email address."), m_ui->txtEmail);
    if (m_ui->txtSuggestion->toPlainText().isEmpty())
        return refuse(QStringLiteral("Please enter the information you want to send to support center, and "
                                     "click the submit button."),
                      m_ui->txtSuggestion);
    return true;
}

// Dealer and client data are read from the registration object only when it exists; otherwise
// those fields keep their defaults in suggestion::Fields.
QByteArray frmSuggestion::CreateSubmitString() const {
    suggestion::Fields f;
    if (g_oRegister) {
        f.dealerID = g_oRegister->DealerID();
        f.dealerEmail = g_oRegister->DealerEmail();
        f.dealerURL = g_oRegister->DealerURL();
        f.clientID = g_oRegister->UserName();
    }
    f.vendorServer = newsmsg::VendorServer();
    f.name = m_ui->txtName->text();
    f.email = m_ui->txtEmail->text();
    f.phone = m_ui->txtPhoneNumber->text();
    f.url = m_ui->txtURL->text();
    f.product = modGlobals::AppTitle();
    f.version = versionText();
    f.system = modGetOS::GetOSVersion();
    // The proxy flag is true only for access type 2 with a non-empty proxy address.
    f.proxy = g_oPreference && g_oPreference->AccessType() == 2 && !g_oPreference->Proxy().isEmpty();
    f.subjectType = m_SubjectType;
    // Line breaks go out as CR LF, as the form-mail script has always received them.
    f.problem = m_ui->txtSuggestion->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    f.errorMessage = m_ui->txtErrorMessage->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return suggestion::CreateSubmitString(f);
}

void frmSuggestion::cmdSubmit_Click() {
    if (!VerifyForm())
        return;
    const QString server = newsmsg::VendorServer();
    if (server.isEmpty()) {
        m_statusText->setText(QStringLiteral("No vendor server is set ('Vendor server' on the Option tab of "
                                             "'File/Configuration'): the form cannot be sent."));
        return;
    }
    // Submit stays disabled until the reply arrives, so only one post runs at a time.
    m_ui->cmdSubmit->setEnabled(false);
    m_statusText->setText(QStringLiteral("Send data to Support Center..."));
    // A range of 0..2 at value 1 shows a half-full bar while the single request is under way;
    // RestoreControls hides it again.
    m_ui->pbrProgress->setRange(0, 2);
    m_ui->pbrProgress->setValue(1);
    m_ui->pbrProgress->setVisible(true);
    m_poster->Post(server + QStringLiteral("/cgi-bin/formmail.asp"), CreateSubmitString());
}

// suggestion::IsSubmitConfirmed reads the reply text to decide between success and failure; either
// way the controls come back.
void frmSuggestion::Submitted(const QString& reply) {
    m_statusText->setText(suggestion::IsSubmitConfirmed(reply) ? QStringLiteral("Submit successful.")
                                                               : QStringLiteral("Submit Failed."));
    RestoreControls();
}

void frmSuggestion::RestoreControls() {
    m_ui->cmdSubmit->setEnabled(true);
    m_ui->pbrProgress->setValue(0);
    m_ui->pbrProgress->setVisible(false);
}
