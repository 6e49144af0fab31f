/*
 * Runs HTTP requests over slots 1 to Connections. Load builds each slot's HttpControl, single-shot
 * pacing timer and single-shot time-out timer, all parented to this object, and applies the
 * connection settings. Connect and Connect1 fill a slot's URL, method and body, then reach SetHTTP
 * either at once or when the pacing timer fires; SetHTTP starts the time-out and sends. A finished
 * transfer comes back through onHttpState once its control is Idle, where slot Status and the
 * TimedOut flag choose between retrying Unload, staying silent, reporting a time-out or emitting
 * the reply. Disconnect and Unload abort busy controls and finish later: Cancelled comes from the
 * cancel timer's polling, and a refused Unload is retried from onHttpState.
 */
#include "lookup/frmRanking.h"

#include "core/modCommon.h"
#include "platform/net/HttpControl.h"
#include "platform/vb/VbError.h"

#include <utility>

namespace {

// Fallbacks kept when the settings give no positive time-out or delay; kCancelPollMs is how often
// onCancelTick checks that every slot has gone idle.
constexpr int kDesignTimeOutMs = 30000;
constexpr int kDesignDelayMs = 300;
constexpr int kCancelPollMs = 800;

// Header lines for web-search-service posts; the length counts UTF-8 bytes, so a one-character
// body "é" gives "Content-length: 2".
QStringList serviceHeaderLines(const QString& postData) {
    // Qt sends the one Content-Length from the body's bytes; this line documents the request form.
    return {QStringLiteral("Content-Type: text/xml\r\n"), QStringLiteral("Content-length: ") +
                                                              QString::number(postData.toUtf8().size()) +
                                                              QStringLiteral("\r\n")};
}

} // namespace

frmRanking::frmRanking(QObject* parent) : QObject(parent) {
    // The cancel timer repeats, so it keeps polling until onCancelTick sees every slot idle and
    // stops it.
    m_tmrCancel.setInterval(kCancelPollMs);
    connect(&m_tmrCancel, &QTimer::timeout, this, &frmRanking::onCancelTick);
}

frmRanking::~frmRanking() {
    releaseSlots();
}

void frmRanking::Release(frmRanking*& form, QObject* listener) {
    // The caller's pointer is nulled before anything else, so it is null even when deletion waits
    // for Unloaded.
    frmRanking* const released = std::exchange(form, nullptr);
    if (!released)
        return;
    // Cut first so the listener gets no Completed or Unloaded from a transport it has let go.
    released->disconnect(listener);
    if (released->Unload())
        released->deleteLater();
    else
        connect(released, &frmRanking::Unloaded, released, &QObject::deleteLater);
}

void frmRanking::Load() {
    try {
        getSocketSetting();
        // With fewer than one connection no slots are built and m_loaded keeps its previous value.
        if (m_Connections < 1) {
            emit Completed(0, CodeInvalidConnections, QStringLiteral("Invalid Connection Value"));
            return;
        }
        // A second Load drops the earlier slots; Connections + 1 elements because index 0 stays
        // empty.
        releaseSlots();
        m_slots.resize(m_Connections + 1);
        for (int i = 1; i <= m_Connections; ++i) {
            Slot& s = m_slots[i];
            s.Http = new HttpControl(i, this);
            s.Http->SetUserAgent(QString::fromLatin1(UserAgent));
            // New controls take the limit last given to setReplyLimit.
            s.Http->SetReplyLimit(m_replyLimit);
            connect(s.Http, &HttpControl::StateChanged, this, &frmRanking::onHttpState);
            connect(s.Http, &HttpControl::Progress, this, [this](int index, qint64 amount, qint64 total) {
                const Slot* s = findSlot(index);
                if (s &&
                    (s->Http->State() == HttpControl::Receiving || s->Http->State() == HttpControl::Sending))
                    emit Progress(index, amount, total);
            });
            s.tmrDelay = new QTimer(this);
            s.tmrDelay->setSingleShot(true);
            // The pause the user set is a minimum towards the engine; a coarse timer fires up to 5% early.
            s.tmrDelay->setTimerType(Qt::PreciseTimer);
            s.tmrDelay->setInterval(kDesignDelayMs);
            connect(s.tmrDelay, &QTimer::timeout, this, [this, i] { SetHTTP(i); });
            s.tmrHttpTimeout = new QTimer(this);
            s.tmrHttpTimeout->setSingleShot(true);
            s.tmrHttpTimeout->setInterval(kDesignTimeOutMs);
            connect(s.tmrHttpTimeout, &QTimer::timeout, this, [this, i] { onHttpTimeout(i); });

            // Settings override the design intervals only when positive: a time-out that converts
            // to 0 ms keeps 30000 ms.
            transport::ApplyProxy(*s.Http, m_settings.AccessType, m_settings.Proxy, m_settings.Port,
                                  m_settings.UserName, m_settings.Password);
            const int timeOut = transport::TimeOutMilliseconds(m_settings.TimeOut);
            if (timeOut > 0)
                s.tmrHttpTimeout->setInterval(timeOut);
            const int delay = transport::DelayMilliseconds(m_settings.TimeDelay);
            if (delay > 0)
                s.tmrDelay->setInterval(delay);
            s.Status = StatusActive;
        }
        m_loaded = true;
    } catch (const std::exception& e) {
        // A failure partway leaves m_loaded unset, and Completed uses index 0 since no slot is
        // meant.
        const QString text = QStringLiteral("frmRanking_Load_Error: ") + vb::describe(e);
        emit Completed(0, CodeLoadError, text);
        modCommon::WriteLog(text);
    }
}

bool frmRanking::Unload() {
    // Stops at the first busy slot and aborts only that one; StatusUnloading makes its onHttpState
    // call Unload again, which then finds any other busy slot.
    for (int i = 1; i < m_slots.size(); ++i) {
        Slot& s = m_slots[i];
        if (s.Http && s.Http->Busy()) {
            s.Http->Abort();
            s.Status = StatusUnloading;
            return false;
        }
    }
    releaseSlots();
    m_tmrCancel.stop();
    m_loaded = false;
    emit Unloaded();
    return true;
}

void frmRanking::releaseSlots() {
    // Element 0 has only null pointers, which the inner loop skips.
    for (Slot& s : m_slots) {
        // Deleted later: this may run inside a slot's own state signal.
        for (QObject* object : {static_cast<QObject*>(s.Http), static_cast<QObject*>(s.tmrDelay),
                                static_cast<QObject*>(s.tmrHttpTimeout)}) {
            if (!object)
                continue;
            // Disconnected before the abort, so an aborted request never reaches onHttpState and
            // raises no Completed.
            disconnect(object, nullptr, this, nullptr);
            if (auto* timer = qobject_cast<QTimer*>(object))
                timer->stop();
            object->deleteLater();
        }
        if (s.Http)
            s.Http->Abort();
    }
    // Afterwards findSlot returns null and slot throws for every index.
    m_slots.clear();
}

frmRanking::Slot& frmRanking::slot(int Index) {
    // Throws for an index outside 1 to size - 1 or a slot without a control; each caller's catch
    // turns that into its own Completed code.
    if (Index < 1 || Index >= m_slots.size() || !m_slots[Index].Http)
        throw vb::VbError(vb::ErrSubscript);
    return m_slots[Index];
}

const frmRanking::Slot* frmRanking::findSlot(int Index) const {
    if (Index < 1 || Index >= m_slots.size() || !m_slots[Index].Http)
        return nullptr;
    return &m_slots[Index];
}

void frmRanking::getSocketSetting() {
    try {
        m_settings.AccessType = 1;
        // A failing Read is only logged; m_settings keeps the AccessType of 1 set just before and
        // whatever else it held.
        m_settings.Read(true, TransportConnectionSettings::TimeOutWidth::Long);
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmRanking_GetsocketSetting error :  ") + vb::describe(e));
    }
}

void frmRanking::ResetSocket1(int Index) {
    Slot& s = slot(Index);
    // URL and Method are not cleared here; callers set them next. Resetting Status lifts an
    // earlier Cancelled.
    s.Reply.clear();
    s.PostData.clear();
    s.Status = StatusActive;
    s.TimedOut = false;
}

void frmRanking::Connect(int Index, const TransportRequest& Item, bool bDelay, HttpControl::ReplyWork work) {
    try {
        Slot& s = slot(Index);
        // A busy slot drops the request silently: no Completed is emitted for it.
        if (s.Http->State() != HttpControl::Idle)
            return;
        // A new request replaces one still waiting for its pacing time.
        s.tmrDelay->stop();
        ResetSocket1(Index);
        s.URL = Item.URL;
        s.Method = Item.SubmitMethod;
        s.Http->SetReplyWork(std::move(work));
        // An empty body keeps the cleared PostData from ResetSocket1.
        if (!Item.PostData.isEmpty())
            s.PostData = Item.PostData;
        // Service requests skip pacing and are always posted with the service headers, whatever
        // SubmitMethod says.
        if (Item.UsesWebSearchService) {
            s.Http->SetURL(Item.URL);
            s.tmrHttpTimeout->start();
            s.Http->Post(Item.PostData, serviceHeaderLines(Item.PostData));
        } else if (bDelay && m_settings.TimeDelay >= 1) {
            s.tmrDelay->start();
        } else {
            SetHTTP(Index);
        }
    } catch (const std::exception& e) {
        // For an invalid Index findSlot is null, so the log has no URL and Completed carries empty
        // data.
        const Slot* s = findSlot(Index);
        modCommon::WriteLog(QStringLiteral("frmRanking_Connect_Error: ") +
                            transport::NumberAndDescription(e) + QStringLiteral("\r\nURL: ") +
                            (s ? s->URL : QString()));
        emit Completed(Index, CodeConnectError, s ? s->Reply : QString());
        transport::ResetMousePointer();
    }
}

bool frmRanking::canSendAhead(int Index, const TransportRequest& request, bool bDelay) const {
    // Only an immediate plain GET on an existing slot qualifies: service requests, posts and paced
    // sends are refused.
    const Slot* s = findSlot(Index);
    return s && !request.UsesWebSearchService && !transport::IsPost(request.SubmitMethod) &&
           !(bDelay && m_settings.TimeDelay >= 1);
}

bool frmRanking::RevokeSendAhead(int Index) {
    const Slot* s = findSlot(Index);
    return s && s->Http->RevokeNextRequest();
}

void frmRanking::SetHTTP(int Index) {
    try {
        Slot& s = slot(Index);
        // Cleared so a flag left by an earlier aborted request cannot turn this one's reply into a
        // time-out.
        s.TimedOut = false;
        s.Http->SetURL(s.URL);
        s.tmrHttpTimeout->start();
        if (!transport::IsPost(s.Method))
            s.Http->Get();
        else
            s.Http->Post(s.PostData);
    } catch (const std::exception& e) {
        const Slot* s = findSlot(Index);
        modCommon::WriteLog(QStringLiteral("frmRanking_SetHTTP_Error: ") +
                            transport::NumberAndDescription(e) + QStringLiteral("\r\nURL: ") +
                            (s ? s->URL : QString()));
        emit Completed(Index, CodeSendError, s ? s->Reply : QString());
        transport::ResetMousePointer();
    }
}

void frmRanking::Connect1(int Index, const QString& URL, const QString& Method, const QString& PostData) {
    try {
        Slot& s = slot(Index);
        if (s.Http->State() != HttpControl::Idle)
            return;
        s.tmrDelay->stop();
        ResetSocket1(Index);
        s.URL = URL;
        s.Method = Method;
        s.Http->SetReplyWork({});
        if (!PostData.isNull())
            s.PostData = PostData;
        SetHTTP(Index);
    } catch (const std::exception& e) {
        const Slot* s = findSlot(Index);
        modCommon::WriteLog(QStringLiteral("frmRanking_connect1_Error: ") +
                            transport::NumberAndDescription(e) + QStringLiteral("\r\nURL: ") +
                            (s ? s->URL : URL));
        emit Completed(Index, CodeConnect1Error, s ? s->Reply : QString());
        transport::ResetMousePointer();
    }
}

void frmRanking::onHttpState(int Index) {
    Slot* s = const_cast<Slot*>(findSlot(Index));
    // Only the change to Idle ends a request; every other state change is ignored.
    if (!s || s->Http->State() != HttpControl::Idle)
        return;
    s->tmrHttpTimeout->stop();
    transport::ResetMousePointer();
    switch (s->Status) {
    // Unload is retried from here because this slot's aborted request has just ended.
    case StatusUnloading:
        Unload();
        return;
    // A cancelled slot emits nothing; Disconnect's caller learns of the end through Cancelled
    // instead.
    case StatusCancelled:
        return;
    default:
        break;
    }
    if (s->TimedOut) {
        // A time-out is a failure: what arrived before it is not a reply.
        s->TimedOut = false;
        s->Reply.clear();
        emit Completed(Index, CodeTimeOut, QStringLiteral("Time out"));
        return;
    }
    s->Reply = s->Http->ReplyText();
    const QString reply = s->Reply; // the handler may start the slot's next request
    emit Completed(Index, CodeOK, reply);
}

void frmRanking::onHttpTimeout(int Index) {
    Slot* s = const_cast<Slot*>(findSlot(Index));
    if (!s)
        return;
    s->tmrHttpTimeout->stop();
    // A busy control is aborted with TimedOut set, and onHttpState reports the time-out once the
    // control is Idle; only an already idle control reports it here.
    if (s->Http->State() != HttpControl::Idle) {
        s->TimedOut = true;
        s->Http->Abort();
    } else {
        emit Completed(Index, CodeTimeOut, QStringLiteral("Time out"));
    }
}

void frmRanking::Disconnect() {
    try {
        // Bounded by both counts, since setConnections can change m_Connections after Load built
        // the slots.
        for (int i = 1; i <= m_Connections && i < m_slots.size(); ++i) {
            Slot& s = slot(i);
            // No request leaves after Cancelled: pacing waits end too.
            if (s.tmrDelay->isActive()) {
                s.tmrDelay->stop();
                s.Status = StatusCancelled;
            }
            if (s.Http->State() != HttpControl::Idle) {
                s.Status = StatusCancelled;
                s.Http->Abort();
            }
        }
        // Started even when nothing was busy, so Cancelled still arrives on the first tick, 800 ms
        // later.
        m_tmrCancel.start();
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmRanking_Disconnect_error: ") +
                            transport::NumberAndDescription(e));
    }
}

void frmRanking::onCancelTick() {
    for (int i = 1; i < m_slots.size(); ++i) {
        // Closing already counts as finished, and a slot without a control counts as idle.
        const int state = m_slots[i].Http ? m_slots[i].Http->State() : HttpControl::Idle;
        if (state != HttpControl::Idle && state != HttpControl::Closing)
            return;
    }
    m_tmrCancel.stop();
    emit Cancelled();
}

void frmRanking::setReplyLimit(qint64 bytes) {
    m_replyLimit = bytes;
    // Applies to the existing controls as well as to those a later Load creates.
    for (Slot& s : m_slots)
        if (s.Http)
            s.Http->SetReplyLimit(bytes);
}

int frmRanking::StatusCode(int Index) const {
    const Slot* s = findSlot(Index);
    // A slot that does not exist reads as having had no reply, like the other queries below.
    return s ? s->Http->StatusCode() : 0;
}

std::shared_ptr<HttpReplyResult> frmRanking::ReplyResult(int Index) const {
    const Slot* s = findSlot(Index);
    return s ? s->Http->ReplyResult() : nullptr;
}

bool frmRanking::TransferFailed(int Index) const {
    const Slot* s = findSlot(Index);
    return s && s->Http->TransferError() != 0;
}

int frmRanking::TimeOutInterval(int Index) const {
    const Slot* s = findSlot(Index);
    return s ? s->tmrHttpTimeout->interval() : -1;
}

int frmRanking::DelayInterval(int Index) const {
    const Slot* s = findSlot(Index);
    return s ? s->tmrDelay->interval() : -1;
}

HttpControl* frmRanking::Http(int Index) const {
    const Slot* s = findSlot(Index);
    return s ? s->Http : nullptr;
}
