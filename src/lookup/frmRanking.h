#pragma once

#include "lookup/TransportSupport.h"
#include "platform/net/HttpControl.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>
#include <memory>

// The lookup transport: HTTP requests over a fixed number of parallel slots, each with its own
// connection, pacing timer and time-out timer. Invisible: it never shows a window.
//
// Use: connect the signals, set Connections, Load(), then Connect/Connect1 on idle slots (1 to
// Connections). Each request ends with exactly one Completed for its slot; StatusCode(Index)
// holds the HTTP status of that reply while Completed runs (0 when no reply came). Disconnect()
// ends every request and pacing wait and raises Cancelled once every slot is idle. Unload()
// before releasing the object (with deleteLater, never inside one of its signals).
//
// Completed codes: 0 with the reply text, 10100 "Invalid Connection Value" (Load with fewer than
// one slot), 10200 load failure, 10300 Connect failed, 10400 sending failed, 10500 "Time out",
// 10600 Connect1 failed.
class frmRanking : public QObject {
    Q_OBJECT
public:
    static constexpr const char* UserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)";

    enum : int {
        CodeOK = 0,
        CodeInvalidConnections = 10100,
        CodeLoadError = 10200,
        CodeConnectError = 10300,
        CodeSendError = 10400,
        CodeTimeOut = 10500,
        CodeConnect1Error = 10600
    };

    explicit frmRanking(QObject* parent = nullptr);
    ~frmRanking() override;

    int Connections() const { return m_Connections; }
    void setConnections(int connections) { m_Connections = connections; }
    // The most a reply may hold (see HttpControl::SetReplyLimit); pages keep the control's own
    // limit, the engine data file is allowed more.
    static constexpr qint64 EngineDataReplyLimit = 32 * 1024 * 1024;
    void setReplyLimit(qint64 bytes);

    // The load step: reads the connection settings and makes the slots.
    void Load();
    // Refused (false) while a slot is busy: that request is aborted and the unload is tried
    // again once it has ended, then Unloaded is raised. True when unloaded now.
    bool Unload();
    // Lets go of `form`: cuts its signals to `listener`, unloads it and deletes it, at once when
    // idle or once its aborted requests have ended; `form` is null afterwards.
    static void Release(frmRanking*& form, QObject* listener);
    bool IsLoaded() const { return m_loaded; }

    // Sends an item's request on slot Index (paced when bDelay and a pacing delay is set);
    // ignored while the slot's connection is busy.
    void Connect(int Index, const TransportRequest& Item, bool bDelay) { Connect(Index, Item, bDelay, {}); }
    // An item with ReplyWork() has its reply read off the UI thread (see HttpControl::SetReplyWork).
    template <typename Item> void Connect(int Index, const std::shared_ptr<Item>& item, bool bDelay) {
        HttpControl::ReplyWork work;
        if constexpr (requires { item->ReplyWork(); })
            if (item)
                work = item->ReplyWork();
        Connect(Index, item ? TransportRequest::of(*item) : TransportRequest(), bDelay, std::move(work));
    }
    // Lets slot Index's connection send Item's request by itself as soon as the slot's current
    // item surely ends (see HttpControl::SetNextRequest); the Connect of that item takes it
    // over. False, with nothing armed, when the request would wait for pacing (bDelay with a
    // pacing delay set) or is no plain GET.
    template <typename Item> bool SendAhead(int Index, const std::shared_ptr<Item>& item, bool bDelay) {
        if (!item)
            return false;
        const TransportRequest request = TransportRequest::of(*item);
        if (!canSendAhead(Index, request, bDelay))
            return false;
        HttpControl::ReplyWork work;
        if constexpr (requires { item->ReplyWork(); })
            work = item->ReplyWork();
        if (!work)
            return false; // read on this thread: nothing gained by sending it early
        Http(Index)->SetNextRequest(request.URL, std::move(work));
        return true;
    }
    // Takes back what SendAhead armed: true when it was not sent and now never will be.
    bool RevokeSendAhead(int Index);
    // A plain request sent at once; ignored while the slot's connection is busy.
    void Connect1(int Index, const QString& URL, const QString& Method, const QString& PostData = QString());
    void Disconnect();
    void getSocketSetting();
    void ResetSocket1(int Index);

    // HTTP status of the slot's last reply (0: none).
    int StatusCode(int Index) const;
    // What the request's reply work made of the slot's last reply; null when none ran.
    std::shared_ptr<HttpReplyResult> ReplyResult(int Index) const;
    // True when the slot's last reply ended in a transfer error (a body cut short, a reply over
    // the size limit): its bytes are no complete page.
    bool TransferFailed(int Index) const;
    // The slot's timers, in milliseconds; -1 for a slot that does not exist.
    int TimeOutInterval(int Index) const;
    int DelayInterval(int Index) const;
    HttpControl* Http(int Index) const;

signals:
    void Completed(int Index, int ErrorCode, const QString& Data);
    void Cancelled();
    void Progress(int Index, qint64 Value, qint64 Max);
    void Unloaded();

private:
    enum SlotStatus : int { StatusActive = -1, StatusUnloading = 0, StatusCancelled = 1 };
    struct Slot {
        QString URL;
        QString Method;
        QString Reply;
        QString PostData;
        int Status = StatusActive;
        bool TimedOut = false;
        HttpControl* Http = nullptr;
        QTimer* tmrDelay = nullptr;
        QTimer* tmrHttpTimeout = nullptr;
    };

    void Connect(int Index, const TransportRequest& Item, bool bDelay, HttpControl::ReplyWork work);
    bool canSendAhead(int Index, const TransportRequest& request, bool bDelay) const;
    Slot& slot(int Index);
    const Slot* findSlot(int Index) const;
    void SetHTTP(int Index);
    void onHttpState(int Index);
    void onHttpTimeout(int Index);
    void onCancelTick();
    void releaseSlots();

    int m_Connections = 0;
    qint64 m_replyLimit = HttpControl::DefaultReplyLimit;
    TransportConnectionSettings m_settings;
    QVector<Slot> m_slots; // 1-based; element 0 is never used
    QTimer m_tmrCancel;
    bool m_loaded = false;
};
