/*
 * Runs a pool of numbered slots, each with its own HttpControl, time-out timer and pacing timer,
 * and reports the end of every request through Completed with the slot's index. Load builds slots
 * 1 to m_Connections and takes the proxy and the pacing delay from the global preference. Connect1
 * and Connect take a slot over, cancelling whatever it was doing, and then either send through
 * SetHTTP at once or after a random pacing wait. onHttpState turns each return to Idle into a
 * Completed code and counts attempts that got no answer, raising ConnectionFailed when too many
 * fall within one window. Disconnect cancels the running slots and polls until every control is
 * idle, then raises Cancelled or finishes a deferred Unload.
 */
#include "lookup/frmHTTP2.h"

#include "core/clsPreference.h"
#include "core/modCommon.h"
#include "core/modGlobals.h"
#include "platform/net/HttpControl.h"
#include "platform/vb/VbError.h"
#include "platform/vb/VbNumber.h"
#include "platform/vb/VbText.h"

#include <cmath>
#include <random>

namespace {

// Each slot's pacing interval until Load or Connect1 sets a random wait.
constexpr int kDesignDelayMs = 300;
// How often onCancelTick checks, after Disconnect, whether every control has gone idle.
constexpr int kCancelPollMs = 800;
// Used twice: as the failure count at which ConnectionFailed is raised, and as the number of
// counted replies after which every counter starts over.
constexpr int kEmptyReplyWindow = 20;

clsPreference& preference() {
    // A missing preference object becomes an exception, which the calling method's handler logs.
    if (!g_oPreference)
        throw vb::VbError(vb::ErrObjectNotSet);
    return *g_oPreference;
}

void applyPreferenceProxy(HttpControl& control) {
    const clsPreference& settings = preference();
    transport::ApplyProxy(control, settings.AccessType(), settings.Proxy(), settings.Port(),
                          settings.HTTPUserName(), settings.HTTPPassword());
}

// The Content-Type line comes first and the length line second; SetHTTP depends on that order when
// it replaces index 0. The length counts UTF-8 bytes, so "é" adds 2.
QStringList soapHeaderLines(const QString& postData) {
    // Qt sends the one Content-Length from the body's bytes; this line documents the request form.
    return {QStringLiteral("Content-Type: text/xml\r\n"), QStringLiteral("Content-length: ") +
                                                              QString::number(postData.toUtf8().size()) +
                                                              QStringLiteral("\r\n")};
}

} // namespace

frmHTTP2::frmHTTP2(QObject* parent) : QObject(parent) {
    m_tmrCancel.setInterval(kCancelPollMs);
    connect(&m_tmrCancel, &QTimer::timeout, this, &frmHTTP2::onCancelTick);
}

frmHTTP2::~frmHTTP2() {
    releaseSlots();
}

void frmHTTP2::setConnections(int connections) {
    // A new pool size starts a fresh failure window; the slots themselves are rebuilt only by
    // Load.
    m_Connections = connections;
    m_failureCount = 0;
    m_dataSeen = false;
}

void frmHTTP2::Load() {
    QString trace;
    try {
        // The trace names the step in progress, so a failure's log line shows how far Load got.
        trace = QStringLiteral("set m_arryResults");
        if (m_Connections < 1)
            throw vb::VbError(vb::ErrInvalidCall,
                              QStringLiteral("frmHttp.Form_load: Invalid Connection Value"));
        releaseSlots();
        // Index 0 stays empty, so slot numbers match the indexes the controls carry; findSlot
        // refuses 0.
        m_arryResults.resize(m_Connections + 1);
        m_failureCount = 0;
        m_dataSeen = false;
        trace = QStringLiteral("initial control setting");
        for (int i = 1; i <= m_Connections; ++i) {
            Slot& s = m_arryResults[i];
            trace = QStringLiteral("Load Http1");
            s.Http1 = makeControl(i);
            trace = QStringLiteral("Load tmrHttpTimeout");
            s.tmrHttpTimeout = new QTimer(this);
            s.tmrHttpTimeout->setSingleShot(true);
            // Each lambda holds its own slot number, so a timer always acts on the slot it belongs
            // to.
            connect(s.tmrHttpTimeout, &QTimer::timeout, this, [this, i] { onHttpTimeout(i); });
            s.tmrDelay = new QTimer(this);
            s.tmrDelay->setSingleShot(true);
            // The pause is a minimum towards the engine; a coarse timer fires up to 5% early.
            s.tmrDelay->setTimerType(Qt::PreciseTimer);
            s.tmrDelay->setInterval(kDesignDelayMs);
            connect(s.tmrDelay, &QTimer::timeout, this, [this, i] { SetHTTP(i); });
            trace = QStringLiteral("set g_oPreference");
            const clsPreference& settings = preference();
            applyPreferenceProxy(*s.Http1);
            // Read again for every slot, and the same for all of them; the delay decides whether
            // Connect1 paces at all.
            m_pacingDelay = vb::CInt(vb::CDbl(settings.TimeDelay()));
            trace = QStringLiteral("set lTimeDelay");
            if (vb::Val(settings.TimeDelay()) > 0) {
                // Example: a TimeDelay of "10" gives waits from 5000 to 24000 ms (see
                // GetRandomTime).
                const long wait = GetRandomTime(m_pacingDelay);
                if (wait > 0)
                    s.tmrDelay->setInterval(static_cast<int>(wait));
            }
            trace = QStringLiteral("set m_arryResults(i).iStatus");
            s.iStatus = StatusReset;
            s.Received = false;
        }
        // Set only after every slot has been built; a failure part of the way through leaves it
        // unchanged.
        m_loaded = true;
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmHTTP_FormLoad: ") + vb::describe(e) + QStringLiteral(". ") +
                            trace + QStringLiteral(". Connection=") + QString::number(m_Connections));
    }
}

HttpControl* frmHTTP2::makeControl(int Index) {
    // The control carries the slot index, so its StateChanged and Error signals name the slot back
    // to onHttpState and onHttpError.
    auto* control = new HttpControl(Index, this);
    control->SetUserAgent(QString::fromLatin1(UserAgent));
    connect(control, &HttpControl::StateChanged, this, &frmHTTP2::onHttpState);
    connect(control, &HttpControl::Error, this, &frmHTTP2::onHttpError);
    return control;
}

void frmHTTP2::dropControl(HttpControl* control) {
    if (!control)
        return;
    // Its running request is lost without an event; deleted later, as this may run inside its signal.
    disconnect(control, nullptr, this, nullptr);
    control->Abort();
    control->deleteLater();
}

void frmHTTP2::releaseSlots() {
    for (Slot& s : m_arryResults) {
        dropControl(s.Http1);
        for (QTimer* timer : {s.tmrHttpTimeout, s.tmrDelay}) {
            if (!timer)
                continue;
            timer->stop();
            disconnect(timer, nullptr, this, nullptr);
            timer->deleteLater();
        }
    }
    // Slot 0 and slots without a control or timers are skipped through the null checks above.
    m_arryResults.clear();
}

bool frmHTTP2::Unload() {
    try {
        for (int i = 1; i < m_arryResults.size(); ++i) {
            // Any running slot defers the unload. Disconnect cancels it, onCancelTick calls Unload
            // again once every control is idle, and m_unloading keeps the cancelled slots from
            // raising Completed.
            if (m_arryResults[i].iStatus == StatusInProgress) {
                m_unloading = true;
                Disconnect();
                return false;
            }
        }
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("Form_QueryUnload_Error: ") + vb::describe(e) +
                            QStringLiteral("\r\nstart unload form ...") + QString::number(m_Connections) +
                            QStringLiteral("\r\ndisconnecting ...") +
                            QString::number(m_arryResults.size() - 1) +
                            QStringLiteral(", i=0\r\n-----------"));
    }
    releaseSlots();
    m_tmrCancel.stop();
    m_loaded = false;
    m_unloading = false;
    emit Unloaded();
    return true;
}

frmHTTP2::Slot& frmHTTP2::slot(int Index) {
    // Throws a subscript error for index 0, an index past the pool or a slot without a control;
    // findSlot returns null in the same cases for callers that must not throw.
    Slot* s = findSlot(Index);
    if (!s)
        throw vb::VbError(vb::ErrSubscript);
    return *s;
}

frmHTTP2::Slot* frmHTTP2::findSlot(int Index) {
    if (Index < 1 || Index >= m_arryResults.size() || !m_arryResults[Index].Http1)
        return nullptr;
    return &m_arryResults[Index];
}

const frmHTTP2::Slot* frmHTTP2::findSlot(int Index) const {
    // The lookup changes nothing, so the const overload shares it.
    return const_cast<frmHTTP2*>(this)->findSlot(Index);
}

void frmHTTP2::takeOver(int Index) {
    Slot& s = slot(Index);
    const int state = s.Http1->State();
    // A busy slot gets a fresh control, and its old request ends without Completed, because
    // dropControl has cut the old control's signals.
    if (state != HttpControl::Idle) {
        modCommon::WriteLog(QStringLiteral("Connect_Abort: m_arryResults=EnumTimeOut : Index=") +
                            QString::number(Index) + QStringLiteral(", State=") + QString::number(state) +
                            QStringLiteral(", URL=") + s.Http1->URL());
        ResetHTTPControl(Index);
    }
    // The slot's earlier request, running or waiting for its pacing time, is replaced whole.
    s.tmrHttpTimeout->stop();
    s.tmrDelay->stop();
    s.Reply.clear();
    s.PostData.clear();
    s.iStatus = StatusReset;
    s.Received = false;
    s.ViaService = false;
}

void frmHTTP2::armTimeOut(int Index) {
    try {
        Slot& s = slot(Index);
        clsPreference& settings = preference();
        // An empty or non-numeric setting is written back as "60" for every later request.
        if (settings.TimeOut().isEmpty() || !vb::IsNumeric(settings.TimeOut()))
            settings.setTimeOut(QStringLiteral("60"));
        long long ms = 60000;
        try {
            ms = vb::CLng(vb::CDbl(settings.TimeOut()) * 1000.0);
        } catch (const std::exception&) {
            ms = 60000;
        }
        // Example: "30" gives 30000 ms and "62" keeps 62000, but "70" gives 70000, which is over
        // the limit and falls back to 60000. A failed conversion also gives 60000.
        if (ms > 62000)
            ms = 60000;
        // A time-out of 0 or less means none (a zero timer would end every request at once).
        if (ms > 0)
            s.tmrHttpTimeout->start(static_cast<int>(ms));
    } catch (const std::exception&) {
    }
}

void frmHTTP2::Connect1(int Index, const TransportRequest& Item, bool bDelay) {
    try {
        takeOver(Index);
        Slot& s = slot(Index);
        s.URL = Item.URL;
        s.Method = Item.SubmitMethod;
        // An empty body keeps the one takeOver cleared.
        if (!Item.PostData.isEmpty())
            s.PostData = Item.PostData;
        // A service request goes out at once with SOAP headers; only other requests wait for
        // pacing, and only when bDelay asks for it.
        if (Item.UsesWebSearchService) {
            s.ViaService = true;
            SetHTTP(Index);
        } else if (m_pacingDelay > 0 && bDelay) {
            s.tmrDelay->setInterval(static_cast<int>(GetRandomTime(m_pacingDelay)));
            s.tmrDelay->start();
        } else {
            SetHTTP(Index);
        }
    } catch (const std::exception& e) {
        const Slot* s = findSlot(Index);
        modCommon::WriteLog(QStringLiteral("frmHTTP_Connect_Error: ") + transport::NumberAndDescription(e) +
                            QStringLiteral("\r\nURL: ") + (s ? s->URL : Item.URL));
        // The reply handed over is the slot's text so far, which takeOver has just cleared.
        emit Completed(Index, CodeConnect1Error, s ? s->Reply : QString());
        transport::ResetMousePointer();
    }
}

void frmHTTP2::Connect(int Index, const QString& URL, const QString& Method, const QString& PostData) {
    // Connect never paces. A null PostData leaves the body cleared, while an empty but non-null
    // string is stored.
    const QString absolute = modCommon::AddHTTPToURL(URL);
    try {
        takeOver(Index);
        Slot& s = slot(Index);
        s.URL = absolute;
        s.Method = Method;
        if (!PostData.isNull())
            s.PostData = PostData;
        SetHTTP(Index);
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmHTTP_Connect_Error: ") + transport::NumberAndDescription(e) +
                            QStringLiteral("\r\nURL: ") + absolute);
        emit Completed(Index, CodeConnectError,
                       QStringLiteral("Connect Error: ") + transport::NumberAndDescription(e));
    }
}

void frmHTTP2::SetHTTP(int Index) {
    try {
        Slot& s = slot(Index);
        // The time-out runs from the moment the request leaves, not from the start of a pacing wait.
        armTimeOut(Index);
        s.Http1->SetURL(s.URL);
        // onHttpState reports only slots in progress or cancelled, so this status is set before
        // the request leaves.
        s.iStatus = StatusInProgress;
        // A service request posts with SOAP headers whatever Method says; the keyword-builder
        // connection is checked before GET or POST.
        if (s.ViaService) {
            s.Http1->Post(s.PostData, soapHeaderLines(s.PostData));
        } else if (vb::EqualsNoCase(m_ConnectionType, QStringLiteral("KeywordBuilderGoogle"))) {
            // The body goes out as UTF-8, and says so.
            QStringList lines = soapHeaderLines(s.PostData);
            lines[0] = QStringLiteral("Content-Type: text/xml; charset=utf-8\r\n");
            lines.append(QStringLiteral("SOAPaction: \"\""));
            s.Http1->Post(s.PostData, lines);
        } else if (!transport::IsPost(s.Method)) {
            s.Http1->Get();
        } else {
            s.Http1->Post(s.PostData);
        }
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmHTTP_SetHTTP_Error: ") + vb::describe(e));
    }
}

void frmHTTP2::onHttpState(int Index) {
    try {
        Slot* s = findSlot(Index);
        if (!s)
            return;
        const int state = s->Http1->State();
        // Data arriving marks the attempt as connected, even if no status code comes with it.
        if (state == HttpControl::BodyStarted) {
            s->Received = true;
            return;
        }
        if (state != HttpControl::Idle)
            return;
        s->tmrHttpTimeout->stop();
        const QString url = s->Http1->URL();
        // Ends a request: 200–399 with text gives that code and text and sets m_dataSeen; 200–399
        // with no text gives CodeDataEmpty; any other code, 0 for no reply included, is passed on
        // with its text.
        if (s->iStatus == StatusInProgress) {
            s->iStatus = StatusDone;
            const int code = s->Http1->StatusCode();
            s->Reply = s->Http1->ReplyText();
            const QString reply = s->Reply;
            // A reply with an HTTP status came from a server that was reached, empty or not: only
            // attempts that got no status at all failed to connect.
            const bool connected = s->Received || code > 0;
            const bool answered = code >= 200 && code <= 399;
            if (answered && !reply.isEmpty()) {
                emit Completed(Index, code, reply);
                m_dataSeen = true;
            } else if (answered) {
                emit Completed(Index, CodeDataEmpty, QStringLiteral("Connection Error(Data Empty) - ") + url);
            } else {
                emit Completed(Index, code, reply);
            }
            // Counted only while the window has seen no data. The count is compared before it
            // grows, so the 21st unconnected attempt, finding 20, raises ConnectionFailed, and so
            // does each one after it until the counters are reset.
            if (!connected && !m_dataSeen) {
                if (m_failureCount == kEmptyReplyWindow)
                    emit ConnectionFailed();
                else
                    ++m_failureCount;
            }
            // Answered replies and unconnected attempts advance m_replyCount, but replies with
            // other statuses do not. The 21st counted event resets all three counters, so the
            // failure count looks back over one window only.
            if (answered || !connected) {
                ++m_replyCount;
                if (m_replyCount > kEmptyReplyWindow) {
                    m_replyCount = 0;
                    m_failureCount = 0;
                    m_dataSeen = false;
                }
            }
        } else if (s->iStatus == StatusCancelled) {
            s->iStatus = StatusDone;
            if (m_unloading)
                return;
            const QString reply = s->Http1->ReplyText();
            if (reply.isEmpty())
                emit Completed(Index, CodeCancel, QStringLiteral("Connection Error(Cancel) - ") + url);
            else
                emit Completed(Index, s->Http1->StatusCode(), reply);
        }
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("Http1_State_Error: ") + vb::describe(e));
    }
}

void frmHTTP2::onHttpError(int Index, long number, const QString& description) {
    // Only logged; the slot's end is still reported by the Idle state change.
    if (!m_LogError)
        return;
    const Slot* s = findSlot(Index);
    modCommon::WriteLog(QStringLiteral("Http_Error: ") + QString::number(number) + QStringLiteral(" - ") +
                        description + QStringLiteral(". Error URL: ") + (s ? s->Http1->URL() : QString()));
}

void frmHTTP2::onHttpTimeout(int Index) {
    try {
        Slot& s = slot(Index);
        s.tmrHttpTimeout->stop();
        s.iStatus = StatusDone;
        // The control is replaced, and the old one's signals are cut, so CodeTimeOut is the only
        // report of this request.
        ResetHTTPControl(Index);
        emit Completed(Index, CodeTimeOut, QStringLiteral("Time out"));
    } catch (const std::exception&) {
    }
}

void frmHTTP2::ResetHTTPControl(int Index) {
    try {
        Slot& s = slot(Index);
        dropControl(s.Http1);
        s.Http1 = makeControl(Index);
        modCommon::WriteLog(QStringLiteral("Reload Socket ..."));
        // The new control takes the preference proxy; an exception here is swallowed, and the
        // control is kept as made.
        applyPreferenceProxy(*s.Http1);
    } catch (const std::exception&) {
    }
}

long frmHTTP2::GetRandomTime(int Seconds) {
    // One source, seeded once: reseeding from the clock gave equal waits to slots started together.
    static std::mt19937 generator{std::random_device{}()};
    try {
        // Example: Seconds 3 gives low 5 and waits from 5 to 24 s; Seconds 30 gives low 25 and n
        // from 25 to 64, with anything over 60 s capped at 60000 ms.
        const long long low = std::max<long long>(static_cast<long long>(Seconds) - 5, 5);
        const float r = std::uniform_real_distribution<float>(0.0f, 1.0f)(generator);
        const long long n = static_cast<long long>(std::floor(static_cast<double>(low + 15) * r + low));
        return static_cast<long>(std::min<long long>(n * 1000, 60000));
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("GetRandomTime_Error: ") + vb::describe(e));
        return 60000;
    }
}

void frmHTTP2::Disconnect() {
    int current = 0;
    try {
        for (int i = 1; i <= m_Connections && i < m_arryResults.size(); ++i) {
            current = i;
            Slot& s = slot(i);
            // No request leaves after Cancelled: pacing waits end too.
            s.tmrDelay->stop();
            if (s.iStatus == StatusInProgress) {
                s.iStatus = StatusCancelled;
                s.Http1->Abort();
            }
        }
        // Polling starts even when nothing was running, so Cancelled always follows once the
        // controls are idle.
        m_tmrCancel.start();
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmHttp_Disconnect_error: ") +
                            transport::NumberAndDescription(e) + QStringLiteral("\r\nstart Disconnect ...") +
                            QString::number(m_Connections) + QStringLiteral("\r\ndisconnecting ...") +
                            QString::number(m_arryResults.size() - 1) + QStringLiteral(", i=") +
                            QString::number(current) + QStringLiteral("\r\n-----------"));
        // After an error, Cancelled is raised at once, without waiting for the poll.
        emit Cancelled();
    }
}

void frmHTTP2::onCancelTick() {
    try {
        for (int i = 1; i < m_arryResults.size(); ++i) {
            const int state = m_arryResults[i].Http1 ? m_arryResults[i].Http1->State() : HttpControl::Idle;
            // A control that is neither Idle nor Closing means waiting another tick; a slot
            // without a control counts as idle.
            if (state != HttpControl::Idle && state != HttpControl::Closing)
                return;
        }
        m_tmrCancel.stop();
        if (m_unloading)
            Unload();
        else
            emit Cancelled();
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("tmrCancel_Timer_Error: ") + vb::describe(e));
    }
}

HttpControl* frmHTTP2::Http1(int Index) const {
    const Slot* s = findSlot(Index);
    return s ? s->Http1 : nullptr;
}

int frmHTTP2::SlotStatusOf(int Index) const {
    const Slot* s = findSlot(Index);
    // Returns -1 when the index has no slot.
    return s ? s->iStatus : -1;
}

int frmHTTP2::TimeOutInterval(int Index) const {
    const Slot* s = findSlot(Index);
    // The interval of the last time-out started on the slot, or -1 when the index has no slot.
    return s ? s->tmrHttpTimeout->interval() : -1;
}

int frmHTTP2::DelayInterval(int Index) const {
    // The pacing interval of the slot's last Load or Connect1, or -1 when the index has no slot.
    const Slot* s = findSlot(Index);
    return s ? s->tmrDelay->interval() : -1;
}

bool frmHTTP2::IsPacing(int Index) const {
    const Slot* s = findSlot(Index);
    // True only while the slot waits to send its request.
    return s && s->tmrDelay->isActive();
}
