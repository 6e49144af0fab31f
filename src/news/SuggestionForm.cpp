/*
 * Builds the suggestion form's URL-encoded body and posts it asynchronously with at most two
 * tries. Post stores the address and body and calls Send, and each try starts a 120-second
 * time-out. onState runs when the HTTP control's state changes; it either schedules one retry 5
 * seconds later or ends with Finished carrying the reply. Abort clears the busy flag first, so any
 * state change or timer that still arrives afterwards returns without a Finished.
 */
#include "news/SuggestionForm.h"

#include "core/clsPreference.h"
#include "core/modGlobals.h"
#include "lookup/TransportSupport.h"
#include "platform/net/HttpControl.h"

#include <QUrl>

namespace suggestion {

QString Caption(int subjectType) {
    switch (subjectType) {
    case 1:
        return QStringLiteral("Bug Report");
    case 2:
        return QStringLiteral("General Query");
    default:
        return QStringLiteral("Suggestion");
    }
}

QString Subject(int subjectType) {
    // Kinds outside 0 to 2 get no subject, so CreateSubmitString leaves the field out, while
    // Caption still names them "Suggestion".
    if (subjectType < 0 || subjectType > 2)
        return QString();
    return Caption(subjectType) + QStringLiteral(" - Veltrosa");
}

QByteArray CreateSubmitString(const Fields& f) {
    QByteArray body;
    auto add = [&body](const char* name, const QString& value) {
        if (!body.isEmpty())
            body += '&';
        body += name;
        body += '=';
        body += QUrl::toPercentEncoding(value);
    };
    add("DealerID", f.dealerID);
    // After the recipient comes at most one redirect: the fixed dealer ID wins over any dealer
    // URL, and with neither none is added.
    add("recipient", f.dealerEmail);
    // The maker's own installations are sent to its confirmation page; a dealer's to its home page.
    if (f.dealerID.trimmed().compare(QLatin1String("QXJ"), Qt::CaseInsensitive) == 0)
        add("redirect", f.vendorServer + QStringLiteral("/confirm.html?id=02"));
    else if (!f.dealerURL.trimmed().isEmpty())
        add("redirect", f.dealerURL.trimmed());
    add("name", f.name);
    add("email", f.email);
    // The same address fills both email fields.
    add("email2", f.email);
    add("phone", f.phone);
    add("clientID", f.clientID);
    add("url", f.url);
    add("products", f.product);
    add("version", f.version);
    if (!f.system.isEmpty())
        add("system", f.system);
    // The script receives "Yes" or "no" for the proxy flag.
    add("proxy", f.proxy ? QStringLiteral("Yes") : QStringLiteral("no"));
    const QString subject = Subject(f.subjectType);
    if (!subject.isEmpty())
        add("subject", subject);
    add("problem", f.problem);
    add("error_message", f.errorMessage);
    return body;
}

bool IsSubmitConfirmed(const QString& reply) {
    return reply.contains(QStringLiteral("Thank you for your inquiry"), Qt::CaseInsensitive);
}

FormPoster::FormPoster(QObject* parent) : QObject(parent), m_http(new HttpControl(1, this)) {
    m_timeOut.setSingleShot(true);
    m_timeOut.setInterval(120000);
    m_retry.setSingleShot(true);
    m_retry.setInterval(5000);
    connect(m_http, &HttpControl::StateChanged, this, &FormPoster::onState);
    connect(&m_timeOut, &QTimer::timeout, this, &FormPoster::onTimeOut);
    connect(&m_retry, &QTimer::timeout, this, &FormPoster::Send);
}

FormPoster::~FormPoster() {
    Abort();
}

void FormPoster::ApplyProxySettings() {
    if (!g_oPreference)
        return;
    transport::ApplyProxy(*m_http, g_oPreference->AccessType(), g_oPreference->Proxy(), g_oPreference->Port(),
                          g_oPreference->HTTPUserName(), g_oPreference->HTTPPassword());
}

void FormPoster::Post(const QString& url, const QByteArray& body) {
    Abort();
    m_url = url;
    m_body = body;
    m_try = 0;
    m_busy = true;
    Send();
}

void FormPoster::Abort() {
    m_busy = false;
    m_retry.stop();
    m_timeOut.stop();
    if (m_http->Busy())
        m_http->Abort();
}

void FormPoster::Send() {
    // A retry timer that fires after Abort finds the flag cleared and sends nothing.
    if (!m_busy)
        return;
    ++m_try;
    m_timedOut = false;
    m_http->SetURL(m_url);
    m_timeOut.start();
    // The refusal is handled through a queued call rather than a direct one, so Post returns
    // before onState runs and counts this as a failed try.
    if (!m_http->Post(m_body, {QStringLiteral("Content-Type: application/x-www-form-urlencoded")}))
        QTimer::singleShot(0, this, &FormPoster::onState); // refused at once: handled as a failed try
}

void FormPoster::onTimeOut() {
    if (!m_http->Busy())
        return;
    m_timedOut = true;
    m_http->Abort();
}

void FormPoster::onState() {
    // Still busy means the transfer is running and this is an intermediate state.
    if (!m_busy || m_http->Busy())
        return;
    m_timeOut.stop();
    // An error page is no answer of the script's: it counts as a failed try.
    const int status = m_http->StatusCode();
    const bool ok = !m_timedOut && m_http->TransferError() == 0 && status >= 200 && status < 300;
    const QString reply = ok ? m_http->ReplyText() : QString();
    // m_try is 1 after the first try, so a failed first try retries and a failed second one
    // finishes with "".
    if (reply.isEmpty() && m_try < 2) {
        m_retry.start(); // one more try after a pause
        return;
    }
    m_busy = false;
    emit Finished(reply);
}

} // namespace suggestion
