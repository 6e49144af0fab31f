/*
 * Gives mail tests a recorder, misbehaving peers and shared SMTP test servers. MailRecorder
 * connects to the signals of one clsSendMail and keeps what they report as text events, OnSending
 * pairs and Completed results, so a test can wait for the outcome and print the whole sequence
 * when it fails. RudeSmtpPeer listens on a free local port and either never writes or greets and
 * then drops the link, to drive a client into its error paths. plainServer and tlsServer each
 * create one SmtpTestServer for the process on first call. receivedAfter picks the next stored
 * message past a count taken before sending.
 */
#pragma once

#include "mail/clsSendMail.h"
#include "support/SmtpTestServer.h"
#include "support/TempTree.h"
#include "support/TestHttpServer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>

// Everything a mail object reports, in order.
struct MailRecorder {
    explicit MailRecorder(clsSendMail& mail) {
        QObject::connect(&mail, &clsSendMail::OnConnected, [this] { events << QStringLiteral("connected"); });
        QObject::connect(&mail, &clsSendMail::OnAuthenticated,
                         [this] { events << QStringLiteral("authenticated"); });
        QObject::connect(&mail, &clsSendMail::InValidRecipient,
                         [this](const QString& message) { events << QStringLiteral("invalid:") + message; });
        QObject::connect(&mail, &clsSendMail::OnError, [this](int32_t code, const QString& text) {
            events << QStringLiteral("error:%1 %2").arg(code).arg(text);
        });
        QObject::connect(&mail, &clsSendMail::OnSending,
                         [this](int32_t first, int32_t second) { sending << qMakePair(first, second); });
        QObject::connect(&mail, &clsSendMail::Completed, [this](int32_t code, const QString& message) {
            completed << qMakePair(code, message);
            events << QStringLiteral("completed:%1").arg(code);
        });
    }
    // Polls through TestHttpServer::waitUntil until at least one Completed has arrived; false once
    // timeoutMs passes, which is ten seconds by default.
    bool waitCompleted(int timeoutMs = 10000) {
        return TestHttpServer::waitUntil([this] { return !completed.isEmpty(); }, timeoutMs);
    }
    // Completed once, and no second one comes a little later.
    void expectOneCompleted() {
        ASSERT_TRUE(waitCompleted());
        // Keeps events flowing for 150 ms so that a late second Completed is counted; on failure
        // the joined event list is printed.
        TestHttpServer::spin(150);
        EXPECT_EQ(completed.size(), 1) << events.join(QLatin1Char('|')).toStdString();
    }
    // -1 stands for no Completed yet, so a missing result never equals 0 or an error code.
    int code() const { return completed.isEmpty() ? -1 : completed.first().first; }
    QString message() const { return completed.isEmpty() ? QString() : completed.first().second; }

    QStringList events;
    QList<QPair<int32_t, int32_t>> sending;
    QList<QPair<int32_t, QString>> completed;
};

// Peers that misbehave: one that never says a word, one that hangs up after its greeting.
class RudeSmtpPeer : public QTcpServer {
public:
    enum Mode { Silent, HangUpAfterGreeting };
    explicit RudeSmtpPeer(Mode mode) : m_mode(mode) {
        // Port 0 lets the system choose a free port, which the client then gets from the server.
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                // Every accepted socket is counted; the QPointer entries become null if a socket
                // is deleted.
                ++connections;
                m_sockets << socket;
                // In Silent mode nothing is ever written, so the client waits for a greeting that
                // never comes.
                if (m_mode == HangUpAfterGreeting) {
                    socket->write("220 peer ready\r\n");
                    // The first bytes from the client are read and dropped, then the link is
                    // closed, so the client loses the peer in the middle of the dialog.
                    connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                        socket->readAll();
                        socket->disconnectFromHost();
                    });
                }
            }
        });
    }
    int connections = 0;

private:
    Mode m_mode;
    QList<QPointer<QTcpSocket>> m_sockets;
};

inline QString portText(quint16 port) {
    return QString::number(port);
}

// The servers of a test program, started at first use. They are left running on purpose: each
// one ends by itself when this process exits and its stdin closes.
inline SmtpTestServer& plainServer() {
    // A function-local static, so the lambda runs once on the first call and the server is never
    // deleted.
    static SmtpTestServer* server = [] {
        SmtpTestServer::Options options;
        options.login = QStringLiteral("reporter");
        options.password = QStringLiteral("s3cret-pass");
        options.refusedRecipients = {QStringLiteral("nobody@example.com")};
        auto* made = new SmtpTestServer(options);
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a lambda that returns a
        // value; a failed start still returns the server.
        EXPECT_TRUE(made->start()) << made->errorText().toStdString();
        return made;
    }();
    return *server;
}

inline SmtpTestServer& tlsServer() {
    static SmtpTestServer* server = [] {
        SmtpTestServer::Options options;
        options.startTls = true;
        options.requireTls = true;
        options.login = QStringLiteral("reporter");
        options.password = QStringLiteral("s3cret-pass");
        auto* made = new SmtpTestServer(options);
        EXPECT_TRUE(made->start()) << made->errorText().toStdString();
        return made;
    }();
    return *server;
}

// A message that reached `server` after `before` messages, waiting for it (bounded).
inline QJsonObject receivedAfter(SmtpTestServer& server, int before) {
    // before is the count read before sending, so index before is the first new message; an empty
    // object means it did not arrive in time.
    if (!server.waitForMessages(before + 1))
        return {};
    return server.messages().at(before);
}
