/*
 * Runs one HTTP or HTTPS request at a time over its own QNetworkAccessManager and reports its
 * progress as StateChanged, Progress and Error signals, each carrying the control's index. Get and
 * Post both go through start, which refuses unless Idle, builds the request and connects the
 * reply's signals. onReadyRead and detachReply append the body to m_reply, and ReplyText decodes
 * it. Each start bumps a generation counter, so a queued callback left over from an earlier
 * request sees the mismatch and does nothing. Trusted CA certificates are held once for the whole
 * process and added to every later https request of every instance.
 */
#include "platform/HttpControl.h"

#include "platform/FileIO.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>
#include <algorithm>

namespace {

// Shared by every HttpControl: AddTrustedCaCertificates appends to it and
// ClearTrustedCaCertificates empties it. While it is empty, https requests use only the default
// configuration's authorities.
QList<QSslCertificate>& trustedCaCertificates() {
    static QList<QSslCertificate> certificates;
    return certificates;
}

// Turns "host:port" text into an HTTP proxy, and empty text into no proxy. The port stays 8080
// when it is missing, unparsable or outside 1..65535: "proxy:3128" gives port 3128, while
// "proxy:99999" gives host "proxy" and port 8080. A colon at index 0 leaves the whole text as the
// host. Credentials are set only when both user and password are non-empty.
QNetworkProxy proxyFor(const QString& hostAndPort, const QString& user, const QString& password) {
    const QString text = hostAndPort.trimmed();
    if (text.isEmpty())
        return QNetworkProxy(QNetworkProxy::NoProxy);
    QString host = text;
    quint16 port = 8080;
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon > 0) {
        host = text.left(colon).trimmed();
        bool ok = false;
        const uint parsed = text.mid(colon + 1).trimmed().toUInt(&ok);
        if (ok && parsed > 0 && parsed <= 65535)
            port = static_cast<quint16>(parsed);
    }
    QNetworkProxy proxy(QNetworkProxy::HttpProxy, host, port);
    if (!user.isEmpty() && !password.isEmpty()) {
        proxy.setUser(user);
        proxy.setPassword(password);
    }
    return proxy;
}

} // namespace

// Auto-delete is off because this class deletes each reply itself, in detachReply or the
// destructor. Redirects are not followed, so a 3xx status reaches the caller as an ordinary reply.
HttpControl::HttpControl(int index, QObject* parent)
    : QObject(parent), m_index(index), m_manager(new QNetworkAccessManager(this)) {
    m_manager->setAutoDeleteReplies(false);
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // Never the environment's proxy: a direct connection is direct.
    m_manager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

// The reply is disconnected before abort, so the finished signal that abort raises cannot reach
// onFinished while this object is being destroyed. It is then deleted at once rather than later.
HttpControl::~HttpControl() {
    if (m_running) {
        QNetworkReply* reply = m_running;
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        delete reply;
    }
}

QString HttpControl::ReplyText() const {
    return fileio::decodeOutsideText(m_reply);
}

bool HttpControl::Get() {
    return start(QByteArrayLiteral("GET"), QByteArray(), {});
}

bool HttpControl::Post(const QByteArray& body, const QStringList& headerLines) {
    return start(QByteArrayLiteral("POST"), body, headerLines);
}

// Returns false only when a request is already under way, meaning the state is anything but Idle.
// An address that is not absolute http or https with a host still returns true. Its failure comes
// through finishLater as Error and then Idle, the same order a network failure gives.
bool HttpControl::start(const QByteArray& verb, const QByteArray& body, const QStringList& headerLines) {
    if (m_state != Idle)
        return false;
    // The generation is bumped first, so queued lambdas from the previous request no longer match.
    ++m_generation;
    m_reply.clear();
    m_statusCode = 0;
    m_transferError = 0;
    m_state = Requesting;

    const QUrl url(m_url.trimmed(), QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        finishLater(QNetworkReply::ProtocolUnknownError,
                    QStringLiteral("Only http and https addresses can be requested: ") + m_url);
        return true;
    }

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    if (!m_userAgent.isEmpty())
        request.setRawHeader("User-Agent", m_userAgent.toUtf8());
    bool hasContentType = false;
    // Each entry may hold several "Name: value" lines separated by CRLF. A line with nothing
    // before its colon is skipped. A later header with the same name replaces the earlier one.
    for (const QString& block : headerLines) {
        for (const QString& rawLine : block.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            const QString line = rawLine.trimmed();
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLatin1();
            // Qt sets the one Content-Length from the body.
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                continue;
            if (name.compare("Content-Type", Qt::CaseInsensitive) == 0)
                hasContentType = true;
            request.setRawHeader(name, line.mid(colon + 1).trimmed().toUtf8());
        }
    }
    // A POST with no Content-Type from the caller is sent as a form-encoded body.
    if (verb == "POST" && !hasContentType)
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/x-www-form-urlencoded"));
    if (scheme == QLatin1String("https")) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (!trustedCaCertificates().isEmpty())
            tls.addCaCertificates(trustedCaCertificates());
        request.setSslConfiguration(tls);
    }
    // The proxy is set again on each start, so a change to the proxy settings takes effect on the
    // next request.
    m_manager->setProxy(proxyFor(m_proxy, m_proxyUser, m_proxyPassword));

    QNetworkReply* reply = verb == "GET" ? m_manager->get(request) : m_manager->post(request, body);
    m_running = reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, &HttpControl::onMetaData);
    connect(reply, &QNetworkReply::readyRead, this, &HttpControl::onReadyRead);
    connect(reply, &QNetworkReply::finished, this, &HttpControl::onFinished);
    // Progress with zero bytes is ignored. Any received bytes move the state to Receiving.
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        if (received <= 0)
            return;
        setState(Receiving);
        emit Progress(m_index, received, total);
    });
    // Upload progress counts only before the response starts; once headers or body arrive, late
    // upload reports are dropped.
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
        if (sent <= 0 || (m_state != Requesting && m_state != Sending))
            return;
        setState(Sending);
        emit Progress(m_index, sent, total);
    });

    // The change to Requesting is told through the event loop, and only if still current.
    const quint64 generation = m_generation;
    // The signal is queued so that the caller of Get or Post returns before any signal arrives. It
    // is skipped if the request has already moved on.
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (generation == m_generation && m_state == Requesting)
                emit StateChanged(m_index);
        },
        Qt::QueuedConnection);
    return true;
}

// Does nothing when Idle or already Closing. Otherwise it detaches the reply at once, keeping any
// bytes already buffered, and returns to Idle with one StateChanged on a later pass of the event
// loop. The generation and Closing checks keep that callback from acting on a later request.
void HttpControl::Abort() {
    if (m_state == Idle || m_state == Closing)
        return;
    m_state = Closing;
    detachReply();
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (generation != m_generation || m_state != Closing)
                return;
            m_state = Idle;
            emit StateChanged(m_index);
        },
        Qt::QueuedConnection);
}

void HttpControl::AddTrustedCaCertificates(const QList<QSslCertificate>& certificates) {
    trustedCaCertificates().append(certificates);
}

void HttpControl::ClearTrustedCaCertificates() {
    trustedCaCertificates().clear();
}

// StateChanged is emitted only for a real change.
void HttpControl::setState(int state) {
    if (state == m_state)
        return;
    m_state = state;
    emit StateChanged(m_index);
}

// The error is reported first and Idle follows. Both steps are checked again because slots
// connected to Error run before this lambda continues.
void HttpControl::finishLater(int errorNumber, const QString& description) {
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, generation, errorNumber, description] {
            if (generation != m_generation || m_state == Idle)
                return;
            m_transferError = errorNumber;
            emit Error(m_index, errorNumber, description);
            if (generation != m_generation || m_state == Idle)
                return;
            m_state = Idle;
            emit StateChanged(m_index);
        },
        Qt::QueuedConnection);
}

// For example, a Content-Length of 100 MB reserves only 8 MiB. The rest grows as data arrives, and
// a missing or smaller length reserves nothing.
void HttpControl::onMetaData() {
    if (!m_running)
        return;
    const QVariant status = m_running->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        m_statusCode = status.toInt();
    // The body grows in place; the announced length is only a hint, and a bounded one.
    constexpr qint64 kMaxReserve = 8 * 1024 * 1024;
    bool known = false;
    const qint64 length = m_running->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && length > m_reply.capacity())
        m_reply.reserve(static_cast<qsizetype>(std::min(length, kMaxReserve)));
    // HeadersReceived is entered only from the earlier states, so a late metaDataChanged never
    // moves the state backwards.
    if (m_state == Requesting || m_state == Sending)
        setState(HeadersReceived);
}

void HttpControl::onReadyRead() {
    if (!m_running || !appendAvailable(*m_running))
        return;
    if (m_state == Requesting || m_state == Sending || m_state == HeadersReceived)
        setState(BodyStarted);
}

void HttpControl::onFinished() {
    QNetworkReply* reply = m_running;
    if (!reply)
        return;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        m_statusCode = status.toInt();
    const QNetworkReply::NetworkError error = reply->error();
    const QString description = reply->errorString();
    detachReply();
    // An HTTP status is a reply, not a transfer error; a connection or proxy failure is one even
    // after a status line arrived (a body cut short).
    const bool transferError = error < QNetworkReply::ContentAccessDenied || m_statusCode == 0;
    if (error != QNetworkReply::NoError && error != QNetworkReply::OperationCanceledError && transferError) {
        const quint64 generation = m_generation;
        m_transferError = static_cast<int>(error);
        emit Error(m_index, static_cast<long>(error), description);
        // If the generation changed while Error was handled, the change to Idle is left out.
        if (generation != m_generation)
            return;
    }
    setState(Idle);
}

// Grows m_reply by the bytes available, reads straight into the new space, then shrinks to what
// was actually read; a read of -1 counts as 0. Returns whether anything was added.
bool HttpControl::appendAvailable(QNetworkReply& reply) {
    // Read straight into the body: no buffer of its own per chunk.
    const qint64 available = reply.bytesAvailable();
    if (available <= 0)
        return false;
    const qsizetype before = m_reply.size();
    m_reply.resize(before + static_cast<qsizetype>(available));
    const qint64 read = reply.read(m_reply.data() + before, available);
    m_reply.resize(before + static_cast<qsizetype>(std::max<qint64>(read, 0)));
    return read > 0;
}

// m_running is cleared first, so onMetaData, onReadyRead and onFinished find no reply if reached
// again. Leftover bytes are drained so a body that completed just before the finish or abort is
// kept. deleteLater is used because this can run inside the reply's own finished signal.
void HttpControl::detachReply() {
    QNetworkReply* reply = m_running;
    m_running = nullptr;
    if (!reply)
        return;
    disconnect(reply, nullptr, this, nullptr);
    appendAvailable(*reply);
    if (reply->isRunning())
        reply->abort();
    reply->deleteLater();
}
