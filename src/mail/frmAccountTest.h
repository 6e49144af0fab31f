#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <memory>

class clsSendMail;
class QCloseEvent;

namespace Ui {
class frmAccountTest;
}

// "Email Server Setting": sends one test message with the mail-server fields that the preferences
// dialog is editing, shows the progress of the connection and ends with a success or failure
// picture and text. Writes "sendmail.log" in the program folder's "Logs" folder. Cannot be closed
// while a test runs, so its mail object is never released inside one of its own events.
class frmAccountTest : public QDialog {
    Q_OBJECT
public:
    explicit frmAccountTest(QWidget* parent = nullptr);
    ~frmAccountTest() override;

    void setSMTPServer(const QString& value) { m_SMTPServer = value; }
    void setSMTPPort(const QString& value) { m_SMTPPort = value; }
    void setAuthenticate(bool value) { m_Authenticate = value; }
    void setUsername(const QString& value) { m_Username = value; }
    // Handed to the mail object only: never shown or logged.
    void setPassword(const QString& value) { m_Password = value; }

    // Appends the text and CRLF to the test log.
    void WriteSendMailLog(const QString& text);

    bool TestRunning() const { return m_bTesting; }
    // The mail object of the last test (tests).
    clsSendMail* MailObject() const { return m_oSendMail.get(); }

    static const QString kTestBodyText;
    static const QString kTestBodyHTML;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void cmdTest_Click();
    void cmdStop_Click();
    void SentMail();
    void SetButtonState();
    void appendReport(const QString& text);
    void showPicture(const char* pictureName);

    void m_oSendMail_OnConnected();
    void m_oSendMail_OnAuthenticated();
    void m_oSendMail_OnSending(int32_t first, int32_t second);
    void m_oSendMail_OnError(int32_t code, const QString& description);
    void m_oSendMail_Completed(int32_t code, const QString& message);

    std::unique_ptr<Ui::frmAccountTest> m_ui;
    std::unique_ptr<clsSendMail> m_oSendMail;
    bool m_bTesting = false;
    QString m_SMTPServer, m_SMTPPort, m_Username, m_Password;
    bool m_Authenticate = false;
};
