#pragma once

#include "lookup/modLookUp.h"

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

class frmRanking;

// One lookup run: the queued items are worked through over parallel connection slots of the
// lookup transport. A slot fetches its item's pages one after the other, lets the item parse
// each reply and then takes the next queued item, which its connection may have sent already
// (see sendAhead). The run always ends: with Completed once every item has finished
// ("Completed" or "Failed"), or with Cancelled after Disconnect.
// Release the run outside its own signals (CloseHTTPForm, then deleteLater).
class clsLookUp : public QObject {
    Q_OBJECT
public:
    explicit clsLookUp(QObject* parent = nullptr);
    ~clsLookUp() override;

    const std::shared_ptr<ResultProcessCollection>& ResultProcessCol() const { return m_queue; }
    void setResultProcessCol(const std::shared_ptr<ResultProcessCollection>& queue);

    // Starts the run; with an empty queue Completed is raised before it returns.
    void Connect();
    // Stop: every item not yet finished ends at once with the status "Cancelled" (no further
    // request of the run is sent, also no further page of a running item); Cancelled follows
    // once every slot is idle.
    void Disconnect();
    bool Cancelling() const { return m_bCancelled; }
    // Unloads and releases the transport.
    void CloseHTTPForm();

signals:
    // Every queued item has finished and no cancel was asked for; raised once, when the items'
    // result files are written.
    void Completed();
    // Queue item `index` (1-based) has finished: its Status is set and its rankings are stored.
    void Progress(int index);
    // Queue item `index` is taken by a slot (once per item); its first request goes out now, or
    // went out just before when the slot's connection sent it ahead.
    void Receiving(int index);
    void Cancelled();

private:
    void onCompleted(int index, int errorCode, const QString& data);
    // Ends the item on a slot and hands the slot the next queued item.
    void finishItem(int slot, int itemIndex, bool completed);
    void startNext(int slot, const QString& finishedEngine);
    // The queue item a free slot takes when it has none promised: the next one nobody has, or
    // one promised to another slot whose request has not gone out.
    int takeWaitingItem(int slot);
    // Promises slot `slot` the next queued item and lets its connection send that item's first
    // request as soon as the slot's current item (of engine `engine`) ends: the slot then does
    // not wait for this thread between items.
    void sendAhead(int slot, const QString& engine);
    // One log line per engine of the queue whose empty Engine Key makes it find no site.
    void LogEnginesThatFindNothing() const;
    void failAll();
    void raiseCompletedOnce();
    // Why slot `slot`'s request brought no page, for the item's FailReason; "" when it did.
    QString transferFailure(int slot) const;
    void releaseWriter();

    std::shared_ptr<ResultProcessCollection> m_queue;
    frmRanking* m_frmRanking = nullptr;
    bool m_bCancelled = false;
    bool m_completedRaised = false;
    bool m_writerStarted = false; // result files are written in the background during the run
    std::vector<int> m_aSlotItem; // 1-based: queue index per slot, 0 when the slot is free
    std::vector<int> m_aSlotNext; // 1-based: queue index promised to a slot (see sendAhead), or 0
    long m_lNextItem = 1;
    long m_lDoneCount = 0;
};
