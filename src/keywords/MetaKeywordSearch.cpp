/*
 * Runs one keyword gathering. It reads the label's engine entry and fetches its search page over a
 * one-connection transport (m_frmHTTPGoogle). It then takes the result URLs from that page and
 * fetches them over a second transport (m_frmMetatag) with up to m_connections slots at once; each
 * finished page hands its slot the next URL. Each page's META keywords are stored in
 * m_aMetaKeywords, and once the count of finished pages reaches the URL count they become the
 * keyword list. Every way out goes through finish, and m_bBusy and m_bCancel make the handlers
 * drop replies that arrive after an end or a Stop.
 */
#include "keywords/MetaKeywordSearch.h"

#include "core/modCommon.h"
#include "lookup/frmHTTP2.h"
#include "platform/vb/VbDate.h"
#include "platform/vb/VbError.h"
#include "platform/vb/VbText.h"

namespace {

// Pages written to the log are cut to this many characters.
constexpr int kLogExcerpt = 300;

// The current date and time in general date form, for the start, cancel and failure lines of the
// log.
QString nowText() {
    return vb::GeneralDate(vb::Now());
}

} // namespace

MetaKeywordSearch::MetaKeywordSearch(QObject* parent) : QObject(parent) {}

// Both transports go, so no reply of a running request can reach this object while it is
// destroyed.
MetaKeywordSearch::~MetaKeywordSearch() {
    releaseTransport(m_frmHTTPGoogle);
    releaseTransport(m_frmMetatag);
}

// Disconnecting first means a reply already queued for the old transport never runs a handler of a
// later search. Resetting the QPointer makes the `if (m_frmMetatag)` and `if (m_frmHTTPGoogle)`
// checks see no transport.
void MetaKeywordSearch::releaseTransport(QPointer<frmHTTP2>& transport) {
    if (!transport)
        return;
    // Never deleted inside its own event: its running requests end with it.
    transport->disconnect();
    transport->deleteLater();
    transport = nullptr;
}

// All per-search state is reset before anything is sent, so URLs, counts, keywords and rows of an
// earlier run never mix into this one.
void MetaKeywordSearch::Start(const QString& term, const QString& label, const QString& engineDataFile,
                              int connections) {
    try {
        modCommon::WriteLog(QStringLiteral("frmkeywordBuilder_GoogleSearch starts at ") + nowText());
        m_bBusy = true;
        m_bCancel = false;
        m_anyKeywords = false;
        m_rows = KWBuilderRows();
        m_colURLs.clear();
        m_aMetaKeywords.clear();
        m_nNextURL = m_nDoneURLs = 0;
        m_connections = connections > 0 ? connections : 5;
        // Old transports are released before new ones exist, so a late reply of a previous search
        // cannot land in this search's handlers.
        releaseTransport(m_frmHTTPGoogle);
        releaseTransport(m_frmMetatag);

        m_sEngineName = kwgather::GetEngineName(label);
        m_entry = kwgather::ReadEngineEntry(engineDataFile, m_sEngineName);
        const kwgather::QueryRequest request = kwgather::GetQueryData(m_entry, term);
        // m_bBusy is already true here, and finish clears it, so the caller sees an idle search
        // again.
        if (request.URL.isEmpty()) {
            finish(Outcome::NoEngineDefinition);
            return;
        }

        m_frmHTTPGoogle = new frmHTTP2(this);
        connect(m_frmHTTPGoogle, &frmHTTP2::Completed, this, &MetaKeywordSearch::onSearchPageCompleted);
        connect(m_frmHTTPGoogle, &frmHTTP2::Cancelled, this, &MetaKeywordSearch::onSearchPageCancelled);
        connect(m_frmHTTPGoogle, &frmHTTP2::ConnectionFailed, this,
                &MetaKeywordSearch::onSearchPageConnectionFailed);
        // The single search page needs one slot; the same setConnections, Load, Connect order is
        // used for the result-page transport.
        m_frmHTTPGoogle->setConnections(1);
        m_frmHTTPGoogle->Load();
        m_frmHTTPGoogle->Connect(1, request.URL, request.Method, request.PostData);
    } catch (const std::exception& e) {
        // A failure while setting up still ends the search through finish, so the window leaves
        // its busy state.
        modCommon::WriteLog(QStringLiteral("frmKeywordBuilder_GoogleSearch_Error: ") + vb::describe(e));
        finish(Outcome::SearchFailed);
    }
}

void MetaKeywordSearch::Stop() {
    // m_bCancel is set before the disconnects, so any handler that runs during or after them drops
    // its reply.
    m_bCancel = true;
    // Pages still being fetched would only be counted: they end now.
    if (m_frmMetatag)
        m_frmMetatag->Disconnect();
    // With a search-page transport the end is left to its Cancelled signal
    // (onSearchPageCancelled). Without one no signal would come, so a busy search is finished here
    // directly.
    if (m_frmHTTPGoogle)
        m_frmHTTPGoogle->Disconnect();
    else if (m_bBusy)
        finish(Outcome::Cancelled);
}

// Busy is cleared before Ended is emitted, so a slot of Ended that asks Busy or starts a new
// search sees an idle object.
void MetaKeywordSearch::finish(Outcome outcome) {
    m_bBusy = false;
    emit Ended(outcome);
}

void MetaKeywordSearch::onSearchPageCompleted(int, int Code, const QString& Data) {
    if (m_bCancel || !m_bBusy)
        return; // Cancelled ends the search
    try {
        // Codes 200 to 399 are accepted, so 302 goes on while 404 or an empty page ends the search
        // as SearchFailed.
        if (Data.isEmpty() || Code < 200 || Code >= 400) {
            finish(Outcome::SearchFailed);
            return;
        }
        // A page containing this text counts as Forbidden even with an accepted code; only its
        // first kLogExcerpt (300) characters are logged.
        if (vb::InStr(Data, QStringLiteral("403 Forbidden"), true) > 0) {
            modCommon::WriteLog(QStringLiteral("frmkeywordBuilder_httpGoogle_Error: ") +
                                Data.left(kLogExcerpt));
            finish(Outcome::Forbidden);
            return;
        }
        m_colURLs = kwgather::GetResultURLs(m_entry, Data);
        // This signal comes before the empty check, so the window stores the term even when the
        // page lists no URL.
        emit SearchPageReceived();
        if (m_colURLs.isEmpty()) {
            // Nothing would ever end the search otherwise.
            finish(Outcome::SearchFailed);
            return;
        }
        GetMetaTagKeywords();
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmKeywordBuilder_m_frmHTTPGoogle_Completed_Error: ") +
                            vb::describe(e));
        finish(Outcome::SearchFailed);
    }
}

// Example: 12 URLs and 5 connections give 5 slots. URLs 1 to 5 go out on slots 1 to 5, m_nNextURL
// becomes 5, and m_aMetaKeywords gets 13 elements with element 0 unused. With 3 URLs only 3 slots
// open.
void MetaKeywordSearch::GetMetaTagKeywords() {
    try {
        releaseTransport(m_frmMetatag);
        m_frmMetatag = new frmHTTP2(this);
        connect(m_frmMetatag, &frmHTTP2::Completed, this, &MetaKeywordSearch::onPageCompleted);
        const int count = static_cast<int>(m_colURLs.size());
        const int slotCount = std::min(count, m_connections);
        m_aMetaKeywords = QVector<QString>(count + 1);
        emit Progress(0, count);
        m_frmMetatag->setConnections(slotCount);
        m_frmMetatag->Load();
        m_nDoneURLs = 0;
        m_nNextURL = slotCount;
        for (int i = 1; i <= slotCount; ++i)
            m_frmMetatag->Connect(i, m_colURLs[i - 1], QStringLiteral("Get"));
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmKeywordBuilder_GetMetaTagKeywords error: ") + vb::describe(e));
    }
}

// Keywords are stored by completion order (m_nDoneURLs), not by URL position. Index is the slot
// that answered and is reused for the next URL. With 12 URLs over 5 slots, completions 1 to 7 send
// URLs 6 to 12, completions 8 to 11 send nothing, and completion 12 builds the list.
void MetaKeywordSearch::onPageCompleted(int Index, int Code, const QString& Data) {
    try {
        if (!m_bBusy)
            return;
        ++m_nDoneURLs;
        const int count = static_cast<int>(m_colURLs.size());
        emit Progress(m_nDoneURLs, count);
        // Only a non-empty page with exactly code 200 gives keywords. A failed page leaves its
        // element empty but still counts toward the end.
        if (!Data.isEmpty() && Code == 200 && m_nDoneURLs < m_aMetaKeywords.size()) {
            m_aMetaKeywords[m_nDoneURLs] = kwgather::ReadMetaKeywords(Data);
            if (!m_aMetaKeywords[m_nDoneURLs].isEmpty())
                m_anyKeywords = true;
        }
        // After Stop, pages are still counted and stored, but no new URL is sent and no list is
        // built; the end comes from the search-page transport.
        if (m_bCancel)
            return;
        if (m_nDoneURLs < count) {
            ++m_nNextURL;
            if (m_nNextURL <= count)
                m_frmMetatag->Connect(Index, m_colURLs[m_nNextURL - 1], QStringLiteral("Get"));
            return;
        }
        if (m_anyKeywords) {
            // begin() + 1 skips the unused element 0.
            m_rows =
                kwgather::BuildKeywordList(QStringList(m_aMetaKeywords.begin() + 1, m_aMetaKeywords.end()));
            // The built list can still be empty, for instance when the pages' keywords yield no
            // row, so Outcome::NothingGathered is possible here too.
            finish(m_rows.isEmpty() ? Outcome::NothingGathered : Outcome::Gathered);
        } else {
            finish(Outcome::NothingGathered);
        }
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmKeywordBuilder_m_frmMetatag_Completed error: ") +
                            vb::describe(e));
        finish(Outcome::Error);
    }
}

void MetaKeywordSearch::onSearchPageCancelled() {
    modCommon::WriteLog(QStringLiteral("frmkeywordBuilder_frmHTTPGoogle_Cancelled at ") + nowText());
    // Only a busy search is finished, so a cancel or failure after an end does not emit Ended a
    // second time.
    if (m_bBusy)
        finish(Outcome::Cancelled);
}

void MetaKeywordSearch::onSearchPageConnectionFailed() {
    modCommon::WriteLog(QStringLiteral("frmkeywordBuilder_frmHTTPGoogle_ConnectionFailed at ") + nowText());
    if (m_bBusy)
        finish(Outcome::ConnectionFailed);
}
