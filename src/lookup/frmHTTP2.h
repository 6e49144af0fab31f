#pragma once

#include "lookup/TransportSupport.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>
#include <memory>

class HttpControl;

// The keyword-research transport: parallel slots like frmRanking, with its settings from the
// settings model, random pacing, the HTTP status passed on as the completion code, and a
// ConnectionFailed signal after a full window of attempts that never reached a server (no HTTP
// status; an empty reply with a status came from a server that was reached). A request on a busy slot
// replaces the running one. Invisible: it never shows a window.
//
// Note the names: here Connect takes a URL and Connect1 takes an item.
//
// Completed codes: the HTTP status (200-399 with a non-empty reply, or any other status with the
// reply), 60020 "Connection Error(Data Empty) - <URL>", 60000 "Connection Error(Cancel) - <URL>",
// 20000 "Time out", 10300 Connect1 failed, 10000 "Connect Error: <number> - <description>".
class frmHTTP2 : public QObject {
    Q_OBJECT
public:
    static constexpr const char* UserAgent =
        "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1; .NET CLR 2.0.50727; .NET CLR 1.1.4322)";

    enum : int {
        CodeDataEmpty = 60020,
        CodeCancel = 60000,
        CodeTimeOut = 20000,
        CodeConnect1Error = 10300,
        CodeConnectError = 10000
    };
    // `iStatus` of a slot.
    enum SlotStatus : int { StatusReset = 0, StatusInProgress = 1, StatusCancelled = 3, StatusDone = 4 };

    explicit frmHTTP2(QObject* parent = nullptr);
    ~frmHTTP2() override;

    int Connections() const { return m_Connections; }
    // Also clears the count of empty replies.
    void setConnections(int connections);
    const QString& ConnectionType() const { return m_ConnectionType; }
    void setConnectionType(const QString& type) { m_ConnectionType = type; }
    bool LogError() const { return m_LogError; }
    void setLogError(bool log) { m_LogError = log; }

    void Load();
    // Refused (false) while requests run: they are cancelled without Completed, and the
    // transport unloads (Unloaded) once every connection is idle. True when unloaded now.
    bool Unload();
    bool IsLoaded() const { return m_loaded; }

    // A plain request on slot Index, sent at once.
    void Connect(int Index, const QString& URL, const QString& Method, const QString& PostData = QString());
    // An item's request on slot Index, paced by a random wait when bDelay and a delay is set.
    void Connect1(int Index, const TransportRequest& Item, bool bDelay);
    template <typename Item> void Connect1(int Index, const std::shared_ptr<Item>& item, bool bDelay) {
        Connect1(Index, item ? TransportRequest::of(*item) : TransportRequest(), bDelay);
    }
    void Disconnect();
    void ResetHTTPControl(int Index);
    // A random pacing interval in milliseconds for a delay setting in seconds.
    static long GetRandomTime(int Seconds);

    // For tests and owners that look.
    HttpControl* Http1(int Index) const;
    int SlotStatusOf(int Index) const;
    int TimeOutInterval(int Index) const;
    int DelayInterval(int Index) const;
    bool IsPacing(int Index) const;

signals:
    void Completed(int Index, int Code, const QString& Data);
    void Cancelled();
    void ConnectionFailed();
    void Unloaded();

private:
    struct Slot {
        QString URL;
        QString Method;
        QString Reply;
        QString PostData;
        int iStatus = StatusReset;
        bool Received = false;
        bool ViaService = false;
        HttpControl* Http1 = nullptr;
        QTimer* tmrHttpTimeout = nullptr;
        QTimer* tmrDelay = nullptr;
    };

    Slot& slot(int Index);
    Slot* findSlot(int Index);
    const Slot* findSlot(int Index) const;
    HttpControl* makeControl(int Index);
    void dropControl(HttpControl* control);
    void takeOver(int Index);
    void armTimeOut(int Index);
    void SetHTTP(int Index);
    void onHttpState(int Index);
    void onHttpError(int Index, long number, const QString& description);
    void onHttpTimeout(int Index);
    void onCancelTick();
    void releaseSlots();

    int m_Connections = 0;
    QString m_ConnectionType;
    bool m_LogError = true;
    bool m_unloading = false;
    int m_failureCount = 0;
    bool m_dataSeen = false;
    long m_replyCount = 0;
    int m_pacingDelay = 0;
    QVector<Slot> m_arryResults; // 1-based; element 0 is never used
    QTimer m_tmrCancel;
    bool m_loaded = false;
};
