#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>
#include <functional>

class QTcpSocket;

// An HTTP/1.1 server on 127.0.0.1 (free port) for tests, run by the test's own event loop.
//
//   TestHttpServer server;
//   ASSERT_TRUE(server.listen());                       // or listenTls(), see below
//   server.route("/search", TestHttpServer::Response::ok("<html>..</html>"));
//   server.route("POST", "/soap", TestHttpServer::Response::ok(xml));
//   server.routeSequence("/flaky", {Response::ok(""), Response::ok("data")}); // last one repeats
//   server.route("/echo", [](const TestHttpServer::Request& r) { return Response::ok(r.body); });
//   ... start requests against server.url("/search?q=x") ...
//   ASSERT_TRUE(server.waitForRequests(3, 5000));       // spins the event loop, bounded in time
//   server.requests()[0].header("user-agent");          // the request log
//   server.maxInFlight();                               // most requests answered at once
//
// A route matches the path without the query, exactly; an unknown path gets 404 "Not Found".
// Response options: a status, extra headers, a delay before answering, no answer at all
// (`stall`), the headers and the first bytes of the body then nothing more (`stallAfterBytes`),
// or a closed connection without a reply (`dropConnection`). Connections are kept alive;
// request bodies need a Content-Length ("Expect: 100-continue" is answered, chunked bodies are not
// read).
//
// A request is "in flight" from the moment it has been read whole until its reply has been
// written or its connection closed; stalled requests stay in flight until the client gives up.
//
// Proxy: requireProxyAuth(user, password) makes the server act as an HTTP proxy that answers
// 407 (with `Proxy-Authenticate: Basic`) to every request without the matching
// Proxy-Authorization header, and otherwise serves its routes itself (absolute-form targets
// "http://host:port/path" are accepted; `Request::proxied` tells them apart). 407 answers are
// logged like any other request.
//
// TLS: listenTls() makes a CA and a server certificate for 127.0.0.1/localhost with the
// `openssl` command (once per process) and speaks HTTPS only. Clients refuse it until they trust
// caCertificate().
class TestHttpServer : public QTcpServer {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;                            // "GET", "POST", ...
        QByteArray target;                            // as sent: "/p?q=1" or "http://127.0.0.1:1234/p?q=1"
        QByteArray path;                              // "/p" (percent-encoding kept)
        QByteArray query;                             // "q=1" (without "?", encoding kept)
        QByteArray version;                           // "HTTP/1.1"
        QList<QPair<QByteArray, QByteArray>> headers; // in order, names as sent
        QByteArray body;
        bool proxied = false;    // absolute-form target
        qint64 receivedAtMs = 0; // since the server was made

        // First header of that name (any case), "" when absent.
        QByteArray header(const QByteArray& name) const;
        // How many headers of that name (any case) were sent.
        int headerCount(const QByteArray& name) const;
    };

    struct Response {
        int status = 200;
        QByteArray reason; // "" gives the standard phrase
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers; // besides Content-Length and Connection
        int delayMs = 0;
        bool stall = false;
        int stallAfterBytes = -1; // >= 0: headers and that many body bytes, then nothing
        int cutAfterBytes = -1;   // >= 0: headers and that many body bytes, then the server hangs up
        bool dropConnection = false;

        static Response ok(const QByteArray& body, const QByteArray& contentType = "text/html");
        static Response withStatus(int status, const QByteArray& body = {});
        static Response delayed(int delayMs, const QByteArray& body);
        static Response stalled();
        Response& header(const QByteArray& name, const QByteArray& value) {
            headers.append({name, value});
            return *this;
        }
    };

    using Handler = std::function<Response(const Request&)>;

    explicit TestHttpServer(QObject* parent = nullptr);
    ~TestHttpServer() override;

    bool listen();
    bool listenTls();
    bool isTls() const { return m_tls; }

    quint16 port() const { return serverPort(); }
    // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>", no trailing "/".
    QString baseUrl() const;
    QString url(const QString& pathAndQuery) const { return baseUrl() + pathAndQuery; }
    // "127.0.0.1:<port>", for proxy settings.
    QString hostAndPort() const;

    // Routes; a later route for the same method and path replaces the earlier one.
    // Method "" matches any method; a route with a method wins over one without.
    void route(const QByteArray& path, const Response& response);
    void route(const QByteArray& method, const QByteArray& path, const Response& response);
    void route(const QByteArray& path, Handler handler);
    void route(const QByteArray& method, const QByteArray& path, Handler handler);
    // The responses in turn, the last one repeating.
    void routeSequence(const QByteArray& path, const QList<Response>& responses);
    void setFallback(const Response& response) { m_fallback = response; }

    void requireProxyAuth(const QString& user, const QString& password);

    // The CA that signed the TLS certificate.
    static QList<QSslCertificate> caCertificate();
    static QString caCertificatePath();

    // The log of every request read whole, in arrival order.
    QList<Request> requests() const { return m_log; }
    int requestCount() const { return m_log.size(); }
    // Requests of that path (without query).
    QList<Request> requestsTo(const QByteArray& path) const;
    void clearLog();

    int inFlight() const { return m_inFlight; }
    int maxInFlight() const { return m_maxInFlight; }
    // Connections accepted so far.
    int connectionCount() const { return m_connections; }

    // Spins the event loop until the log holds `count` requests or `timeoutMs` passed.
    bool waitForRequests(int count, int timeoutMs = 5000);
    // Spins the event loop until `done()` holds or `timeoutMs` passed (a bounded wait for tests).
    static bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000);
    // Spins the event loop for `ms` milliseconds.
    static void spin(int ms);

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    struct Connection;
    struct Route {
        QByteArray method;
        QByteArray path;
        Handler handler;
    };

    void onReadable(QTcpSocket* socket);
    void handleRequest(QTcpSocket* socket, const Request& request);
    Response respond(const Request& request);
    void writeResponse(QTcpSocket* socket, const Request& request, const Response& response);
    void requestDone(QTcpSocket* socket);
    void connectionGone(QTcpSocket* socket);

    bool m_tls = false;
    QList<Route> m_routes;
    Response m_fallback;
    QString m_proxyUser, m_proxyPassword;
    bool m_proxyAuth = false;
    QList<Request> m_log;
    QHash<QTcpSocket*, Connection*> m_open;
    int m_inFlight = 0;
    int m_maxInFlight = 0;
    int m_connections = 0;
    QElapsedTimer m_clock;
};

// A server on 127.0.0.1 (free port) that answers each connection's first request with a body of
// `total` bytes: streamed without an announced length for as long as the client reads, then the
// connection is closed; or, when `packed`, deflated whole with its packed length. For replies
// larger than a client takes. Run by the event loop of the thread it was made on.
class TestStreamingServer : public QTcpServer {
public:
    TestStreamingServer(qint64 total, bool packed, QObject* parent = nullptr);
    QString url() const;
    // Body bytes handed to the sockets so far.
    qint64 sent() const { return m_sent; }

private:
    qint64 m_total, m_sent = 0;
    QByteArray m_packed;
};
