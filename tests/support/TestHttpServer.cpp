#include "support/TestHttpServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

namespace {

// ok becomes true only when every openssl step succeeded and the key parsed; listenTls refuses to
// listen without it.
struct TlsMaterial {
    bool ok = false;
    QString caPath;
    QList<QSslCertificate> ca;
    QSslCertificate certificate;
    QSslKey key;
};

// Runs one openssl command in the given folder, bounded to 30 s; a timeout, crash or nonzero exit
// logs the arguments with the merged output and returns false.
bool runOpenssl(const QString& folder, const QStringList& arguments) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning("openssl %s failed: %s", qPrintable(arguments.join(QLatin1Char(' '))),
                 process.readAll().constData());
        return false;
    }
    return true;
}

// A CA and a server certificate for 127.0.0.1 and localhost, made once per test process.
const TlsMaterial& tlsMaterial() {
    // The folder lives in a static so that the files last as long as the process. Only the first
    // call tries, and a failure leaves ok false for every later call.
    static std::unique_ptr<QTemporaryDir> folder;
    static TlsMaterial material;
    static bool made = false;
    if (made)
        return material;
    made = true;
    folder = std::make_unique<QTemporaryDir>();
    if (!folder->isValid())
        return material;
    const QString dir = folder->path();
    // Key options shared by both req calls: a fresh unencrypted EC P-256 key each time.
    const QStringList ec = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    QFile extensions(dir + QStringLiteral("/server.ext"));
    if (!extensions.open(QIODevice::WriteOnly))
        return material;
    extensions.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                     "basicConstraints=CA:FALSE\n"
                     "keyUsage=critical,digitalSignature,keyEncipherment\n"
                     "extendedKeyUsage=serverAuth\n");
    extensions.close();
    // Step one is a self-signed CA that may sign certificates.
    if (!runOpenssl(
            dir,
            QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                            QStringLiteral("ca.crt"), QStringLiteral("-days"), QStringLiteral("30"),
                            QStringLiteral("-subj"), QStringLiteral("/CN=Test CA"), QStringLiteral("-addext"),
                            QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                            QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")}))
        return material;
    // Step two makes the server key and a signing request; the host names come from server.ext at
    // signing, not from this subject.
    if (!runOpenssl(dir, QStringList{QStringLiteral("req")} + ec +
                             QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"),
                                         QStringLiteral("-out"), QStringLiteral("server.csr"),
                                         QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")}))
        return material;
    // Step three has the CA sign the request with server.ext; -CAcreateserial writes the serial
    // file that signing needs.
    if (!runOpenssl(dir,
                    {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                     QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.crt"),
                     QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
                     QStringLiteral("-out"), QStringLiteral("server.crt"), QStringLiteral("-days"),
                     QStringLiteral("30"), QStringLiteral("-extfile"), QStringLiteral("server.ext")}))
        return material;
    material.caPath = dir + QStringLiteral("/ca.crt");
    // caPath is set before the checks below, so it can be non-empty while ok stays false.
    material.ca = QSslCertificate::fromPath(material.caPath);
    const QList<QSslCertificate> server = QSslCertificate::fromPath(dir + QStringLiteral("/server.crt"));
    QFile keyFile(dir + QStringLiteral("/server.key"));
    if (material.ca.isEmpty() || server.isEmpty() || !keyFile.open(QIODevice::ReadOnly))
        return material;
    material.certificate = server.first();
    // The key is read as EC PEM, matching the ec keys made above; a null key leaves ok false.
    material.key = QSslKey(keyFile.readAll(), QSsl::Ec);
    material.ok = !material.key.isNull();
    return material;
}

// Gives the status-line phrase when a Response sets none; any code not listed gets the generic
// word "Status".
QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 407:
        return "Proxy Authentication Required";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

} // namespace

// busy stops onReadable from parsing the next request on this connection, while inFlight marks the
// request as counted in m_inFlight. Both are set together, and clearing inFlight once keeps the
// count from dropping twice.
struct TestHttpServer::Connection {
    QByteArray buffer;
    bool busy = false;     // a request of this connection awaits its reply
    bool inFlight = false; // that request counts as in flight
    bool keepAlive = true;
    bool continued = false; // "100 Continue" sent for the request being read
};

// The first header of that name, case ignored; an empty array when absent.
QByteArray TestHttpServer::Request::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

// Counts repeats of a header, which header() alone cannot show.
int TestHttpServer::Request::headerCount(const QByteArray& name) const {
    int count = 0;
    for (const auto& entry : headers)
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            ++count;
    return count;
}

// Content-Type is added only when one is given.
TestHttpServer::Response TestHttpServer::Response::ok(const QByteArray& body, const QByteArray& contentType) {
    Response response;
    response.body = body;
    if (!contentType.isEmpty())
        response.headers.append({QByteArrayLiteral("Content-Type"), contentType});
    return response;
}

TestHttpServer::Response TestHttpServer::Response::withStatus(int status, const QByteArray& body) {
    Response response;
    response.status = status;
    response.body = body;
    return response;
}

// Built on ok(), so it carries no Content-Type; handleRequest sends it from a timer after delayMs.
TestHttpServer::Response TestHttpServer::Response::delayed(int delayMs, const QByteArray& body) {
    Response response = ok(body);
    response.delayMs = delayMs;
    return response;
}

// A stalled response is never written, and its request stays in flight.
TestHttpServer::Response TestHttpServer::Response::stalled() {
    Response response;
    response.stall = true;
    return response;
}

TestHttpServer::TestHttpServer(QObject* parent) : QTcpServer(parent) {
    // Unrouted paths get 404 Not Found; m_clock starts here, so receivedAtMs counts from
    // construction.
    m_fallback = Response::withStatus(404, QByteArrayLiteral("Not Found"));
    m_clock.start();
}

TestHttpServer::~TestHttpServer() {
    close();
    // m_open is copied and emptied first, and each socket's signals are cut, so abort() cannot
    // reach connectionGone for a record that is about to be deleted here.
    const auto open = m_open;
    m_open.clear();
    for (auto it = open.begin(); it != open.end(); ++it) {
        disconnect(it.key(), nullptr, this, nullptr);
        it.key()->abort();
        delete it.key();
        delete it.value();
    }
}

bool TestHttpServer::listen() {
    // Port 0 lets the system choose a free port, which serverPort() then reports.
    return QTcpServer::listen(QHostAddress::LocalHost, 0);
}

bool TestHttpServer::listenTls() {
    // Fails when Qt has no TLS support or the certificate material is missing; m_tls then makes
    // incomingConnection wrap sockets in QSslSocket.
    if (!QSslSocket::supportsSsl() || !tlsMaterial().ok)
        return false;
    m_tls = true;
    return listen();
}

QString TestHttpServer::baseUrl() const {
    return (m_tls ? QStringLiteral("https://") : QStringLiteral("http://")) + hostAndPort();
}

QString TestHttpServer::hostAndPort() const {
    return QStringLiteral("127.0.0.1:%1").arg(serverPort());
}

void TestHttpServer::route(const QByteArray& path, const Response& response) {
    route(QByteArray(), path, response);
}

void TestHttpServer::route(const QByteArray& method, const QByteArray& path, const Response& response) {
    route(method, path, [response](const Request&) { return response; });
}

void TestHttpServer::route(const QByteArray& path, Handler handler) {
    route(QByteArray(), path, std::move(handler));
}

void TestHttpServer::route(const QByteArray& method, const QByteArray& path, Handler handler) {
    // A route with the same path and method, case ignored, is replaced in place so a test can
    // re-route; otherwise it is appended. An empty method means any method.
    for (Route& existing : m_routes) {
        if (existing.path == path && existing.method.compare(method, Qt::CaseInsensitive) == 0) {
            existing.handler = std::move(handler);
            return;
        }
    }
    m_routes.append({method, path, std::move(handler)});
}

void TestHttpServer::routeSequence(const QByteArray& path, const QList<Response>& responses) {
    // The counter is shared by every copy of the handler: with responses A and B, the first
    // request gets A, the second B, and every later one B again. An empty list answers a default
    // Response.
    auto next = std::make_shared<int>(0);
    route(path, [responses, next](const Request&) {
        if (responses.isEmpty())
            return Response();
        const int index = qMin(*next, static_cast<int>(responses.size()) - 1);
        ++*next;
        return responses.at(index);
    });
}

void TestHttpServer::requireProxyAuth(const QString& user, const QString& password) {
    m_proxyAuth = true;
    m_proxyUser = user;
    m_proxyPassword = password;
}

QList<QSslCertificate> TestHttpServer::caCertificate() {
    return tlsMaterial().ca;
}

QString TestHttpServer::caCertificatePath() {
    return tlsMaterial().caPath;
}

QList<TestHttpServer::Request> TestHttpServer::requestsTo(const QByteArray& path) const {
    QList<Request> matching;
    for (const Request& request : m_log)
        if (request.path == path)
            matching.append(request);
    return matching;
}

void TestHttpServer::clearLog() {
    m_log.clear();
    // m_maxInFlight restarts from what is still in flight rather than from zero, so the next peak
    // counts only later requests.
    m_maxInFlight = m_inFlight;
}

bool TestHttpServer::waitForRequests(int count, int timeoutMs) {
    return waitUntil([this, count] { return m_log.size() >= count; }, timeoutMs);
}

// Checks done before starting, then every 2 ms inside a local event loop so that sockets and
// timers keep running; the result is done() at the end, so a condition met just at the timeout
// still counts.
bool TestHttpServer::waitUntil(const std::function<bool()>& done, int timeoutMs) {
    if (done())
        return true;
    QElapsedTimer elapsed;
    elapsed.start();
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || elapsed.elapsed() >= timeoutMs)
            loop.quit();
    });
    poll.start();
    loop.exec();
    return done();
}

void TestHttpServer::spin(int ms) {
    // Runs the event loop for ms milliseconds, letting queued work such as delayed replies happen.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void TestHttpServer::incomingConnection(qintptr socketDescriptor) {
    QTcpSocket* socket = nullptr;
    // The server owns each socket as its parent. TLS sockets begin the handshake at once with the
    // shared certificate, and with VerifyNone the client is never asked for a certificate.
    if (m_tls) {
        auto* tls = new QSslSocket(this);
        if (!tls->setSocketDescriptor(socketDescriptor)) {
            delete tls;
            return;
        }
        const TlsMaterial& material = tlsMaterial();
        tls->setLocalCertificate(material.certificate);
        tls->setPrivateKey(material.key);
        tls->setPeerVerifyMode(QSslSocket::VerifyNone);
        tls->startServerEncryption();
        socket = tls;
    } else {
        socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(socketDescriptor)) {
            delete socket;
            return;
        }
    }
    // m_connections counts every accepted connection and is never lowered.
    ++m_connections;
    m_open.insert(socket, new Connection);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { connectionGone(socket); });
    // An error on a socket that is still connected leaves the connection open. connectionGone may
    // then run again from disconnected, which it handles since take finds nothing the second time.
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError) {
        if (socket->state() != QAbstractSocket::ConnectedState)
            connectionGone(socket);
    });
}

void TestHttpServer::onReadable(QTcpSocket* socket) {
    // No record means connectionGone already ran, so a late readyRead is ignored.
    Connection* connection = m_open.value(socket);
    if (!connection)
        return;
    connection->buffer.append(socket->readAll());
    // One request at a time per connection; the next is read once this one is answered.
    while (!connection->busy) {
        const qsizetype headerEnd = connection->buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        // Lines are split on LF and trimmed later, which also removes each CR.
        const QList<QByteArray> lines = connection->buffer.left(headerEnd).split('\n');
        Request request;
        // "GET /a?b=1 HTTP/1.1" gives method GET, target /a?b=1 and version HTTP/1.1; missing
        // pieces read as empty.
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        request.version = requestLine.value(2);
        qint64 contentLength = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            // Lines without a name before the colon are skipped.
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            // The last Content-Length wins, and a value that is not a number reads as 0, meaning
            // no body.
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                contentLength = value.toLongLong();
        }
        const qsizetype bodyStart = headerEnd + 4;
        if (connection->buffer.size() - bodyStart < contentLength) {
            // curl holds a larger body back until it is invited.
            if (!connection->continued &&
                request.header("Expect").compare("100-continue", Qt::CaseInsensitive) == 0) {
                // continued makes "100 Continue" go out once per request; it is cleared when the
                // body is complete.
                connection->continued = true;
                socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            }
            return;
        }
        connection->continued = false;
        request.body = connection->buffer.mid(bodyStart, contentLength);
        // Only this request's bytes leave the buffer; a pipelined request behind it waits for the
        // next round of the loop.
        connection->buffer.remove(0, bodyStart + contentLength);

        QByteArray target = request.target;
        if (target.startsWith("http://") || target.startsWith("https://")) {
            request.proxied = true;
            const qsizetype pathStart = target.indexOf('/', target.indexOf("//") + 2);
            target = pathStart < 0 ? QByteArrayLiteral("/") : target.mid(pathStart);
        }
        const qsizetype question = target.indexOf('?');
        request.path = question < 0 ? target : target.left(question);
        request.query = question < 0 ? QByteArray() : target.mid(question + 1);
        request.receivedAtMs = m_clock.elapsed();
        // "Connection: close" or an HTTP/1.0 request ends the connection after the reply.
        connection->keepAlive = request.header("Connection").compare("close", Qt::CaseInsensitive) != 0 &&
                                request.version != "HTTP/1.0";
        // busy is set before the reply: a reply written at once clears it so the loop can go on
        // with pipelined requests, while a delayed or stalled one leaves it set and the loop
        // stops.
        connection->busy = true;
        connection->inFlight = true;
        ++m_inFlight;
        m_maxInFlight = qMax(m_maxInFlight, m_inFlight);
        m_log.append(request);
        handleRequest(socket, request);
        // Handling may have ended the connection and deleted its record, so the pointer is fetched
        // again.
        connection = m_open.value(socket);
        if (!connection)
            return;
    }
}

TestHttpServer::Response TestHttpServer::respond(const Request& request) {
    // Once required, proxy authentication is checked before any route, for every request, against
    // "Basic " plus base64 of "user:password".
    if (m_proxyAuth) {
        const QByteArray expected =
            "Basic " + (m_proxyUser.toUtf8() + ':' + m_proxyPassword.toUtf8()).toBase64();
        if (request.header("Proxy-Authorization") != expected) {
            Response refused = Response::withStatus(407, QByteArrayLiteral("Proxy Authentication Required"));
            refused.header("Proxy-Authenticate", "Basic realm=\"test proxy\"");
            return refused;
        }
    }
    // A route naming the request's method wins over the any-method route for the same path,
    // whatever their order in m_routes.
    const Route* anyMethod = nullptr;
    for (const Route& candidate : m_routes) {
        if (candidate.path != request.path)
            continue;
        if (candidate.method.isEmpty())
            anyMethod = &candidate;
        else if (candidate.method.compare(request.method, Qt::CaseInsensitive) == 0)
            return candidate.handler(request);
    }
    if (anyMethod)
        return anyMethod->handler(request);
    return m_fallback;
}

void TestHttpServer::handleRequest(QTcpSocket* socket, const Request& request) {
    const Response response = respond(request);
    if (response.stall)
        return; // stays in flight until the client gives up
    if (response.delayMs > 0) {
        // The timer checks that the socket still exists and is still open; otherwise nothing is
        // sent, and the request stays counted until the connection goes.
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(response.delayMs, this, [this, guard, request, response] {
            if (guard && m_open.contains(guard))
                writeResponse(guard, request, response);
        });
        return;
    }
    writeResponse(socket, request, response);
}

void TestHttpServer::writeResponse(QTcpSocket* socket, const Request& request, const Response& response) {
    Connection* connection = m_open.value(socket);
    if (!connection)
        return;
    // Closes without any reply; the in-flight count drops only when disconnected reaches
    // connectionGone.
    if (response.dropConnection) {
        socket->disconnectFromHost();
        return;
    }
    // A HEAD reply still announces the full body length but sends no body.
    const bool headOnly = request.method == "HEAD";
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                     (response.reason.isEmpty() ? reasonPhrase(response.status) : response.reason) + "\r\n";
    for (const auto& [name, value] : response.headers)
        out += name + ": " + value + "\r\n";
    // Content-Length always gives the full body size, even when the body is then cut or stalled.
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += connection->keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += "\r\n";
    // For a 10-byte body with stallAfterBytes 4, the headers announce 10, only 4 bytes are sent,
    // and the request stays in flight.
    if (response.stallAfterBytes >= 0) {
        out += response.body.left(response.stallAfterBytes);
        socket->write(out);
        return; // stays in flight until the client gives up
    }
    // The client sees the connection close partway through the announced body.
    if (response.cutAfterBytes >= 0) {
        out += response.body.left(response.cutAfterBytes);
        socket->write(out);
        socket->disconnectFromHost();
        return;
    }
    if (!headOnly)
        out += response.body;
    socket->write(out);
    // The request is marked done before any disconnect, so the in-flight count drops exactly once.
    requestDone(socket);
    if (!connection->keepAlive) {
        socket->disconnectFromHost();
        return;
    }
    // Requests that arrived meanwhile are read from the event loop, never recursively.
    QPointer<QTcpSocket> guard(socket);
    // Both the QPointer and m_open are checked, since the socket may be closed or deleted before
    // the timer fires.
    QTimer::singleShot(0, this, [this, guard] {
        if (guard && m_open.contains(guard))
            onReadable(guard);
    });
}

void TestHttpServer::requestDone(QTcpSocket* socket) {
    // The inFlight flag keeps requestDone and connectionGone from both lowering m_inFlight for the
    // same request.
    Connection* connection = m_open.value(socket);
    if (!connection)
        return;
    if (connection->inFlight) {
        connection->inFlight = false;
        --m_inFlight;
    }
    connection->busy = false;
}

void TestHttpServer::connectionGone(QTcpSocket* socket) {
    // take removes the record, so a repeated call returns early; deleteLater is used because this
    // runs inside the socket's own signal.
    Connection* connection = m_open.take(socket);
    if (!connection)
        return;
    if (connection->inFlight)
        --m_inFlight;
    delete connection;
    socket->deleteLater();
}

TestStreamingServer::TestStreamingServer(qint64 total, bool packed, QObject* parent)
    : QTcpServer(parent), m_total(total) {
    // Answers each connection once, on its first readable data, and ignores later requests. When
    // packed, the body is total spaces compressed by qCompress at level 9 without its 4-byte
    // length prefix, leaving a zlib stream sent as deflate.
    if (packed)
        m_packed = qCompress(QByteArray(total, ' '), 9).mid(4);
    listen(QHostAddress::LocalHost, 0);
    connect(this, &QTcpServer::newConnection, this, [this] {
        QTcpSocket* socket = nextPendingConnection();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            socket->readAll();
            if (socket->property("answered").toBool())
                return;
            socket->setProperty("answered", true);
            QByteArray head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
            if (!m_packed.isEmpty()) {
                socket->write(head + "Content-Encoding: deflate\r\nContent-Length: " +
                              QByteArray::number(m_packed.size()) + "\r\n\r\n" + m_packed);
                return;
            }
            // With no Content-Length, the body ends when the server closes. Each time the write
            // buffer drains, another 256 KiB chunk goes out until m_sent reaches total, so 300 KiB
            // sends two chunks, 512 KiB in all. m_sent belongs to the server, so it adds up bytes
            // over all connections.
            socket->write(head + "\r\n");
            connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] {
                if (socket->bytesToWrite() > 0)
                    return;
                if (m_sent >= m_total) {
                    socket->disconnectFromHost();
                    return;
                }
                const QByteArray chunk(256 * 1024, 'x');
                m_sent += chunk.size();
                socket->write(chunk);
            });
            // Emitting bytesWritten by hand writes the first chunk.
            emit socket->bytesWritten(0);
        });
    });
}

QString TestStreamingServer::url() const {
    // The server never checks the path, so any request gets the same stream.
    return QStringLiteral("http://127.0.0.1:%1/news").arg(serverPort());
}
