/*
 * Runs one lookup over a queue of result items spread across parallel slots of a frmRanking
 * transport. Connect sizes the slots, gives slot k queue item k, and has each slot's connection
 * send its next queued item ahead. Each transport Completed signal arrives in onCompleted, which
 * either asks for the item's next page or ends the item through finishItem and startNext;
 * startNext hands the slot a promised item, a waiting item, or one taken from another slot. The
 * 1-based slot tables, m_lNextItem (the next queue index no slot has taken) and m_lDoneCount are
 * shared by these methods. The run ends through raiseCompletedOnce or Cancelled, each of which
 * first waits for the background writer to finish the items' last page writes.
 */
#include "lookup/clsLookUp.h"

#include "core/clsPreference.h"
#include "core/modCommon.h"
#include "core/modGlobals.h"
#include "lookup/ResultFiles.h"
#include "lookup/clsResultProcess.h"
#include "lookup/frmRanking.h"
#include "platform/vb/VbError.h"
#include "platform/vb/VbText.h"

#include <QNetworkReply>
#include <QStringList>
#include <algorithm>
#include <utility>

namespace {

// The description a VbError carries is preferred; any other exception is described by
// vb::describe.
QString describeError(const std::exception& e) {
    if (const auto* vbError = dynamic_cast<const vb::VbError*>(&e))
        return vbError->description();
    return vb::describe(e);
}

// Any 2xx status counts as a page: 200 and 204 pass, while 301 and 404 do not.
bool isSuccessStatus(int status) {
    return status >= 200 && status <= 299;
}

// The items' last pages handed to the result writer: a run ends once they are written.
std::vector<resultFiles::Submission> pageWrites(const ResultProcessCollection& queue) {
    // Null items are skipped, so the vector can end up shorter than the reserved Count.
    std::vector<resultFiles::Submission> writes;
    writes.reserve(static_cast<size_t>(queue.Count()));
    for (const auto& item : queue)
        if (item)
            writes.push_back(item->LastPageWrite());
    return writes;
}

} // namespace

// The transport is created here and only released through CloseHTTPForm, and its Completed signal
// drives every item of the run. On cancel, Cancelled is held back until the items' last pages are
// written.
clsLookUp::clsLookUp(QObject* parent)
    : QObject(parent), m_queue(std::make_shared<ResultProcessCollection>()), m_frmRanking(new frmRanking()) {
    connect(m_frmRanking, &frmRanking::Completed, this, &clsLookUp::onCompleted);
    connect(m_frmRanking, &frmRanking::Cancelled, this, [this] {
        // The owner reads the finished items' result files once it hears of the end.
        resultFiles::whenWritten(this, pageWrites(*m_queue), [this] {
            // releaseWriter returns at once when the writer was never started or is already
            // stopped, so this needs no test of its own.
            releaseWriter();
            emit Cancelled();
        });
    });
}

// A destructor must not throw, so any failure while releasing the transport is swallowed. The
// writer is still stopped when the run ends here without Completed or Cancelled.
clsLookUp::~clsLookUp() {
    try {
        CloseHTTPForm();
    } catch (...) {
    }
    releaseWriter();
}

void clsLookUp::releaseWriter() {
    // The flag pairs each startBackgroundWriter with exactly one stopBackgroundWriter. It is
    // cleared before the stop, so a later call (for example from the destructor) does nothing.
    if (!m_writerStarted)
        return;
    m_writerStarted = false;
    resultFiles::stopBackgroundWriter();
}

void clsLookUp::setResultProcessCol(const std::shared_ptr<ResultProcessCollection>& queue) {
    // A null queue is replaced by an empty one, so m_queue is never null and the other methods
    // dereference it without a test.
    m_queue = queue ? queue : std::make_shared<ResultProcessCollection>();
}

void clsLookUp::CloseHTTPForm() {
    frmRanking::Release(m_frmRanking, this);
}

void clsLookUp::Connect() {
    modCommon::WriteLog(QStringLiteral("Lookup Connect start ..."));
    try {
        // With an empty queue the writer is never started, so raiseCompletedOnce emits Completed
        // directly, before Connect returns.
        if (m_queue->isEmpty()) {
            raiseCompletedOnce();
            return;
        }
        // This throw lands in the catch below, which logs it and ends every unfinished item as
        // failed.
        if (!m_frmRanking)
            throw vb::VbError(vb::ErrObjectNotSet);
        // The writer starts at most once per object, even when Connect is called again.
        if (!m_writerStarted) {
            m_writerStarted = true;
            resultFiles::startBackgroundWriter();
        }
        LogEnginesThatFindNothing();
        const int count = m_queue->Count();
        const int wanted = g_oPreference ? g_oPreference->ConnectionsRanking() : 0;
        // The preference is used when it is 1 or more and is capped by the queue size; otherwise
        // the cap is 5. For example, wanted 8 with 3 items gives 3 slots, and wanted 0 with 12
        // items gives 5.
        const int slotCount = wanted >= 1 ? std::min(wanted, count) : std::min(5, count);
        // One extra element keeps the tables 1-based: index 0 is unused and slots run from 1 to
        // slotCount.
        m_aSlotItem.assign(static_cast<size_t>(slotCount) + 1, 0);
        m_aSlotNext.assign(static_cast<size_t>(slotCount) + 1, 0);
        m_lDoneCount = 0;
        // Every slot's first item is taken before anything is sent.
        m_lNextItem = slotCount + 1;
        m_frmRanking->setConnections(slotCount);
        m_frmRanking->Load();
        // The loop stops early if a handler of Receiving cancels the run or the transport is
        // released along the way.
        for (int slot = 1; slot <= slotCount && !m_bCancelled && m_frmRanking; ++slot) {
            const auto& item = m_queue->Item(slot);
            item->setCurrentPages(0);
            item->setLinksCount(0);
            item->setLastLinksCount(0);
            m_aSlotItem[static_cast<size_t>(slot)] = slot;
            emit Receiving(slot);
            // The promise is made before the slot's own first request, so the connection already
            // holds the next item when this one ends.
            sendAhead(slot, item->Engine());
            // m_frmRanking is checked again after each call that can reach other code, because the
            // transport may be gone by then.
            if (m_frmRanking)
                m_frmRanking->Connect(slot, item, false);
        }
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("clsRanking_connect_Error: ") + describeError(e));
        failAll();
    }
}

void clsLookUp::LogEnginesThatFindNothing() const {
    // Their rows still read "Completed": the log tells why they hold no position.
    QStringList logged;
    for (const auto& item : *m_queue) {
        // Engines are compared case-insensitively, so one engine spelled two ways is logged once.
        if (!item || !item->SkipsEveryResult() || logged.contains(item->Engine(), Qt::CaseInsensitive))
            continue;
        logged.append(item->Engine());
        modCommon::WriteLog(QStringLiteral("clsLookUp_Connect: the engine '") + item->Engine() +
                            QStringLiteral("' has an empty Engine Key, so it finds no site: every result "
                                           "is skipped as the engine's own link. Set its Engine Key in "
                                           "File › Engine Builder."));
    }
}

void clsLookUp::Disconnect() {
    // The flag is set first: onCompleted and startNext test it, so no reply arriving after this
    // sends anything more. Items that already hold a Status keep it.
    m_bCancelled = true;
    for (const auto& item : *m_queue)
        if (item && item->Status().isEmpty())
            item->setStatus(QStringLiteral("Cancelled"));
    if (m_frmRanking)
        m_frmRanking->Disconnect();
}

// An error code of 0 means the transfer succeeded, so the result is empty. A reply-too-large error
// keeps the transport's own text, and each other code gets a short prefix before it.
QString clsLookUp::transferFailure(int slot) const {
    const HttpControl* http = m_frmRanking ? m_frmRanking->Http(slot) : nullptr;
    if (!http || http->TransferError() == 0)
        return QString();
    const QString cause = http->TransferErrorText();
    switch (http->TransferError()) {
    case HttpControl::ReplyTooLargeError:
        return cause;
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("Secure connection failed: ") + cause;
    case QNetworkReply::TimeoutError:
        return QStringLiteral("Time-out: ") + cause;
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("Connection lost: ") + cause;
    default:
        // Every code not listed above is reported as no connection.
        return QStringLiteral("No connection: ") + cause;
    }
}

void clsLookUp::onCompleted(int index, int errorCode, const QString& data) {
    // The index is a slot number. A value outside the slot table comes from the transport itself,
    // not from a slot's request.
    if (index < 1 || index >= static_cast<int>(m_aSlotItem.size())) {
        // The transport could not make its slots: nothing will ever be sent.
        if (errorCode != 0) {
            modCommon::WriteLog(QStringLiteral("clsRanking_m_frmRanking_Completed error:  ") + data);
            failAll();
        }
        return;
    }
    // A free slot (0) or an index past the queue means no item waits on this reply, so it is
    // dropped.
    const int itemIndex = m_aSlotItem[static_cast<size_t>(index)];
    if (itemIndex < 1 || itemIndex > m_queue->Count())
        return;
    const auto item = m_queue->Item(itemIndex);
    // Stopped: the item already shows "Cancelled" and nothing more is sent for it.
    if (m_bCancelled)
        return;
    // step records how far the try block got, for the log line the catch writes.
    QString step = QStringLiteral("lSearchKeyword=") + QString::number(itemIndex);
    bool completed = false;
    QString failReason;
    try {
        step = QStringLiteral("Keyword=") + item->Keyword();
        step = QStringLiteral("sEngine=") + item->Engine();
        const int status = m_frmRanking ? m_frmRanking->StatusCode(index) : 0;
        // The transport's own words for a failed transfer (a refused certificate, a refused
        // connection) go into the log line and the item's reason.
        const QString failure = transferFailure(index);
        const QString cause = failure.isEmpty() ? QString() : QLatin1Char(' ') + failure;
        // The checks run in a fixed order: send error, empty data, cut-short transfer, non-2xx
        // status. Only a page that passes all four is parsed.
        if (errorCode != 0) {
            modCommon::WriteLog(QStringLiteral("Look up '") + item->Keyword() +
                                QStringLiteral("' Fail. errorcode=") + QString::number(errorCode) +
                                QStringLiteral("Error description=") + data);
            failReason = errorCode == frmRanking::CodeTimeOut
                             ? QStringLiteral("Time-out: the engine did not answer in time")
                             : QStringLiteral("The request could not be sent: ") + data;
        } else if (data.isEmpty()) {
            modCommon::WriteLog(QStringLiteral("Look up '") + item->Keyword() +
                                QStringLiteral("' Fail. ResponseCode=") + QString::number(errorCode) +
                                QStringLiteral(", Return Data empty.") + cause);
            // For example, empty data with no transfer failure and status 200 gives "The engine
            // sent an empty page"; status 503 gives "HTTP status 503".
            failReason = !failure.isEmpty()        ? failure
                         : isSuccessStatus(status) ? QStringLiteral("The engine sent an empty page")
                                                   : QStringLiteral("HTTP status ") + QString::number(status);
        } else if (!failure.isEmpty()) {
            // A page cut short would lose the results after the cut and store them as "not found".
            modCommon::WriteLog(QStringLiteral("Look up '") + item->Keyword() +
                                QStringLiteral("' Fail. ResponseCode=") + QString::number(status) +
                                QStringLiteral(", Return Data incomplete.") + cause);
            failReason = failure;
        } else if (!isSuccessStatus(status)) {
            // An error page is no page of results: never parsed, never stored as "not found".
            modCommon::WriteLog(QStringLiteral("Look up '") + item->Keyword() +
                                QStringLiteral("' Fail. ResponseCode=") + QString::number(status) +
                                QStringLiteral(", Return Data refused."));
            failReason = QStringLiteral("HTTP status ") + QString::number(status);
        } else {
            // Read beside the transport where it could be; here otherwise.
            const auto parsed =
                m_frmRanking
                    ? std::dynamic_pointer_cast<const ParsedResultPage>(m_frmRanking->ReplyResult(index))
                    : nullptr;
            // A page the transport already read beside itself is taken as it is. When there is
            // none, or it is not a ParsedResultPage, the raw data is parsed here.
            bool nextPage = false;
            if (parsed) {
                item->GetResult(*parsed);
                nextPage = item->PrepareNextPage(*parsed);
            } else {
                item->GetResult(data);
                nextPage = item->PrepareNextPage(data);
            }
            // Another page is wanted: the same slot fetches it for the same item, and the item is
            // not finished, so no Progress is emitted.
            if (nextPage) {
                if (m_frmRanking)
                    m_frmRanking->Connect(index, item, false);
                return;
            }
            completed = true;
        }
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("clsRanking_m_frmRanking_Completed error:  ") + describeError(e) +
                            QLatin1Char(' ') + step + QStringLiteral("\r\n") + QStringLiteral("Index=") +
                            QString::number(index) + QStringLiteral(", Status=") +
                            QString::number(errorCode) + QStringLiteral(", Data=") + data);
        // A parse error ends the item as failed, with the error text as its reason.
        completed = false;
        failReason = QStringLiteral("Page not understood: ") + describeError(e);
    }
    // On success failReason is empty, which clears any earlier reason.
    item->setFailReason(failReason);
    finishItem(index, itemIndex, completed);
}

// Finish can throw, for example while adding the no-position row; the item is then forced to
// "Failed" so the run still counts it. The slot is freed and counted before the next item is
// started.
void clsLookUp::finishItem(int slot, int itemIndex, bool completed) {
    const auto item = m_queue->Item(itemIndex);
    try {
        item->Finish(completed);
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("clsRanking_m_frmRanking_Completed error:  ") + describeError(e));
        item->setStatus(QStringLiteral("Failed"));
    }
    m_aSlotItem[static_cast<size_t>(slot)] = 0;
    ++m_lDoneCount;
    emit Progress(itemIndex);
    startNext(slot, item->Engine());
}

// A slot that finds no next item is left idle. Completed is raised only when the done count
// reaches the queue size, so only the last slot to finish raises it.
void clsLookUp::startNext(int slot, const QString& finishedEngine) {
    if (m_bCancelled)
        return;
    int itemIndex = std::exchange(m_aSlotNext[static_cast<size_t>(slot)], 0);
    if (itemIndex == 0)
        itemIndex = takeWaitingItem(slot);
    if (itemIndex == 0) {
        if (m_frmRanking)
            m_frmRanking->RevokeSendAhead(slot);
        if (m_lDoneCount >= m_queue->Count())
            raiseCompletedOnce();
        return;
    }
    m_aSlotItem[static_cast<size_t>(slot)] = itemIndex;
    const auto& next = m_queue->Item(itemIndex);
    emit Receiving(itemIndex);
    next->setLinksCount(0);
    next->setCurrentPages(0);
    next->setLastLinksCount(0);
    if (m_bCancelled)
        return;
    sendAhead(slot, next->Engine());
    // The third argument is true when the next item uses the same engine as the one just finished,
    // which lets the transport pace back-to-back requests to one engine.
    if (m_frmRanking && !m_bCancelled)
        m_frmRanking->Connect(slot, next, vb::EqualsNoCase(next->Engine(), finishedEngine));
}

// Items no slot has taken come first. After that, an item promised to another slot is taken over,
// but only if that slot's RevokeSendAhead succeeds, meaning its request has not gone out. For
// example, with 2 slots and 4 items, once item 4 has been used, a free slot 2 can take item 3 from
// a busy slot 1.
int clsLookUp::takeWaitingItem(int slot) {
    if (m_lNextItem <= m_queue->Count())
        return static_cast<int>(m_lNextItem++);
    for (size_t other = 1; other < m_aSlotNext.size(); ++other)
        if (static_cast<int>(other) != slot && m_aSlotNext[other] != 0 && m_frmRanking &&
            m_frmRanking->RevokeSendAhead(static_cast<int>(other)))
            return std::exchange(m_aSlotNext[other], 0);
    return 0;
}

// When the queue is used up, any earlier send-ahead on this slot is revoked so the connection
// sends nothing.
void clsLookUp::sendAhead(int slot, const QString& engine) {
    if (!m_frmRanking)
        return;
    if (m_lNextItem > m_queue->Count()) {
        m_frmRanking->RevokeSendAhead(slot);
        return;
    }
    // The promised item's counters are reset now, because its first request may go out before
    // startNext runs for it.
    const auto& next = m_queue->Item(static_cast<int>(m_lNextItem));
    next->setLinksCount(0);
    next->setCurrentPages(0);
    next->setLastLinksCount(0);
    // Paced like its own Connect would be: the same engine twice in a row waits.
    if (m_frmRanking->SendAhead(slot, next, vb::EqualsNoCase(next->Engine(), engine)))
        m_aSlotNext[static_cast<size_t>(slot)] = static_cast<int>(m_lNextItem++);
    else
        m_frmRanking->RevokeSendAhead(slot);
}

// Only items with an empty Status are touched; finished items keep theirs. m_lNextItem is moved
// past the end and both slot tables are cleared, so no item is handed out again.
void clsLookUp::failAll() {
    // Items not yet finished end as failed, so the owner still learns the run is over.
    for (int itemIndex = 1; itemIndex <= m_queue->Count(); ++itemIndex) {
        const auto& item = m_queue->Item(itemIndex);
        if (!item->Status().isEmpty())
            continue;
        item->setStatus(QStringLiteral("Failed"));
        ++m_lDoneCount;
        emit Progress(itemIndex);
    }
    m_lNextItem = m_queue->Count() + 1;
    std::fill(m_aSlotItem.begin(), m_aSlotItem.end(), 0);
    std::fill(m_aSlotNext.begin(), m_aSlotNext.end(), 0);
    // After a cancel the end is announced through Cancelled instead, so Completed is not raised
    // here.
    if (!m_bCancelled)
        raiseCompletedOnce();
}

// The guard makes every path to the end (empty queue, last item, failAll) emit Completed at most
// once. When the writer ran, the signal waits until the items' last page writes are done.
void clsLookUp::raiseCompletedOnce() {
    if (m_completedRaised)
        return;
    m_completedRaised = true;
    if (!m_writerStarted) {
        emit Completed();
        return;
    }
    resultFiles::whenWritten(this, pageWrites(*m_queue), [this] {
        releaseWriter();
        emit Completed();
    });
}
