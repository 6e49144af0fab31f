#pragma once

#include "platform/net/SmtpClient.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

// One outgoing e-mail message and its sending. The holder sets the inputs, calls SendMail and
// learns the outcome from Completed(code, message), raised exactly once per SendMail:
//   0     "Send mail completed"
//   30001 "INVALID_MAIL_FORMAT: " + description   (the message could not be put together)
//   30003 "Empty recipient" / "all recipients address are not valid."
//   30024 "SendMailError: " + the last error text (the server or the connection failed, a
//         time-out, or Disconnect: "Cancelled by user")
// Early failures raise Completed inside SendMail. The holder keeps the object until its Completed
// handler has returned and never deletes it inside that handler; deleting it while it sends
// aborts the send without a Completed.
class clsSendMail : public QObject {
    Q_OBJECT
public:
    explicit clsSendMail(QObject* parent = nullptr);
    ~clsSendMail() override;

    // Lists of addresses separated by "," or ";"; an entry may be "Name <address>".
    void setToRecipient(const QString& value) { m_ToRecipient = value; }
    void setCC(const QString& value) { m_CC = value; }
    void setBCC(const QString& value) { m_BCC = value; }
    // Files to attach; paths naming no file are skipped.
    void setAttachment(const QStringList& paths) { m_Attachment = paths; }
    void setSubject(const QString& value) { m_Subject = value; }
    // "text" (any case) or "" for a plain-text message; anything else gives an HTML message.
    void setMsgFormat(const QString& value) { m_MsgFormat = value; }
    void setBodyText(const QString& value) { m_BodyText = value; }
    void setBodyHTML(const QString& value) { m_BodyHTML = value; }
    void setPriority(int16_t value) { m_Priority = value; }
    void setRequestRead(bool value) { m_RequestRead = value; }
    // Require a secured connection (STARTTLS is used whenever the server offers it anyway).
    void setSSL(bool value) { m_SSL = value; }
    void setHost(const QString& value) { m_Host = value; }
    void setPort(const QString& value) { m_Port = value; }
    void setFromAddr(const QString& value) { m_FromAddr = value; }
    void setFromName(const QString& value) { m_FromName = value; }
    void setReplyTo(const QString& value) { m_ReplyTo = value; }
    void setAuthentication(bool value) { m_Authentication = value; }
    void setUsername(const QString& value) { m_Username = value; }
    void setPassword(const QString& value) { m_Password = value; }
    // Seconds; 0 or less is stored as 60.
    int32_t TimeOut() const { return m_TimeOut; }
    void setTimeOut(int32_t seconds) { m_TimeOut = seconds > 0 ? seconds : 60; }

    void SendMail();
    // Aborts a running send; its Completed follows with "Cancelled by user".
    void Disconnect();

    // The priority value handed to the mail engine: 0 and 3 -> 3, 1 -> 1, any other -> 4.
    static int ComponentPriority(int16_t priority);
    // The port a "Port" text gives: its leading number rounded when above 0, else 0 (none set).
    static int PortNumber(const QString& port);

    struct ImageReference {
        QString path;      // the file
        QString reference; // the source as written in the HTML
    };
    // The local images of <img src> and background= attributes whose files exist; sources holding
    // "http" are skipped, relative ones are looked up in the program folder.
    static QList<ImageReference> GetImgSrcCol(const QString& html);

    // What the last SendMail handed to the engine (tests).
    const SmtpServer& LastServer() const { return m_lastServer; }
    const SmtpMessage& LastMessage() const { return m_lastMessage; }

signals:
    void OnConnected();
    void OnAuthenticated();
    // The copy or blind-copy list failed the address test and was left out.
    void InValidRecipient(const QString& message);
    void OnError(int32_t code, const QString& description);
    // (-1, total) when the message body starts, then (bytes sent, total).
    void OnSending(int32_t first, int32_t second);
    void Completed(int32_t code, const QString& message);

private:
    void m_oSMTP_OnConnected();
    void m_oSMTP_OnAuthenticated();
    void m_oSMTP_OnError(int code, const QString& description);
    void m_oSMTP_OnSending(qint64 first, qint64 second);
    void m_oSMTP_OnClosed();
    void raiseCompleted(int32_t code, const QString& message);

    std::unique_ptr<SmtpClient> m_oSMTP;
    QString m_ToRecipient, m_CC, m_BCC;
    QStringList m_Attachment;
    QString m_Subject;
    QString m_MsgFormat;
    QString m_BodyText, m_BodyHTML;
    int16_t m_Priority = 0;
    bool m_RequestRead = false;
    bool m_SSL = false;
    QString m_Host, m_Port;
    QString m_FromAddr, m_FromName, m_ReplyTo;
    bool m_Authentication = false;
    QString m_Username, m_Password;
    int32_t m_TimeOut = 60;

    bool m_bSending = false;
    QString m_sErrorText;
    QString m_sCharSet;
    SmtpServer m_lastServer;
    SmtpMessage m_lastMessage;
};
