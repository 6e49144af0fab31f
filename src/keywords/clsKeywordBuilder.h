#pragma once

#include "keywords/KeywordTool.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class frmHTTP2;

// One keyword-suggestion request: sends the request text on its own transport, reads the reply's
// keyword variations, adds the units the reply reports to the monthly counter, and tells the
// window what to show. One instance per search.
class clsKeywordBuilder : public QObject {
    Q_OBJECT
public:
    explicit clsKeywordBuilder(QObject* parent = nullptr);
    ~clsKeywordBuilder() override;

    // Only "Google" (the service kind) reads a reply.
    void setEngineName(const QString& name) { m_EngineName = name; }
    const QString& EngineName() const { return m_EngineName; }

    // Posts the request text to the URL; the reply comes through the signals.
    void Connect(const QString& postData, const QString& url);
    // Drops the transport and an unanswered request with it.
    void CloseHTTPForm();

signals:
    // The reply's rows (emitted for every reply that is read, also when it has none).
    void RowsReady(const QList<kwtool::Variation>& rows);
    // Every reply ends with this, failures included.
    void Finished();

private:
    void onCompleted(int Index, int Code, const QString& Data);
    void showFailure(const QString& data);

    QPointer<frmHTTP2> m_frmHTTP;
    QString m_EngineName;
};
