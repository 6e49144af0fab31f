#pragma once

#include "keywords/KeywordGathering.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>

class frmHTTP2;

// One Get of the keyword builder's basic tab: the search page of the label's engine, then the
// result pages over parallel connections (each reply hands its slot the next URL), the META
// keywords of every page, and the keyword list built from them. Runs on the event loop through
// two transports: one connection for the search page, several for the result pages.
class MetaKeywordSearch : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Gathered,          // some page gave keywords: Rows() holds the new list
        NothingGathered,   // every page was fetched, none gave keywords
        SearchFailed,      // the search page failed, or it listed no result URL
        Forbidden,         // the search page says "403 Forbidden"
        Cancelled,         // Stop
        ConnectionFailed,  // the search-page transport judged the connection failed
        Error,             // an unexpected error while handling a page reply
        NoEngineDefinition // the engine data file does not define the label's engine: nothing sent
    };
    Q_ENUM(Outcome)

    explicit MetaKeywordSearch(QObject* parent = nullptr);
    ~MetaKeywordSearch() override;

    // Starts the search (`engineDataFile` holds the label's engine section; `connections` is the
    // most result pages fetched at once, 5 when 0 or less). Without a definition of the engine
    // Ended(NoEngineDefinition) follows before it returns.
    void Start(const QString& term, const QString& label, const QString& engineDataFile, int connections);
    // Cancels: Ended(Cancelled) follows once the search-page connection is idle.
    void Stop();
    bool Busy() const { return m_bBusy; }

    const KWBuilderRows& Rows() const { return m_rows; }
    const QStringList& URLs() const { return m_colURLs; }
    const QString& EngineName() const { return m_sEngineName; }

signals:
    // The search page arrived and lists result URLs; the pages are being fetched.
    void SearchPageReceived();
    void Progress(int value, int maximum);
    void Ended(MetaKeywordSearch::Outcome outcome);

private:
    void onSearchPageCompleted(int Index, int Code, const QString& Data);
    void onSearchPageCancelled();
    void onSearchPageConnectionFailed();
    void onPageCompleted(int Index, int Code, const QString& Data);
    void GetMetaTagKeywords();
    void finish(Outcome outcome);
    static void releaseTransport(QPointer<frmHTTP2>& transport);

    QPointer<frmHTTP2> m_frmHTTPGoogle;
    QPointer<frmHTTP2> m_frmMetatag;
    kwgather::EngineEntry m_entry;
    QString m_sEngineName;
    QStringList m_colURLs;
    QVector<QString> m_aMetaKeywords; // 1-based; element 0 unused
    int m_nNextURL = 0;
    int m_nDoneURLs = 0;
    int m_connections = 0;
    bool m_bBusy = false;
    bool m_bCancel = false;
    bool m_anyKeywords = false;
    KWBuilderRows m_rows;
};
