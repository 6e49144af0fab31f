/*
 * Drives one HttpControl through one request at a time for a single owner. Connect1, or the
 * re-send timer, calls send, which reads the connection settings, arms the time-out and issues a
 * GET or POST. When the control returns to Idle, onHttpState settles the request in order: an
 * unload or disconnect first, then a time-out, then an empty reply that is re-sent after
 * kResendDelayMs, and otherwise the owner's ProcessData. Disconnect and Unload set m_status before
 * aborting, so the Idle event that follows goes to the owner's Disconnect or back to Unload, not
 * to ProcessData.
 */
#include "lookup/frmHTTP.h"

#include "core/modCommon.h"
#include "platform/net/HttpControl.h"
#include "platform/vb/VbError.h"
#include "platform/vb/VbText.h"

namespace {
constexpr int kResendDelayMs = 100;
// With 3, one request from the owner goes out at most four times before an empty reply reaches
// ProcessData.
constexpr int kMaxResends = 3;
} // namespace

frmHTTP::frmHTTP(QObject* parent) : QObject(parent), m_Http1(new HttpControl(0, this)) {
    m_Http1->SetUserAgent(QString::fromLatin1(UserAgent));
    connect(m_Http1, &HttpControl::StateChanged, this, &frmHTTP::onHttpState);
    m_tmrHttpTimeout.setSingleShot(true);
    connect(&m_tmrHttpTimeout, &QTimer::timeout, this, &frmHTTP::onTimeOut);
    m_TimerConnect1.setSingleShot(true);
    m_TimerConnect1.setTimerType(Qt::PreciseTimer); // a coarse timer fires up to 5% early
    m_TimerConnect1.setInterval(kResendDelayMs);
    // The re-send repeats m_URL, which send stored, with the current method and post data.
    connect(&m_TimerConnect1, &QTimer::timeout, this, [this] { send(m_URL); });
}

frmHTTP::~frmHTTP() = default;

void frmHTTP::Connect1(const QString& URL) {
    // A busy connection drops the URL; it is not queued.
    if (m_Http1->State() != HttpControl::Idle)
        return;
    // A request from the owner replaces a pending re-send.
    if (m_TimerConnect1.isActive()) {
        m_TimerConnect1.stop();
        // The new request starts with all its re-sends again.
        m_resendCount = 0;
    }
    send(URL);
}

void frmHTTP::send(const QString& URL) {
    if (m_Http1->State() != HttpControl::Idle)
        return;
    try {
        // Puts the status back to active, so an earlier Disconnect no longer takes the end of this
        // request away from ProcessData.
        ResetSocket1();
        m_reply.clear();
        m_timedOut = false;
        getSocketSetting();
        // A result of 0 or less arms no time-out, and TimeOutInterval then reports 0.
        const int timeOut = transport::TimeOutMilliseconds(m_settings.TimeOut);
        m_timeOutMs = timeOut > 0 ? timeOut : 0;
        m_URL = URL;
        m_Http1->SetURL(URL);
        transport::ApplyProxy(*m_Http1, m_settings.AccessType, m_settings.Proxy, m_settings.Port,
                              m_settings.UserName, m_settings.Password);
        if (m_timeOutMs > 0)
            m_tmrHttpTimeout.start(m_timeOutMs);
        if (!transport::IsPost(m_SubmitMethod))
            m_Http1->Get();
        else
            m_Http1->Post(m_PostData);
    } catch (const std::exception& e) {
        // A failure while starting ends the request at once: the owner gets the control's status
        // with an empty text, and no re-send follows.
        modCommon::WriteLog(QStringLiteral("frmHTTP_Connect1_Error: ") + transport::NumberAndDescription(e) +
                            QStringLiteral("\r\nURL: ") + URL);
        m_tmrHttpTimeout.stop();
        if (m_Object)
            m_Object->ProcessData(m_Http1->StatusCode(), QString());
        transport::ResetMousePointer();
    }
}

void frmHTTP::onHttpState(int) {
    if (m_Http1->State() != HttpControl::Idle)
        return;
    m_tmrHttpTimeout.stop();
    transport::ResetMousePointer();
    // While unloading or disconnected, the end of the request is not a reply: ProcessData is not
    // called for it.
    switch (m_status) {
    case StatusUnloading:
        Unload();
        return;
    case StatusDisconnected:
        if (m_Object)
            m_Object->Disconnect();
        return;
    default:
        break;
    }
    if (m_timedOut) {
        // A time-out is a failure: what arrived before it is not a reply.
        m_timedOut = false;
        m_resendCount = 0;
        m_reply.clear();
        if (m_Object)
            m_Object->ProcessData(CodeTimeOut, QString());
        return;
    }
    m_reply = m_Http1->ReplyText();
    // A reply over the size limit comes no smaller the next time.
    if (m_reply.isEmpty() && m_resendCount < kMaxResends &&
        m_Http1->TransferError() != HttpControl::ReplyTooLargeError) {
        // The count is checked before it grows: empty replies at counts 0, 1 and 2 are sent again,
        // and the fourth one, at count 3, reaches ProcessData.
        ++m_resendCount;
        m_TimerConnect1.start();
        return;
    }
    m_resendCount = 0;
    if (m_Object)
        m_Object->ProcessData(m_Http1->StatusCode(), m_reply);
}

void frmHTTP::onTimeOut() {
    m_tmrHttpTimeout.stop();
    if (m_Http1->State() != HttpControl::Idle) {
        // Set before Abort, so onHttpState reports CodeTimeOut instead of the text cut short.
        m_timedOut = true;
        m_Http1->Abort();
    }
}

void frmHTTP::Disconnect() {
    try {
        // Set before the abort, so the Idle event that follows goes to the owner's Disconnect.
        m_status = StatusDisconnected;
        if (m_TimerConnect1.isActive()) {
            // The pending re-send is cancelled like a running request: the owner hears of it.
            m_TimerConnect1.stop();
            m_resendCount = 0;
            // Posted, not called here, so the owner never hears of it inside its own call. A
            // Connect1 made in the meantime sets the status back to active, and the check then
            // holds the notice back.
            QTimer::singleShot(0, this, [this] {
                if (m_status == StatusDisconnected && m_Http1->State() == HttpControl::Idle && m_Object)
                    m_Object->Disconnect();
            });
        }
        if (m_Http1->State() != HttpControl::Idle)
            m_Http1->Abort();
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmHTTP_Disconnect_error: ") +
                            transport::NumberAndDescription(e));
    }
}

void frmHTTP::getSocketSetting() {
    try {
        m_settings.AccessType = 1;
        // An exception here is only logged, and send goes on with whatever m_settings holds.
        m_settings.Read(false, TransportConnectionSettings::TimeOutWidth::Integer);
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmHTTP_GetsocketSetting error :  ") + vb::describe(e));
    }
}

void frmHTTP::ResetSocket1() {
    m_status = StatusActive;
}

bool frmHTTP::Unload() {
    // The abort leads to onHttpState, which sees StatusUnloading and calls Unload again once the
    // control is idle.
    if (m_Http1->Busy()) {
        m_Http1->Abort();
        m_status = StatusUnloading;
        return false;
    }
    m_tmrHttpTimeout.stop();
    m_TimerConnect1.stop();
    // With the timers stopped and the owner cleared, no further call reaches the owner.
    m_Object = nullptr;
    emit Unloaded();
    return true;
}

QString frmHTTP::GetFileFromURL(const QString& URL) {
    QString rest = URL;
    const int scheme = vb::InStr(rest, QStringLiteral("//"));
    if (scheme > 0)
        rest = vb::Mid(rest, scheme + 2);
    const int slash = vb::InStr(rest, QStringLiteral("/"));
    return slash > 0 ? vb::Mid(rest, slash + 1) : QString();
}

QString frmHTTP::GetHostFromURL(const QString& URL) {
    QString rest = URL;
    const int scheme = vb::InStr(rest, QStringLiteral("//"));
    if (scheme > 0)
        rest = vb::Mid(rest, scheme + 2);
    const int slash = vb::InStr(rest, QStringLiteral("/"));
    return slash > 0 ? vb::Left(rest, slash - 1) : rest;
}

bool frmHTTP::IsDotAddress(const QString& host) {
    const QStringList parts = vb::Trim(host).split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part.startsWith(QLatin1Char('0'))))
            return false;
        for (const QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        if (part.toInt() > 255)
            return false;
    }
    return true;
}
