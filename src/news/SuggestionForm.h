#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

class HttpControl;

// The suggestion and bug-report form's request: the form-mail body and its post with one retry.
namespace suggestion {

// Caption of the form by kind (0 suggestion, 1 bug report, 2 general query; others "Suggestion").
QString Caption(int subjectType);
// The subject value ("Bug Report - Veltrosa"); "" for a kind without one.
QString Subject(int subjectType);

struct Fields {
    QString dealerID;
    QString dealerEmail;
    QString dealerURL;
    QString vendorServer; // scheme and host, no trailing "/"
    QString name;
    QString email;
    QString phone;
    QString clientID;
    QString url;
    QString product;
    QString version;
    QString system; // "" leaves the field out
    bool proxy = false;
    int subjectType = 0;
    QString problem;
    QString errorMessage;
};

// "name=value" pairs joined by "&", each value percent-encoded (UTF-8), in the form-mail script's
// order: DealerID, recipient, redirect, name, email, email2, phone, clientID, url, products,
// version, system, proxy, subject, problem, error_message.
QByteArray CreateSubmitString(const Fields& fields);

// The script's answer to a message it accepted.
bool IsSubmitConfirmed(const QString& reply);

// Posts a form once more after a failed or empty reply, then reports the reply text ("" when
// both tries failed) through Finished. Asynchronous: the window stays responsive meanwhile.
class FormPoster : public QObject {
    Q_OBJECT
public:
    explicit FormPoster(QObject* parent = nullptr);
    ~FormPoster() override;

    // Proxy from the settings, as the lookups use it.
    void ApplyProxySettings();
    void setTimeOutMs(int ms) { m_timeOut.setInterval(ms); }
    void setRetryDelayMs(int ms) { m_retry.setInterval(ms); }
    bool Busy() const { return m_busy; }

    void Post(const QString& url, const QByteArray& body);
    // Ends a running post without a Finished.
    void Abort();
    HttpControl* Http() const { return m_http; }

signals:
    void Finished(const QString& reply);

private:
    void Send();
    void onState();
    void onTimeOut();

    HttpControl* m_http;
    QTimer m_timeOut;
    QTimer m_retry;
    QString m_url;
    QByteArray m_body;
    int m_try = 0;
    bool m_busy = false;
    bool m_timedOut = false;
};

} // namespace suggestion
