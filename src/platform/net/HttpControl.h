#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace httpengine {
class Engine;
class Inbox;
struct NextRequest;
struct RequestSettings;
struct RunOwner;
struct Transfer;
} // namespace httpengine

class HttpReplyResult;
using HttpReplyWork =
    std::function<std::shared_ptr<HttpReplyResult>(const QByteArray& body, const QString& text, int status)>;

// What the work on a reply hands the control's owner (see HttpControl::SetReplyWork).
class HttpReplyResult {
public:
    virtual ~HttpReplyResult() = default;
    // A GET the owner is known to send next on the same control once it has this reply, with the
    // work for that reply. The engine sends it at once; the owner's next Get() of exactly this
    // address takes it over (its own reply work is then not used), anything else drops it.
    QString followUpUrl;
    HttpReplyWork followUpWork;
    // The owner is known to send no further request of its current run once it has this reply:
    // the engine may then send the owner's next request (see HttpControl::SetNextRequest).
    bool lastRequest = false;
};

// One HTTP connection slot of a transport. Controls are spread over a few engine threads of the
// platform layer, each with one libcurl multi handle (started with its first control, joined with
// its last); a control keeps its engine, so its connection is reused. The UI thread only starts
// requests and takes the results.
//
// Requests are asynchronous: Get and Post return at once and the end of the request comes back
// as StateChanged with State() == 0; the reply body is then in Reply()/ReplyText() and the HTTP
// status in StatusCode(). Every signal is delivered from the event loop, never from inside Get,
// Post or Abort.
//
// Rules: only http and https URLs; redirects are not followed; HTTP/2 is off; TLS certificates
// are always verified (tests may trust an extra CA through AddTrustedCaCertificates).
class HttpControl : public QObject {
    Q_OBJECT
public:
    // The states a transport sees.
    enum State : int {
        Idle = 0,
        Requesting = 1,      // request sent, no reply yet
        HeadersReceived = 4, // status and headers of the reply are known
        BodyStarted = 5,     // the first bytes of the reply body arrived
        Receiving = 8,       // reply body in transfer
        Sending = 9,         // request body in transfer
        Closing = 11         // aborted, the idle state follows through the event loop
    };

    explicit HttpControl(int index = 0, QObject* parent = nullptr);
    ~HttpControl() override;

    int Index() const { return m_index; }

    void SetUserAgent(const QString& userAgent) {
        m_userAgent = userAgent;
        ++m_settingsSerial;
    }
    QString UserAgent() const { return m_userAgent; }
    // "host:port"; "" for a direct connection.
    void SetProxy(const QString& hostAndPort) {
        m_proxy = hostAndPort;
        ++m_settingsSerial;
    }
    QString Proxy() const { return m_proxy; }
    // Offered when the proxy answers 407.
    void SetProxyUserName(const QString& userName) {
        m_proxyUser = userName;
        ++m_settingsSerial;
    }
    void SetProxyPassword(const QString& password) {
        m_proxyPassword = password;
        ++m_settingsSerial;
    }
    QString ProxyUserName() const { return m_proxyUser; }

    void SetURL(const QString& url) { m_url = url; }
    QString URL() const { return m_url; }

    bool Busy() const { return m_state != Idle; }
    int State() const { return m_state; }
    // HTTP status of the last reply; 0 while none arrived for the current request.
    int StatusCode() const { return m_statusCode; }
    // Number of the transfer error that ended the last request (0: none). A body cut short
    // keeps its status and bytes but is no complete reply.
    int TransferError() const { return m_transferError; }
    // What the transfer error was, in the words of the transport ("SSL certificate problem:
    // ..."); "" when none.
    QString TransferErrorText() const { return m_transferErrorText; }

    // The most a reply body may hold. A longer one is aborted as it comes (or at once when its
    // announced length is longer) and ends with ReplyTooLargeError; its bytes are dropped.
    static constexpr qint64 DefaultReplyLimit = 8 * 1024 * 1024;
    static constexpr int ReplyTooLargeError = 4000;
    void SetReplyLimit(qint64 bytes) {
        m_replyLimit = bytes;
        ++m_settingsSerial;
    }
    qint64 ReplyLimit() const { return m_replyLimit; }
    static QString replyTooLargeText(qint64 limit);

    // The reply body, byte for byte (also what arrived before an abort).
    QByteArray Reply() const { return m_reply; }
    // The reply body as text: UTF-8 when valid, otherwise Windows-1252. Decoded off the UI
    // thread beside the reply work when there is one, otherwise on the first call.
    QString ReplyText() const;

    // Work on a complete reply that touches no UI object (reading a page, building records): run
    // on the control's engine thread when a request ends with its whole body, before the idle
    // state is told.
    // Kept for the following requests until replaced.
    using ReplyWork = HttpReplyWork;
    void SetReplyWork(ReplyWork work) { m_replyWork = std::move(work); }
    // What the work made of the last reply; null when it did not run (none set, a transfer error,
    // an abort) or threw.
    const std::shared_ptr<HttpReplyResult>& ReplyResult() const { return m_replyResult; }

    // Starts a GET of URL(). Ignored (false) while a request is running.
    bool Get();
    // Starts a POST of `body` to URL(). `headerLines` are "Name: value" lines, each with or
    // without a trailing CRLF. Content-Length is always the byte length of the body and is set
    // here, never taken from the header lines.
    bool Post(const QByteArray& body, const QStringList& headerLines = {});
    bool Post(const QString& body, const QStringList& headerLines = {}) {
        return Post(body.toUtf8(), headerLines);
    }
    // Ends the running request: State() becomes Closing at once and Idle through the event loop.
    // Also revokes the next request. Nothing the engine sent ahead for the replies so far goes on:
    // no further request of theirs leaves, and none of them is told (the same when the control
    // is deleted).
    void Abort();

    // A GET of `url` the owner will send once its current run of requests ends (the next item
    // of a queue), with the work for its reply. The engine sends it by itself as soon as a
    // reply's work says the run ends there (HttpReplyResult::lastRequest); the owner's next
    // Get() of exactly this address takes it over like a follow-up. Kept until it is sent,
    // replaced, revoked, or the owner starts that GET itself.
    void SetNextRequest(const QString& url, ReplyWork work);
    // True when the next request was not sent and now never will be; false when there was none
    // or the engine sent it already.
    bool RevokeNextRequest();

    // CA certificates trusted besides the system's, for every control of the process.
    static void AddTrustedCaCertificates(const QList<QSslCertificate>& certificates);
    static void ClearTrustedCaCertificates();

signals:
    void StateChanged(int index);
    void Progress(int index, qint64 amount, qint64 total);
    // Transfer errors only (connection refused, TLS failure, proxy refused...), never an HTTP status.
    void Error(int index, long number, const QString& description);

private:
    friend class httpengine::Engine;
    friend class httpengine::Inbox;
    bool start(const QByteArray& verb, const QByteArray& body, const QStringList& headerLines);
    httpengine::RequestSettings requestSettings(bool https) const;
    void tellRequesting(std::shared_ptr<httpengine::Transfer> takenOver);
    void setState(int state);
    void finishLater(int errorNumber, const QString& description);
    // News of the running transfer from the engine thread, delivered through the event loop.
    void onTransferNews(const std::shared_ptr<httpengine::Transfer>& transfer);
    // Keeps what the running transfer brought so far and stops listening to it.
    void detachTransfer();
    // Lets go of a follow-up request nobody took over, and so of its run.
    void dropFollowUp();
    // Lets go of the current run: the engine sends nothing more for it and tells nothing of it.
    void endRun();

    int m_index;
    QString m_userAgent;
    QString m_proxy, m_proxyUser, m_proxyPassword;
    QString m_url;
    int m_state = Idle;
    int m_transferError = 0;
    QString m_transferErrorText;
    qint64 m_replyLimit = DefaultReplyLimit;
    int m_statusCode = 0;
    QByteArray m_reply;
    mutable QString m_replyText; // m_reply decoded, while m_replyTextValid
    mutable bool m_replyTextValid = false;
    ReplyWork m_replyWork;
    std::shared_ptr<HttpReplyResult> m_replyResult;
    std::shared_ptr<httpengine::Engine> m_engine;
    std::shared_ptr<httpengine::Transfer> m_transfer;
    // The owner cell of the run m_transfer and m_followUp belong to.
    std::shared_ptr<httpengine::RunOwner> m_run;
    // Sent by the engine after the last reply; taken over by the next Get() of its address.
    std::shared_ptr<httpengine::Transfer> m_followUp;
    // Carried by every request until the engine sends it or it is revoked.
    std::shared_ptr<httpengine::NextRequest> m_nextRequest;
    // Bumped per request, so a queued end of an earlier request never ends a later one.
    quint64 m_generation = 0;
    // Bumped when a setting a request is sent with changes: a follow-up sent with older ones is
    // not taken over.
    quint64 m_settingsSerial = 0;
};
