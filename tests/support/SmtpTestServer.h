#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class QProcess;

// A real SMTP server for tests: aiosmtpd on 127.0.0.1 (free port) in a Python child process
// (tests/support/smtp_test_server.py). Received messages are parsed there with Python's `email`
// package; each one comes back as a JSON summary (headers decoded and raw, the MIME structure,
// every part with its type, charset, transfer encoding, file name, content id and decoded bytes).
//
//   SmtpTestServer server;                       // options: STARTTLS, AUTH, refused recipients
//   ASSERT_TRUE(server.start()) << server.errorText();
//   ... send to 127.0.0.1:server.port() ...
//   ASSERT_TRUE(server.waitForMessages(1));      // spins the event loop, bounded in time
//   server.messages()[0]["structure"].toString();
//
// Start and stop are bounded in time; the child also ends by itself when this process goes away
// (its stdin closes) or after five minutes. The received messages' folder goes when the server is
// destroyed, or when this process ends for a server that never is.
class SmtpTestServer {
public:
    struct Options {
        bool startTls = false;   // offer STARTTLS with a certificate for 127.0.0.1 made at test time
        bool requireTls = false; // refuse mail before STARTTLS
        QString login, password; // accept AUTH PLAIN/LOGIN with these
        QStringList refusedRecipients;
    };

    SmtpTestServer();
    explicit SmtpTestServer(Options options);
    ~SmtpTestServer();

    bool start(int timeoutMs = 15000);
    void stop();
    quint16 port() const { return m_port; }
    QString errorText() const { return m_error; }

    bool waitForMessages(int count, int timeoutMs = 10000);
    // Summaries of the messages received so far, in order.
    QList<QJsonObject> messages() const;
    // Lines the server printed ("MESSAGE n", "AUTH login ok tls=1").
    QStringList output();

    // PEM of the certificate the STARTTLS variant presents ("" when none was made).
    static QByteArray certificatePem();
    // The decoded value of the first header of that name ("" when absent).
    static QString header(const QJsonObject& message, const QString& name);
    static bool hasHeader(const QJsonObject& message, const QString& name);
    // The parts of a message that are not multipart containers, in order.
    static QList<QJsonObject> leafParts(const QJsonObject& message);
    static QByteArray payload(const QJsonObject& part);

private:
    void readOutput();

    Options m_options;
    QTemporaryDir m_folder;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_pending;
    QByteArray m_errorOutput;
    QStringList m_lines;
    quint16 m_port = 0;
    QString m_error;
};
