#pragma once

#include "lookup/TransportSupport.h"

#include <QObject>
#include <QString>
#include <QTimer>

class HttpControl;

// What the one-connection transport calls on its owner. Every owner provides both.
class frmHTTPOwner {
public:
    virtual ~frmHTTPOwner() = default;
    // Once per request: the HTTP status of the reply (frmHTTP::CodeTimeOut after a time-out,
    // 0 when no reply came) and the reply text.
    virtual void ProcessData(int StatusCode, const QString& Data) = 0;
    // A request cancelled by the transport's Disconnect has ended.
    virtual void Disconnect() = 0;
};

// Fetches one URL at a time over one connection and hands the result to its owner. An empty
// reply is sent again up to three times, 100 ms after each, before the owner sees it.
// Invisible: it never shows a window. Release it with Unload() and deleteLater, never inside a
// call to its owner.
class frmHTTP : public QObject {
    Q_OBJECT
public:
    static constexpr const char* UserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)";
    // Status handed to ProcessData when the request timed out.
    static constexpr int CodeTimeOut = 10500;

    explicit frmHTTP(QObject* parent = nullptr);
    ~frmHTTP() override;

    // The owner (not owned); set before Connect1.
    void setObject(frmHTTPOwner* owner) { m_Object = owner; }
    frmHTTPOwner* Object() const { return m_Object; }

    // Starts a request for URL; ignored while the connection is busy.
    void Connect1(const QString& URL);
    void Disconnect();

    const QString& URL() const { return m_URL; }
    void setURL(const QString& url) { m_URL = url; }
    const QString& SubmitMethod() const { return m_SubmitMethod; }
    void setSubmitMethod(const QString& method) { m_SubmitMethod = method; }
    const QString& PostData() const { return m_PostData; }
    void setPostData(const QString& data) { m_PostData = data; }
    const QString& ConnectType() const { return m_ConnectType; }
    void setConnectType(const QString& type) { m_ConnectType = type; }

    void getSocketSetting();
    void ResetSocket1();

    // Refused (false) while a request runs: it is aborted and the unload happens once it has
    // ended (then Unloaded is raised). True when unloaded now; the owner is released.
    bool Unload();

    static QString GetFileFromURL(const QString& URL);
    static QString GetHostFromURL(const QString& URL);
    static bool IsDotAddress(const QString& host);

    // For tests and owners that look: the connection and the time-out interval of the last
    // request (0: none).
    HttpControl* Http1() const { return m_Http1; }
    int TimeOutInterval() const { return m_timeOutMs; }

signals:
    void Unloaded();

private:
    enum Status : int { StatusActive = -1, StatusUnloading = 0, StatusDisconnected = 1 };

    void send(const QString& URL);
    void onHttpState(int index);
    void onTimeOut();

    frmHTTPOwner* m_Object = nullptr;
    QString m_URL, m_SubmitMethod, m_PostData, m_ConnectType;
    int m_status = StatusActive;
    QString m_reply;
    int m_resendCount = 0;
    bool m_timedOut = false;
    int m_timeOutMs = 0;
    TransportConnectionSettings m_settings;
    HttpControl* m_Http1 = nullptr;
    QTimer m_tmrHttpTimeout;
    QTimer m_TimerConnect1;
};
