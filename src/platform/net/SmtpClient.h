#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <array>
#include <deque>
#include <map>
#include <memory>

class QSocketNotifier;

// One mailbox: an optional display name and the address.
struct SmtpAddress {
    QString name;
    QString address;
};

// One outgoing message as SmtpClient sends it. Header values may hold any text: CR and LF are
// removed and non-ASCII text is RFC 2047 encoded when the message is put together.
class SmtpMessage {
public:
    QString fromName;
    QString fromAddress;
    QList<SmtpAddress> to, cc, bcc; // bcc goes into the envelope only
    QString replyTo;
    QString subject;
    // Texts go out in this character set when every character fits, otherwise in UTF-8.
    QString charset = QStringLiteral("iso-8859-1");
    // The plain body; in an HTML message the plain alternative ("" for none).
    QString textBody;
    bool html = false;
    QString htmlBody;
    // A plain body of ASCII characters may go out as 7bit (lines too long for SMTP still go
    // quoted-printable); otherwise text is always quoted-printable.
    bool allowSevenBit = false;
    // X-Priority, 1 (highest) to 5 (lowest).
    int priority = 3;
    QString mailer;
    QList<QPair<QString, QString>> extraHeaders;
    QStringList attachments; // file paths

    struct InlineImage {
        QString path;
        QString contentId;
    };
    // Adds a file shown inside the HTML body (multipart/related); returns its content id, or ""
    // when the file cannot be read.
    QString addInlineImage(const QString& path);
    const QList<InlineImage>& inlineImages() const { return m_inlineImages; }

private:
    QList<InlineImage> m_inlineImages;
};

// Where a message goes and how.
struct SmtpServer {
    QString host;
    int port = 0; // 0: 25 (465 means TLS from the first byte)
    // STARTTLS is always used when the server offers it; with this set it is required.
    bool requireTls = false;
    // Login only when a user name is set.
    QString userName;
    QString password;
    // Seconds without any progress before the send fails.
    int timeoutSeconds = 60;
};

// The SMTP engine: libcurl's multi interface driven from the Qt event loop (QSocketNotifier for
// the sockets, QTimer for curl's timeouts). The MIME structure (multipart/mixed, alternative,
// related with Content-ID images, base64 attachments, quoted-printable text) is built with
// curl_mime_*.
//
// Rules: TLS certificates are always verified; AUTH is never sent over an unencrypted connection
// except to a loopback address (elsewhere a login requires STARTTLS); the trace never holds the
// login (AUTH lines are masked).
//
// Send returns at once. When it returned true, exactly one Closed follows, after any Error; a
// send that failed has at least one Error before its Closed. Signals are emitted from the event
// loop, never from inside Send or Abort, and never from inside a libcurl callback.
class SmtpClient : public QObject {
    Q_OBJECT
public:
    // Error numbers are libcurl's (CURLcode), or the server's reply code (400-599) when the
    // server refused a step; these two are the client's own endings.
    static constexpr int ErrorTimedOut = 28;  // CURLE_OPERATION_TIMEDOUT
    static constexpr int ErrorCancelled = 42; // CURLE_ABORTED_BY_CALLBACK

    explicit SmtpClient(QObject* parent = nullptr);
    // A running send is dropped without any signal.
    ~SmtpClient() override;

    // False (and nothing emitted) when the send cannot start: busy, an invalid server name or
    // port, no recipient. StartError() then says why.
    bool Send(const SmtpServer& server, const SmtpMessage& message);
    // Ends a running send: Error(ErrorCancelled, "Cancelled by user") and Closed follow through
    // the event loop. Nothing happens when no send runs or the transfer already ended.
    void Abort();
    // From Send until Closed has been emitted.
    bool Busy() const { return m_active; }
    QString StartError() const { return m_startError; }

    // Whether a login to this server must wait for STARTTLS.
    static bool LoginNeedsTls(const QString& host);
    static bool IsLoopbackHost(const QString& host);
    // The whole RFC 5322 header block this client would send (tests, and the trace of a send).
    static QStringList HeaderLines(const SmtpMessage& message);
    // RFC 2047 encoded words for a header text ("" stays ""; plain ASCII stays as it is unless
    // `always`), folded with CRLF + blank between words.
    static QString EncodeHeaderText(const QString& text, const QString& preferredCharset,
                                    bool always = false);

    // CA certificates (PEM) trusted besides the system's, for every client of the process (tests).
    static void AddTrustedCaCertificates(const QByteArray& pem);
    static void ClearTrustedCaCertificates();

signals:
    // The server greeted the client.
    void Connected();
    // The server accepted the login.
    void Authenticated();
    void Error(int code, const QString& description);
    // The message body in transfer: first (-1, total) when it starts, then (bytes sent, total);
    // total is 0 when not known in advance.
    void Sending(qint64 sent, qint64 total);
    void Closed();
    // The trace: commands as sent (AUTH masked) and server replies.
    void CommandSent(const QString& line);
    void ServerResponse(const QString& line);

private:
    struct Event {
        enum Kind { Connected, Authenticated, Error, Sending, Closed, CommandSent, ServerResponse } kind;
        qint64 first = 0;
        qint64 second = 0;
        QString text;
    };
    struct SocketWatch {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };

    friend struct SmtpCurlCallbacks;

    void watchSocket(int socket, int what);
    void dropSocketWatch(SocketWatch& watch);
    void onSocketActivity(int socket, int flags);
    void onCurlTimer();
    void onIdleTimeout();
    void afterCurlAction();
    void finishTransfer(int result);
    void releaseTransfer();
    void endWithError(int code, const QString& description);
    void push(Event::Kind kind, qint64 first = 0, qint64 second = 0, const QString& text = QString());
    void flushEvents();
    void flushLater();
    void noteActivity();
    void onServerLine(const QString& line);
    void onCommandLine(const QString& line);

    void* m_multi = nullptr; // CURLM
    void* m_easy = nullptr;  // CURL, while a transfer runs in libcurl
    void* m_mime = nullptr;  // curl_mime
    void* m_headers = nullptr;
    void* m_recipients = nullptr;
    std::array<char, 256> m_errorBuffer{}; // CURL_ERROR_SIZE
    std::map<int, SocketWatch> m_sockets;
    QTimer m_curlTimer;
    QTimer m_idleTimer;
    std::deque<Event> m_events;
    bool m_active = false;
    bool m_flushing = false;
    bool m_flushQueued = false;
    bool m_greeted = false;
    bool m_inAuth = false;
    bool m_dataStarted = false;
    bool m_quitting = false;
    qint64 m_sentBytes = 0;
    qint64 m_uploadTotal = 0;
    int m_timeoutSeconds = 60;
    QString m_lastReply;
    QString m_startError;
};
