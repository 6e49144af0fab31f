// The exchange with the vendor's message service.
#include "news/clsNewsProcess.h"

#include "core/clsRegister.h"
#include "core/modCommon.h"
#include "core/modGlobals.h"
#include "lookup/frmRanking.h"
#include "news/NewsMessages.h"
#include "platform/vb/VbError.h"

namespace {

void writeLog(const QString& text) {
    modCommon::WriteLog(text);
}

// An item request whose reply is read on the transport's engine thread.
struct NewsItemRequest {
    QString address;
    QString URL() const { return address; }
    QString SubmitMethod() const { return QStringLiteral("Get"); }
    QString PostData() const { return QString(); }
    bool UsesWebSearchService() const { return false; }
    HttpControl::ReplyWork ReplyWork() const {
        // Any status other than 200 or an empty body gives a ParsedNewsItem with no reply and no
        // error text. A std::exception from parsing is kept as error text rather than thrown on
        // the engine thread.
        return [](const QByteArray&, const QString& text, int status) -> std::shared_ptr<HttpReplyResult> {
            auto parsed = std::make_shared<ParsedNewsItem>();
            if (status != 200 || text.isEmpty())
                return parsed;
            try {
                parsed->reply = newsmsg::ParseItemReply(text);
            } catch (const std::exception& e) {
                parsed->error = vb::describe(e);
            }
            return parsed;
        };
    }
};

} // namespace

clsNewsProcess::clsNewsProcess(QObject* parent)
    : QObject(parent), m_frmRanking(std::make_unique<frmRanking>()) {
    // Every step of an exchange is taken from this one connection: each reply of the transport
    // comes back through m_frmRanking_Completed.
    connect(m_frmRanking.get(), &frmRanking::Completed, this, &clsNewsProcess::m_frmRanking_Completed);
}

clsNewsProcess::~clsNewsProcess() {
    CloseHTTPForm();
}

void clsNewsProcess::CloseHTTPForm() {
    // Both flags are set before the transport is let go. A Completed that still arrives finds
    // m_running false and is dropped, and a later Connect sees m_closed and ends at once with
    // Completed(false, true).
    m_closed = true;
    m_running = false;
    // A request still ending is aborted by the unload; the transport goes once it is idle.
    frmRanking* transport = m_frmRanking.release();
    frmRanking::Release(transport, this);
}

bool clsNewsProcess::Connect() {
    if (m_running)
        return false; // one exchange at a time: its replies would be read as another's
    m_running = true;
    // Every per-exchange field is reset here, so counts such as m_failedItems describe only the
    // exchange that is starting.
    m_state = WaitingIDList;
    m_currentIndex = 0;
    m_pendingIDs.clear();
    m_storedAny = false;
    m_failedItems = 0;
    try {
        m_server = newsmsg::VendorServer();
        // m_frmRanking is null once CloseHTTPForm has released it.
        if (m_server.isEmpty() || m_closed || !m_frmRanking) {
            Finish(false, true);
            return true;
        }
        // One slot, index 1: the ID-list request goes out on it, and every later request reuses
        // the Index of the reply that triggered it.
        m_frmRanking->setConnections(1);
        m_frmRanking->Load();
        if (!m_frmRanking->IsLoaded()) {
            // The transport reported its load failure through Completed, which ended the exchange.
            if (m_running)
                Finish(false, true);
            return true;
        }
        const QString customerID = g_oRegister ? g_oRegister->CustomerID() : QString();
        m_frmRanking->Connect1(1, newsmsg::IDListAddress(m_server, customerID), QStringLiteral("Get"),
                               QString());
    } catch (const std::exception&) {
        Finish(false, true);
    }
    // True means an exchange was started. Any early failure has already been reported through
    // Completed.
    return true;
}

void clsNewsProcess::Finish(bool newItems, bool failed) {
    // m_running is cleared before the emit, so a receiver sees IsRunning() false and any late
    // transport reply is ignored.
    m_running = false;
    m_state = WaitingIDList;
    emit Completed(newItems, failed);
}

// Each condition must hold. For example, status 200 with TransferFailed(Index) true counts as
// incomplete, and so does an empty Data.
bool clsNewsProcess::IsCompleteReply(int Index, int ErrorCode, const QString& Data) const {
    return ErrorCode == 0 && !Data.isEmpty() && m_frmRanking && m_frmRanking->StatusCode(Index) == 200 &&
           !m_frmRanking->TransferFailed(Index);
}

void clsNewsProcess::m_frmRanking_Completed(int Index, int ErrorCode, const QString& Data) {
    if (!m_running)
        return;
    try {
        // m_state is set just before each request goes out, so the reply is routed to the step
        // that asked for it.
        switch (m_state) {
        case WaitingIDList:
            ReceiveIDList(Index, ErrorCode, Data);
            break;
        case WaitingItem:
            ReceiveItem(Index, ErrorCode, Data);
            break;
        case WaitingDelete:
            ReceiveDeleteConfirmation(Index, ErrorCode, Data);
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        writeLog(QStringLiteral("clsNews_m_frmRanking_Completed_Error:  ") + vb::describe(e));
        // The owner still hears the end of the exchange.
        if (m_running)
            Finish(false, true);
    }
}

void clsNewsProcess::ReceiveIDList(int Index, int ErrorCode, const QString& Data) {
    if (!IsCompleteReply(Index, ErrorCode, Data)) {
        Finish(false, true);
        return;
    }
    const newsmsg::IDList list = newsmsg::ParseIDList(Data);
    for (const QString& rejected : list.rejected)
        writeLog(QStringLiteral("clsNewsProcess_GetID_Error: invalid news ID skipped: ") + rejected);
    if (!list.ok) {
        if (list.error.startsWith(QStringLiteral("This key")))
            writeLog(QStringLiteral("clsNewsProcess_GetID_Error: ") + list.error);
        Finish(false, true);
        return;
    }

    // Only a valid list marks today as a download day.
    LoadObject();
    m_DownLoadDate = vb::Now();
    SetLastDownLoadDate();

    m_pendingIDs.clear();
    // IDs already held are never fetched again, including deleted ones, because they keep their
    // entry in the store.
    for (const QString& id : list.ids)
        if (!m_NewsCol.Contains(id))
            m_pendingIDs.append(id);
    if (m_pendingIDs.isEmpty()) {
        Finish(false, false);
        return;
    }
    m_state = WaitingItem;
    // m_currentIndex is 1-based: RequestPending reads m_pendingIDs at m_currentIndex - 1.
    m_currentIndex = 1;
    RequestPending(Index);
}

void clsNewsProcess::RequestPending(int Index) {
    // Precondition: 1 <= m_currentIndex <= m_pendingIDs.size(). ReceiveIDList and ContinueDownLoad
    // check this before calling.
    const QString& id = m_pendingIDs.at(m_currentIndex - 1);
    m_frmRanking->Connect(
        Index, std::make_shared<NewsItemRequest>(NewsItemRequest{newsmsg::ItemAddress(m_server, id)}), false);
}

void clsNewsProcess::ReceiveItem(int Index, int ErrorCode, const QString& Data) {
    if (!IsCompleteReply(Index, ErrorCode, Data)) {
        // A failed item is counted and skipped. Only the ID list can make an exchange end as
        // failed.
        ++m_failedItems;
        ContinueDownLoad(Index);
        return;
    }
    std::optional<newsmsg::ItemReply> reply;
    // The reply is normally already parsed on the engine thread. If the stored result is not a
    // ParsedNewsItem, Data is parsed here instead.
    if (const auto parsed = std::dynamic_pointer_cast<ParsedNewsItem>(m_frmRanking->ReplyResult(Index))) {
        reply = parsed->reply;
        if (!parsed->error.isEmpty())
            writeLog(QStringLiteral("clsNewsProcess_getNews_Error: ") + parsed->error);
    } else {
        try {
            reply = newsmsg::ParseItemReply(Data);
        } catch (const std::exception& e) {
            writeLog(QStringLiteral("clsNewsProcess_getNews_Error: ") + vb::describe(e));
        }
    }
    if (!reply) {
        ++m_failedItems;
        ContinueDownLoad(Index);
        return;
    }
    // The ID in the reply is the one the item is kept under; it must be as safe as a listed one.
    if (!newsmsg::IsValidNewsID(reply->id) || m_NewsCol.Contains(reply->id)) {
        writeLog(
            QStringLiteral("clsNewsProcess_getNews_Error: item skipped, ID ") + reply->id.left(80) +
            (m_NewsCol.Contains(reply->id) ? QStringLiteral(" already stored") : QStringLiteral(" invalid")));
        ++m_failedItems;
        ContinueDownLoad(Index);
        return;
    }
    auto news = std::make_shared<clsNews>();
    news->setID(reply->id);
    news->setNewsDate(reply->date);
    news->setSubject(reply->subject);
    news->setContent(reply->content);
    news->setStatus(clsNews::StatusNew);
    // The item is added before its content file is written. If SaveContents fails, that is only
    // logged, and the item stays in the collection and counts as stored.
    m_NewsCol.Add(news, news->ID());
    SaveContents(*news);
    m_storedAny = true;

    // A one-off message is stored first and then deleted on the server. The next item is requested
    // only after the delete reply arrives.
    if (newsmsg::IsMessageID(news->ID())) {
        m_state = WaitingDelete;
        m_frmRanking->Connect1(Index, newsmsg::DeleteAddress(m_server, news->ID()), QStringLiteral("Get"),
                               QString());
        return;
    }
    ContinueDownLoad(Index);
}

void clsNewsProcess::ReceiveDeleteConfirmation(int Index, int ErrorCode, const QString& Data) {
    // A failed delete is only logged and does not count in m_failedItems. The logged ID is the
    // listed ID at m_currentIndex, not the ID in the reply.
    if (!IsCompleteReply(Index, ErrorCode, Data) || !newsmsg::IsDeleteConfirmed(Data))
        writeLog(QStringLiteral("clsNews_m_frmRanking_Completed_Error:Delete message failed MsgID=") +
                 m_pendingIDs.value(m_currentIndex - 1));
    ContinueDownLoad(Index);
}

void clsNewsProcess::ContinueDownLoad(int Index) {
    try {
        // Example: with 3 pending IDs, the reply to the third one raises m_currentIndex to 4,
        // which is more than 3, so the index is saved and the exchange ends.
        ++m_currentIndex;
        if (m_currentIndex <= m_pendingIDs.size()) {
            m_state = WaitingItem;
            RequestPending(Index);
            return;
        }
        SaveObject();
        // Failed stays false even when items failed; the owner reads those through FailedItems().
        Finish(m_storedAny, false);
    } catch (const std::exception& e) {
        writeLog(QStringLiteral("clsNews_ContinueDownLoad_Error:  ") + vb::describe(e));
        if (m_running)
            Finish(false, true);
    }
}
