#pragma once

#include "news/NewsMessages.h"
#include "news/clsNews.h"
#include "platform/net/HttpControl.h"
#include "platform/vb/VbDate.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class frmRanking;

// An item reply read on the transport's engine thread, off the UI thread.
struct ParsedNewsItem : HttpReplyResult {
    std::optional<newsmsg::ItemReply> reply; // nullopt: refused status or a comment missing
    QString error;                           // what went wrong while reading, if anything
};

// The news store and the exchange with the vendor's message service.
//
// Store: "News.dat" (an INI file: the last download date, the list of IDs and one section per
// item) and one content file "<ID>.html" per item, in the "News" folder of the working folder.
// Items are never removed; a deleted item keeps its section with Status 1 so that it is not
// fetched again.
//
// Exchange: GET requests one at a time over a one-slot frmRanking, each next step taken in the
// handler of the previous reply: the ID list, then every ID the store does not hold yet, then a
// delete request for every one-off message once it is stored. Ends with exactly one Completed.
// Owners release the object outside its own Completed.
class clsNewsProcess : public QObject {
    Q_OBJECT
public:
    explicit clsNewsProcess(QObject* parent = nullptr);
    ~clsNewsProcess() override;

    // --- Store ------------------------------------------------------------------------------
    vb::Date DownLoadDate() const { return m_DownLoadDate; }
    void setDownLoadDate(vb::Date value) { m_DownLoadDate = value; }
    NewsCollection& NewsCol() { return m_NewsCol; }
    const NewsCollection& NewsCol() const { return m_NewsCol; }
    void setNewsCol(const NewsCollection& value) { m_NewsCol = value; }

    // The stored date of the last download, or now less one day when there is none.
    vb::Date GetLastDownLoadDate();
    // Writes DownLoadDate to the store; throws when it cannot be written.
    void SetLastDownLoadDate();
    // Replaces NewsCol and DownLoadDate with the store's content. A bad item is skipped and logged.
    void LoadObject();
    // Writes DownLoadDate and every item, as one atomic replace of "News.dat". False on failure.
    bool SaveObject();

    // The "News" folder of the working folder, the index file and an item's content file ("" for
    // an ID that may not become a file name).
    static QString NewsFolder();
    static QString StoreFile();
    static QString ContentFile(const QString& id);
    // Whether `name` is one that ContentFile gives an item's content file.
    static bool IsContentFileName(const QString& name);

    // --- Exchange ---------------------------------------------------------------------------
    // Starts an exchange. False (and no second Completed) while one is running; without a vendor
    // server or when the transport cannot start, Completed(false, true) follows.
    bool Connect();
    bool IsRunning() const { return m_running; }
    // Items of the last exchange that could not be received (transport failure, a reply cut short
    // or over the size limit, a refused or unreadable reply); they are asked for again next time.
    int FailedItems() const { return m_failedItems; }
    // The transport, for looking at what its last reply gave.
    const frmRanking* Transport() const { return m_frmRanking.get(); }
    // Unloads and releases the transport; no exchange can run after it.
    void CloseHTTPForm();

signals:
    // Once per exchange. NewItems: at least one new item was stored. Failed: the ID list (or the
    // exchange) failed.
    void Completed(bool NewItems, bool Failed);

private:
    enum ExchangeState : int { WaitingIDList = 0, WaitingItem = 1, WaitingDelete = 3 };

    void m_frmRanking_Completed(int Index, int ErrorCode, const QString& Data);
    void ReceiveIDList(int Index, int ErrorCode, const QString& Data);
    void ReceiveItem(int Index, int ErrorCode, const QString& Data);
    void ReceiveDeleteConfirmation(int Index, int ErrorCode, const QString& Data);
    void ContinueDownLoad(int Index);
    void RequestPending(int Index);
    void Finish(bool newItems, bool failed);
    bool SaveContents(const clsNews& news);
    vb::Date DefaultDate() const;
    // A reply that arrived whole with HTTP 200.
    bool IsCompleteReply(int Index, int ErrorCode, const QString& Data) const;

    vb::Date m_DownLoadDate = 0;
    NewsCollection m_NewsCol;

    std::unique_ptr<frmRanking> m_frmRanking;
    QString m_server;
    int m_state = WaitingIDList;
    QStringList m_pendingIDs;
    int m_currentIndex = 0;
    bool m_running = false;
    bool m_storedAny = false;
    int m_failedItems = 0;
    bool m_closed = false;
};
