#include "platform/net/HttpControl.h"

#include "platform/storage/FileIO.h"
#include "platform/vb/LoopTurn.h"

#include <QNetworkReply>
#include <QPointer>
#include <QSslConfiguration>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <curl/curl.h>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <shared_mutex>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace httpengine {

class Engine;
struct Transfer;

// News for the controls of one thread. Engines add to it and queue one delivery while it holds
// news, so replies that end together reach their thread in one event and one wake-up.
class Inbox {
public:
    static std::shared_ptr<Inbox> forCurrentThread() {
        struct Holder {
            std::shared_ptr<Inbox> inbox = std::make_shared<Inbox>();
            ~Holder() {
                std::unique_lock alive(inbox->m_contextMutex);
                std::lock_guard lock(inbox->m_mutex);
                delete std::exchange(inbox->m_context, nullptr); // drops a queued delivery
                inbox->m_items.clear();
            }
        };
        thread_local Holder holder;
        return holder.inbox;
    }

    Inbox() : m_context(new QObject()) {}

    // Any thread.
    void add(std::shared_ptr<Transfer> transfer) {
        // The delivery is queued outside `m_mutex`: queueing is a system call, and the inbox's
        // thread must never wait for one to take its news. `m_contextMutex` only keeps the
        // context alive meanwhile.
        std::shared_lock alive(m_contextMutex);
        {
            std::lock_guard lock(m_mutex);
            if (!m_context)
                return; // the thread ended
            m_items.push_back(std::move(transfer));
            if (m_posted)
                return;
            m_posted = true;
        }
        QMetaObject::invokeMethod(
            m_context, [this] { deliver(); }, Qt::QueuedConnection);
    }

private:
    void deliver();

    std::shared_mutex m_contextMutex;
    std::mutex m_mutex;
    std::vector<std::shared_ptr<Transfer>> m_items;
    bool m_posted = false;
    QObject* m_context; // lives in the inbox's thread; null once that thread ended
};

// The request a control armed to follow its current run (HttpControl::SetNextRequest), shared
// by the run's transfers: the engine takes it at most once, the control may revoke it before.
struct NextRequest {
    std::mutex mutex;
    enum { Armed, Taken, Revoked } state = Armed;
    QString url;
    HttpControl::ReplyWork work;
};

// The control a run of requests belongs to: the owner's request and every request the engine sends
// after it by itself share one. The control empties it once, when it lets go of the run (Abort, its
// end, a request of its own in place of the one sent ahead); from then on the engine sends nothing
// more for the run and tells nothing of it, however far ahead it got while the owner's thread was
// busy. A run sends one request at a time, so `latest` is the only one that may still be running.
struct RunOwner {
    std::mutex mutex;
    HttpControl* control = nullptr;
    std::weak_ptr<Transfer> latest;

    HttpControl* owner() {
        std::lock_guard lock(mutex);
        return control;
    }
};

// What a request is sent with besides its address and body; a request sent ahead reuses it.
struct RequestSettings {
    QByteArray userAgent, proxy, proxyUser, proxyPassword, caBundle;
    qint64 replyLimit = HttpControl::DefaultReplyLimit;
    quint64 serial = 0; // the owner's settings it was made with
};

// One request, shared by its control (UI thread) and its engine thread. The request
// fields are written before the transfer is handed over and only read afterwards; the reply
// fields are guarded by `mutex`.

struct Transfer {
    // Request, fixed once handed to the engine.
    QByteArray url, verb, body;
    RequestSettings settings;
    std::vector<QByteArray> headerLines;
    HttpControl::ReplyWork work;
    // The address as the control was given it; read into `url` on the engine's thread.
    QString requestedUrl;
    // What the control held of its previous reply, released on the engine's thread.
    std::shared_ptr<HttpReplyResult> previousResult;
    QString previousText;
    QByteArray previousReply;

    // Engine side only.
    Engine* engine = nullptr;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    bool newsDue = false;  // to be told to the owner at the end of the engine's round
    bool tooLarge = false; // ended for a reply beyond replyLimit
    char errorText[CURL_ERROR_SIZE] = {};
    QString refusal;  // why the request was never sent
    QByteArray whole; // the body so far; read by the reply thread once the transfer ended

    std::weak_ptr<Transfer> self;
    std::shared_ptr<Inbox> inbox; // of the owner's thread
    std::shared_ptr<RunOwner> run;
    std::mutex mutex;
    bool newsPosted = false;
    QByteArray pending; // body bytes the owner has not taken yet
    int status = 0;
    bool headersDone = false;
    qint64 received = 0, total = -1;
    qint64 sent = 0, sendTotal = 0;
    bool sentNews = false;
    bool done = false;
    CURLcode result = CURLE_OK;
    QString resultText;
    std::shared_ptr<Transfer> followUp; // sent by the engine after this one (see HttpReplyResult)
    // The owner's next request, sent at the end of its run; the owner may set it while this runs.
    std::shared_ptr<NextRequest> next;
    // Made off the UI thread from a complete body.
    QString text;
    bool textReady = false;
    std::shared_ptr<HttpReplyResult> workResult;
};

namespace {

QList<QSslCertificate>& trustedCaCertificates() {
    static QList<QSslCertificate> certificates;
    return certificates;
}

// PEM of the system's CAs and the extra trusted ones; empty while there are no extra ones.
QByteArray& caBundle() {
    static QByteArray bundle;
    return bundle;
}

void rebuildCaBundle() {
    QByteArray bundle;
    if (!trustedCaCertificates().isEmpty()) {
        for (const QSslCertificate& certificate : QSslConfiguration::systemCaCertificates())
            bundle += certificate.toPem();
        for (const QSslCertificate& certificate : trustedCaCertificates())
            bundle += certificate.toPem();
    }
    caBundle() = bundle;
}

QString onlyHttpText(const QString& url) {
    return QStringLiteral("Only http and https addresses can be requested: ") + url;
}

int networkErrorFor(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_CONNECT:
        return QNetworkReply::ConnectionRefusedError;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
        return QNetworkReply::RemoteHostClosedError;
    case CURLE_COULDNT_RESOLVE_HOST:
        return QNetworkReply::HostNotFoundError;
    case CURLE_OPERATION_TIMEDOUT:
        return QNetworkReply::TimeoutError;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return QNetworkReply::SslHandshakeFailedError;
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QNetworkReply::ProxyNotFoundError;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return QNetworkReply::ProtocolUnknownError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

} // namespace

// One engine thread and its multi handle. Commands come in through a locked queue and a wake-up
// of curl's poll; news goes out at the end of each round of transfers, as one queued call per
// owner, so a reply that arrives whole wakes its owner once. A complete reply is decoded and its
// work done here, between rounds: handing it to another thread would cost a wake-up per page.
class Engine : public std::enable_shared_from_this<Engine> {
public:
    Engine() {
        static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        Q_UNUSED(initialised);
        m_multi = curl_multi_init();
        // Our own wake-up: an eventfd costs the waking thread less than curl's socket pair.
        m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        curl_multi_setopt(m_multi, CURLMOPT_MAXCONNECTS, 64L);
        m_thread = std::thread([this] { run(); });
        // Named here, not by the thread itself: it is known by its name from the moment it exists.
        pthread_setname_np(m_thread.native_handle(), "http-engine");
    }
    ~Engine() {
        {
            std::lock_guard lock(m_commandsMutex);
            m_stopping = true;
        }
        wake();
        m_thread.join();
        for (CURL* easy : m_idleHandles)
            curl_easy_cleanup(easy);
        curl_multi_cleanup(m_multi);
        if (m_wakeFd >= 0)
            ::close(m_wakeFd);
    }

    // Called with the transfer's mutex held: true when the owner is to be told, by `postNews` once
    // the mutex is released (the owner's thread waits for that mutex).
    static bool newsToPost(Transfer* t) {
        if (t->newsPosted || !t->run->owner())
            return false;
        t->newsPosted = true;
        return true;
    }
    static void postNews(Transfer* t) { t->inbox->add(t->self.lock()); }

    // Controls are spread over a few engines, one per two processors, from two up to four, so
    // the reply work of one control's pages seldom waits for another's. Not more: a request for
    // an engine that sleeps costs the UI thread a wake-up, and busier engines need fewer. A
    // control keeps its engine (and so its connections) for life; an engine's thread ends with
    // its last control.
    static std::shared_ptr<Engine> forNewControl() {
        static std::mutex mutex;
        static std::vector<std::weak_ptr<Engine>> engines(
            std::clamp(std::thread::hardware_concurrency() / 2, 2u, 4u));
        static size_t next = 0;
        std::lock_guard lock(mutex);
        std::weak_ptr<Engine>& slot = engines[next++ % engines.size()];
        std::shared_ptr<Engine> engine = slot.lock();
        if (!engine) {
            engine = std::make_shared<Engine>();
            slot = engine;
        }
        return engine;
    }

    void start(std::shared_ptr<Transfer> transfer) { command({std::move(transfer), false}); }

    // A control's previous reply, released here at the engine's next round (pages are large: freeing
    // them costs the UI thread system calls); no wake-up: the poll ends within a second.
    struct Leftover {
        std::shared_ptr<HttpReplyResult> result;
        QString text;
        QByteArray reply;
    };
    void release(Leftover leftover) {
        std::lock_guard lock(m_commandsMutex);
        m_leftovers.push_back(std::move(leftover));
    }
    void stop(std::shared_ptr<Transfer> transfer) { command({std::move(transfer), true}); }

private:
    struct Command {
        std::shared_ptr<Transfer> transfer;
        bool stop;
    };

    void command(Command next) {
        bool sleeping = false;
        {
            std::lock_guard lock(m_commandsMutex);
            m_commands.push_back(std::move(next));
            // A thread that is not waiting in curl's poll sees the command before it waits.
            sleeping = m_polling;
            m_polling = false;
        }
        if (sleeping && !wakeAtEndOfTurn())
            wake();
    }

    // The requests an event loop starts while it handles one batch of replies go to the engine
    // with one wake-up: each wake-up of a sleeping thread costs the caller a system call and the
    // engine a round of its own. False when the calling thread has no event loop.
    bool wakeAtEndOfTurn() {
        thread_local std::vector<std::shared_ptr<Engine>> due;
        if (due.empty() && !loopturn::atEnd([] {
                std::vector<std::shared_ptr<Engine>> engines;
                engines.swap(due);
                for (const auto& engine : engines)
                    engine->wake();
            }))
            return false;
        due.push_back(shared_from_this());
        return true;
    }

    void wake() {
        if (m_wakeFd < 0) {
            curl_multi_wakeup(m_multi);
            return;
        }
        (void)::eventfd_write(m_wakeFd, 1);
    }

    void run() {
        for (;;) {
            std::deque<Command> commands;
            std::vector<Leftover> leftovers; // released with this round
            bool stopping = false;
            {
                std::lock_guard lock(m_commandsMutex);
                commands.swap(m_commands);
                leftovers.swap(m_leftovers);
                stopping = m_stopping;
            }
            for (Command& c : commands) {
                if (c.stop)
                    finish(c.transfer, CURLE_ABORTED_BY_CALLBACK, false);
                else
                    add(c.transfer);
            }
            if (stopping)
                break;
            int running = 0;
            curl_multi_perform(m_multi, &running);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
                if (message->msg != CURLMSG_DONE)
                    continue;
                Transfer* raw = nullptr;
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &raw);
                const CURLcode result = message->data.result;
                for (auto it = m_active.begin(); it != m_active.end(); ++it) {
                    if (it->get() == raw) {
                        std::shared_ptr<Transfer> transfer = *it;
                        finish(transfer, result, true);
                        break;
                    }
                }
            }
            // Transfers still running tell what this round brought them.
            for (Transfer* t : m_news) {
                t->newsDue = false;
                bool due = false;
                {
                    std::lock_guard lock(t->mutex);
                    due = newsToPost(t);
                }
                if (due)
                    postNews(t);
            }
            m_news.clear();
            {
                std::lock_guard lock(m_commandsMutex);
                if (!m_commands.empty() || m_stopping)
                    continue;
                m_polling = true;
            }
            curl_waitfd wakeFd{m_wakeFd, CURL_WAIT_POLLIN, 0};
            curl_multi_poll(m_multi, m_wakeFd >= 0 ? &wakeFd : nullptr, m_wakeFd >= 0 ? 1 : 0, 1000, nullptr);
            if (wakeFd.revents) {
                eventfd_t count;
                (void)::eventfd_read(m_wakeFd, &count);
            }
            std::lock_guard lock(m_commandsMutex);
            m_polling = false;
        }
        while (!m_active.empty())
            finish(m_active.back(), CURLE_ABORTED_BY_CALLBACK, false);
    }

    void add(const std::shared_ptr<Transfer>& t) {
        // Read here rather than on the owner's thread: parsing an address is not free.
        const QUrl url(t->requestedUrl.trimmed(), QUrl::TolerantMode);
        if (!url.isValid() || url.host().isEmpty()) {
            t->engine = this;
            t->refusal = onlyHttpText(t->requestedUrl);
            finish(t, CURLE_UNSUPPORTED_PROTOCOL, true);
            return;
        }
        t->url = url.toEncoded();
        CURL* easy = nullptr;
        if (m_idleHandles.empty()) {
            easy = curl_easy_init();
        } else {
            easy = m_idleHandles.back();
            m_idleHandles.pop_back();
        }
        t->easy = easy;
        t->engine = this;
        curl_easy_setopt(easy, CURLOPT_PRIVATE, t.get());
        curl_easy_setopt(easy, CURLOPT_URL, t->url.constData());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->errorText);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!t->settings.caBundle.isEmpty()) {
            curl_blob blob{t->settings.caBundle.data(), static_cast<size_t>(t->settings.caBundle.size()),
                           CURL_BLOB_NOCOPY};
            curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
        }
        const RequestSettings& settings = t->settings;
        if (!settings.userAgent.isEmpty())
            curl_easy_setopt(easy, CURLOPT_USERAGENT, settings.userAgent.constData());
        // An empty proxy also keeps the environment's proxy out.
        curl_easy_setopt(easy, CURLOPT_PROXY, settings.proxy.constData());
        if (!settings.proxy.isEmpty() && !settings.proxyUser.isEmpty() && !settings.proxyPassword.isEmpty()) {
            curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, settings.proxyUser.constData());
            curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, settings.proxyPassword.constData());
            // Credentials go out only once the proxy asks for them.
            curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
        }
        t->headers = curl_slist_append(t->headers, "Expect:");
        for (const QByteArray& line : t->headerLines)
            t->headers = curl_slist_append(t->headers, line.constData());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t->headers);
        if (t->verb == "POST") {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, t->body.constData());
        }
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Engine::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, t.get());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Engine::onBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
        // Only a request body has progress of its own to tell.
        if (!t->body.isEmpty()) {
            curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Engine::onProgress);
            curl_easy_setopt(easy, CURLOPT_XFERINFODATA, t.get());
        }
        m_active.push_back(t);
        curl_multi_add_handle(m_multi, easy);
    }

    // Ends a transfer on this thread; `tell` passes the result to the owner.
    void finish(const std::shared_ptr<Transfer>& t, CURLcode result, bool tell) {
        for (auto it = m_active.begin(); it != m_active.end(); ++it) {
            if (*it == t) {
                m_active.erase(it);
                break;
            }
        }
        if (t->newsDue) {
            t->newsDue = false;
            m_news.erase(std::find(m_news.begin(), m_news.end(), t.get()));
        }
        if (t->easy) {
            curl_multi_remove_handle(m_multi, t->easy);
            // A handle keeps its buffers for the next request; a few are enough for the usual
            // number of connections.
            if (m_idleHandles.size() < 32) {
                curl_easy_reset(t->easy);
                m_idleHandles.push_back(t->easy);
            } else {
                curl_easy_cleanup(t->easy);
            }
            t->easy = nullptr;
        }
        curl_slist_free_all(t->headers);
        t->headers = nullptr;
        if (!tell)
            return;
        if (result == CURLE_OK && t->work)
            doReplyWork(*t);
        if (t->tooLarge)
            t->whole.clear(); // never handed on as a page
        std::shared_ptr<Transfer> followUp = result == CURLE_OK ? makeFollowUp(*t) : nullptr;
        bool due = false;
        {
            std::lock_guard lock(t->mutex);
            t->done = true;
            t->followUp = followUp;
            t->result = result;
            if (t->tooLarge)
                t->resultText = HttpControl::replyTooLargeText(t->settings.replyLimit);
            else if (!t->refusal.isEmpty())
                t->resultText = t->refusal;
            else if (result != CURLE_OK)
                t->resultText =
                    QString::fromUtf8(t->errorText[0] ? t->errorText : curl_easy_strerror(result));
            due = newsToPost(t.get());
        }
        if (due)
            postNews(t.get());
        // Released after the owner was told, off its thread; the owner has the body from `pending`.
        t->previousResult.reset();
        t->previousText.clear();
        t->previousReply.clear();
        t->whole.clear();
        // Sent before its owner hears of the reply: the round trip through the owner's thread is
        // what a lookup's next page would otherwise wait for.
        if (followUp)
            add(followUp);
    }

    // The request to send next on `t`'s control: the one the reply's work asked for, or the
    // owner's next request once the work says its run ends here. A plain GET like `t`, with the
    // same settings and the same kind of address (its certificate setting stays right). None once
    // the control let go of the run.
    static std::shared_ptr<Transfer> makeFollowUp(Transfer& t) {
        std::shared_ptr<HttpReplyResult> result;
        std::shared_ptr<NextRequest> armed;
        {
            std::lock_guard lock(t.mutex);
            result = t.workResult;
            armed = t.next;
        }
        if (!result || t.verb != "GET" || !t.body.isEmpty() || !t.headerLines.empty())
            return nullptr;
        const bool https = t.url.startsWith("https:");
        const auto sameKind = [https](const QString& url) {
            const QString trimmed = url.trimmed();
            return trimmed.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) == https &&
                   (https || trimmed.startsWith(QLatin1String("http://"), Qt::CaseInsensitive));
        };
        // Decided and made the run's latest under its lock: a control letting go of the run
        // meanwhile either sees the new request and stops it, or this sees the run let go of.
        std::lock_guard runLock(t.run->mutex);
        if (!t.run->control)
            return nullptr;
        QString url;
        HttpReplyWork work;
        std::shared_ptr<NextRequest> carried = armed; // a page of the same run carries it on
        if (!result->followUpUrl.isEmpty() && result->followUpWork) {
            if (!sameKind(result->followUpUrl))
                return nullptr;
            url = result->followUpUrl;
            work = result->followUpWork;
        } else if (result->lastRequest && armed) {
            std::lock_guard lock(armed->mutex);
            if (armed->state != NextRequest::Armed || !sameKind(armed->url))
                return nullptr;
            armed->state = NextRequest::Taken;
            url = armed->url;
            work = std::move(armed->work);
            carried.reset();
        } else {
            return nullptr;
        }
        auto next = std::make_shared<Transfer>();
        next->self = next;
        next->inbox = t.inbox;
        next->run = t.run;
        next->next = std::move(carried);
        next->requestedUrl = url;
        next->verb = t.verb;
        next->settings = t.settings;
        next->work = std::move(work);
        t.run->latest = next;
        return next;
    }

    static void doReplyWork(Transfer& t) {
        if (!t.run->owner())
            return; // let go of meanwhile: nobody reads it
        int status = 0;
        {
            std::lock_guard lock(t.mutex);
            status = t.status;
        }
        QString text = fileio::decodeOutsideText(t.whole);
        std::shared_ptr<HttpReplyResult> workResult;
        try {
            workResult = t.work(t.whole, text, status);
        } catch (...) {
            // The owner reads the reply itself.
        }
        std::lock_guard lock(t.mutex);
        t.text = std::move(text);
        t.textReady = true;
        t.workResult = std::move(workResult);
    }

    void newsFor(Transfer* t) {
        if (t->newsDue)
            return;
        t->newsDue = true;
        m_news.push_back(t);
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        const size_t length = size * count;
        size_t used = length;
        while (used > 0 && (data[used - 1] == '\r' || data[used - 1] == '\n' || data[used - 1] == ' '))
            --used;
        static constexpr char kContentLength[] = "content-length:";
        static constexpr size_t kContentLengthSize = sizeof(kContentLength) - 1;
        if (used >= 5 && std::memcmp(data, "HTTP/", 5) == 0) {
            const QByteArray line(data, static_cast<qsizetype>(used));
            const QList<QByteArray> parts = line.split(' ');
            std::lock_guard lock(t->mutex);
            t->status = parts.size() > 1 ? parts.at(1).toInt() : 0;
            t->headersDone = false;
            t->total = -1;
        } else if (used == 0) {
            std::lock_guard lock(t->mutex);
            if (t->status >= 200 || t->status == 0) {
                t->headersDone = true;
                t->engine->newsFor(t);
            }
        } else if (used > kContentLengthSize && qstrnicmp(data, kContentLength, kContentLengthSize) == 0) {
            bool ok = false;
            const qint64 total =
                QByteArray(data + kContentLengthSize, static_cast<qsizetype>(used - kContentLengthSize))
                    .trimmed()
                    .toLongLong(&ok);
            std::lock_guard lock(t->mutex);
            t->total = ok ? total : -1;
            // Refused before a byte of the body arrives.
            if (ok && total > t->settings.replyLimit && t->status >= 200) {
                t->tooLarge = true;
                return 0;
            }
        }
        return length;
    }

    static size_t onBody(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        const size_t length = size * count;
        // Also after decompression: a small packed reply may unpack beyond any size.
        if (t->whole.size() + static_cast<qint64>(length) > t->settings.replyLimit) {
            t->tooLarge = true;
            return 0; // curl ends the transfer with a write error
        }
        t->whole.append(data, static_cast<qsizetype>(length));
        std::lock_guard lock(t->mutex);
        t->pending.append(data, static_cast<qsizetype>(length));
        t->received += static_cast<qint64>(length);
        t->engine->newsFor(t);
        return length;
    }

    static int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t sendTotal, curl_off_t sent) {
        auto* t = static_cast<Transfer*>(user);
        // Only this thread writes `sent`.
        if (sent <= t->sent)
            return 0;
        std::lock_guard lock(t->mutex);
        if (!t->headersDone) {
            t->sent = sent;
            t->sendTotal = sendTotal;
            t->sentNews = true;
            t->engine->newsFor(t);
        }
        return 0;
    }

    CURLM* m_multi = nullptr;
    int m_wakeFd = -1;
    std::thread m_thread;
    std::mutex m_commandsMutex;
    std::deque<Command> m_commands;
    std::vector<Leftover> m_leftovers;
    bool m_stopping = false;
    bool m_polling = false; // the thread waits in curl's poll
    std::vector<std::shared_ptr<Transfer>> m_active;
    std::vector<Transfer*> m_news; // running transfers with news from this round
    std::vector<CURL*> m_idleHandles;
};

void Inbox::deliver() {
    std::vector<std::shared_ptr<Transfer>> items;
    {
        std::lock_guard lock(m_mutex);
        items.swap(m_items);
        m_posted = false;
    }
    // What the owners start in answer goes out once, after all of them.
    loopturn::Batch batch;
    for (const auto& transfer : items) {
        // Empty once the control let go of the run, also when an earlier owner here deleted it.
        if (HttpControl* owner = transfer->run->owner())
            owner->onTransferNews(transfer);
    }
}

} // namespace httpengine

using httpengine::Transfer;

HttpControl::HttpControl(int index, QObject* parent)
    : QObject(parent), m_index(index), m_engine(httpengine::Engine::forNewControl()) {}

HttpControl::~HttpControl() {
    RevokeNextRequest();
    endRun();
}

QString HttpControl::ReplyText() const {
    if (!m_replyTextValid) {
        m_replyText = fileio::decodeOutsideText(m_reply);
        m_replyTextValid = true;
    }
    return m_replyText;
}

bool HttpControl::Get() {
    return start(QByteArrayLiteral("GET"), QByteArray(), {});
}

bool HttpControl::Post(const QByteArray& body, const QStringList& headerLines) {
    return start(QByteArrayLiteral("POST"), body, headerLines);
}

bool HttpControl::start(const QByteArray& verb, const QByteArray& body, const QStringList& headerLines) {
    if (m_state != Idle)
        return false;
    ++m_generation;
    QByteArray previousReply = std::move(m_reply);
    m_reply.clear();
    QString previousText = std::move(m_replyText);
    m_replyText.clear();
    m_replyTextValid = false;
    std::shared_ptr<HttpReplyResult> previousResult = std::move(m_replyResult);
    m_replyResult.reset();
    m_statusCode = 0;
    m_transferError = 0;
    m_transferErrorText.clear();
    m_state = Requesting;

    if (m_followUp) {
        std::shared_ptr<Transfer> followUp = m_followUp;
        if (verb == "GET" && body.isEmpty() && headerLines.isEmpty() && m_url == followUp->requestedUrl &&
            m_settingsSerial == followUp->settings.serial) {
            m_followUp.reset();
            m_transfer = followUp;
            m_engine->release({std::move(previousResult), std::move(previousText), std::move(previousReply)});
            tellRequesting(std::move(followUp));
            return true;
        }
        dropFollowUp();
    }
    // A request of the owner's own begins a new run; whatever the last one sent ahead is dropped.
    endRun();

    // The owner sends its next request itself: the engine must not send it again.
    if (m_nextRequest && verb == "GET" && m_url == m_nextRequest->url)
        RevokeNextRequest();

    // The rest of the address is read on the engine's thread.
    const QString trimmed = m_url.trimmed();
    const bool https = trimmed.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    if (!https && !trimmed.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)) {
        finishLater(QNetworkReply::ProtocolUnknownError, httpengine::onlyHttpText(m_url));
        return true;
    }

    auto transfer = std::make_shared<Transfer>();
    transfer->self = transfer;
    transfer->inbox = httpengine::Inbox::forCurrentThread();
    m_run = std::make_shared<httpengine::RunOwner>();
    m_run->control = this;
    m_run->latest = transfer;
    transfer->run = m_run;
    transfer->requestedUrl = m_url;
    transfer->settings = requestSettings(https);
    transfer->verb = verb;
    transfer->body = body;
    transfer->work = m_replyWork;
    transfer->next = m_nextRequest;
    // Pages are large: their memory goes back on the engine's thread.
    transfer->previousResult = std::move(previousResult);
    transfer->previousText = std::move(previousText);
    transfer->previousReply = std::move(previousReply);
    for (const QString& block : headerLines) {
        for (const QString& rawLine : block.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            const QString line = rawLine.trimmed();
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLatin1();
            // The engine sets the one Content-Length from the body.
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                continue;
            const QByteArray value = line.mid(colon + 1).trimmed().toUtf8();
            // "Name;" is curl's way of sending a header with an empty value.
            transfer->headerLines.push_back(value.isEmpty() ? name + ';' : name + ": " + value);
        }
    }
    m_transfer = transfer;
    m_engine->start(std::move(transfer));
    tellRequesting(nullptr);
    return true;
}

httpengine::RequestSettings HttpControl::requestSettings(bool https) const {
    httpengine::RequestSettings settings;
    settings.userAgent = m_userAgent.toUtf8();
    const QString proxy = m_proxy.trimmed();
    if (!proxy.isEmpty()) {
        // A bare host gets the usual proxy port.
        const qsizetype colon = proxy.lastIndexOf(QLatin1Char(':'));
        settings.proxy =
            (QStringLiteral("http://") + proxy + (colon > 0 ? QString() : QStringLiteral(":8080"))).toUtf8();
        settings.proxyUser = m_proxyUser.toUtf8();
        settings.proxyPassword = m_proxyPassword.toUtf8();
    }
    if (https)
        settings.caBundle = httpengine::caBundle();
    settings.replyLimit = m_replyLimit;
    settings.serial = m_settingsSerial;
    return settings;
}

// The change to Requesting is told through the event loop, and only while that request is current;
// a request taken over from the engine then hands on what it brought so far.
void HttpControl::tellRequesting(std::shared_ptr<Transfer> takenOver) {
    const quint64 generation = m_generation;
    auto tell = [control = QPointer<HttpControl>(this), generation, takenOver = std::move(takenOver)] {
        if (!control || generation != control->m_generation || control->m_state != Requesting)
            return;
        emit control->StateChanged(control->m_index);
        if (takenOver && control && control->m_transfer == takenOver)
            control->onTransferNews(takenOver);
    };
    if (!loopturn::atEnd(tell))
        QMetaObject::invokeMethod(this, tell, Qt::QueuedConnection);
}

void HttpControl::Abort() {
    RevokeNextRequest();
    endRun();
    m_followUp.reset();
    if (m_state == Idle || m_state == Closing)
        return;
    m_state = Closing;
    detachTransfer();
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (generation != m_generation || m_state != Closing)
                return;
            m_state = Idle;
            emit StateChanged(m_index);
        },
        Qt::QueuedConnection);
}

void HttpControl::SetNextRequest(const QString& url, ReplyWork work) {
    RevokeNextRequest();
    auto next = std::make_shared<httpengine::NextRequest>();
    next->url = url;
    next->work = std::move(work);
    m_nextRequest = next;
    // The run under way carries it: the request in flight and a follow-up not taken over yet.
    for (const auto& transfer : {m_transfer, m_followUp}) {
        if (!transfer)
            continue;
        std::lock_guard lock(transfer->mutex);
        transfer->next = next;
    }
}

bool HttpControl::RevokeNextRequest() {
    const std::shared_ptr<httpengine::NextRequest> next = std::move(m_nextRequest);
    m_nextRequest.reset();
    if (!next)
        return false;
    std::lock_guard lock(next->mutex);
    if (next->state == httpengine::NextRequest::Taken)
        return false;
    next->state = httpengine::NextRequest::Revoked;
    return true;
}

QString HttpControl::replyTooLargeText(qint64 limit) {
    return QStringLiteral("The reply is larger than %1 bytes and was not taken").arg(limit);
}

void HttpControl::AddTrustedCaCertificates(const QList<QSslCertificate>& certificates) {
    httpengine::trustedCaCertificates().append(certificates);
    httpengine::rebuildCaBundle();
}

void HttpControl::ClearTrustedCaCertificates() {
    httpengine::trustedCaCertificates().clear();
    httpengine::rebuildCaBundle();
}

void HttpControl::setState(int state) {
    if (state == m_state)
        return;
    m_state = state;
    emit StateChanged(m_index);
}

void HttpControl::finishLater(int errorNumber, const QString& description) {
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, generation, errorNumber, description] {
            if (generation != m_generation || m_state == Idle)
                return;
            m_transferError = errorNumber;
            m_transferErrorText = description;
            emit Error(m_index, errorNumber, description);
            if (generation != m_generation || m_state == Idle)
                return;
            m_state = Idle;
            emit StateChanged(m_index);
        },
        Qt::QueuedConnection);
}

void HttpControl::onTransferNews(const std::shared_ptr<Transfer>& transfer) {
    if (transfer != m_transfer) {
        // A follow-up not taken over yet: its news is read once it is.
        if (transfer == m_followUp) {
            std::lock_guard lock(transfer->mutex);
            transfer->newsPosted = false;
        }
        return;
    }
    QByteArray bytes;
    int status = 0;
    bool headersDone = false, done = false, sentNews = false;
    qint64 received = 0, total = -1, sent = 0, sendTotal = 0;
    CURLcode result = CURLE_OK;
    QString resultText, text;
    bool textReady = false, tooLarge = false;
    std::shared_ptr<HttpReplyResult> workResult;
    std::shared_ptr<Transfer> followUp;
    {
        std::lock_guard lock(transfer->mutex);
        transfer->newsPosted = false;
        bytes.swap(transfer->pending);
        status = transfer->status;
        headersDone = transfer->headersDone;
        received = transfer->received;
        total = transfer->total;
        sentNews = transfer->sentNews;
        transfer->sentNews = false;
        sent = transfer->sent;
        sendTotal = transfer->sendTotal;
        done = transfer->done;
        result = transfer->result;
        resultText = transfer->resultText;
        tooLarge = done && transfer->tooLarge;
        if (done) {
            followUp = std::move(transfer->followUp);
            text = std::move(transfer->text);
            textReady = transfer->textReady;
            workResult = std::move(transfer->workResult);
        }
    }
    const quint64 generation = m_generation;
    const auto current = [&] { return generation == m_generation && m_transfer == transfer; };
    if (status > 0)
        m_statusCode = status;
    if (sentNews && (m_state == Requesting || m_state == Sending)) {
        setState(Sending);
        if (!current())
            return;
        emit Progress(m_index, sent, sendTotal);
        if (!current())
            return;
    }
    if (headersDone && (m_state == Requesting || m_state == Sending)) {
        setState(HeadersReceived);
        if (!current())
            return;
    }
    if (!bytes.isEmpty()) {
        m_replyTextValid = false;
        if (m_reply.isEmpty())
            m_reply.swap(bytes);
        else
            m_reply.append(bytes);
        if (m_state == Requesting || m_state == Sending || m_state == HeadersReceived) {
            setState(BodyStarted);
            if (!current())
                return;
        }
        setState(Receiving);
        if (!current())
            return;
        emit Progress(m_index, received, total);
        if (!current())
            return;
    }
    if (!done)
        return;
    m_transfer.reset();
    // Taken over by the owner's next Get() while it hears of this end, or dropped after.
    m_followUp = std::move(followUp);
    struct DropUnclaimed {
        QPointer<HttpControl> control;
        std::shared_ptr<Transfer> followUp;
        ~DropUnclaimed() {
            if (control && followUp && control->m_followUp == followUp)
                control->dropFollowUp();
        }
    } dropUnclaimed{this, m_followUp};
    if (textReady) {
        m_replyText = std::move(text);
        m_replyTextValid = true;
    }
    m_replyResult = std::move(workResult);
    if (tooLarge) {
        // What arrived is no reply, and keeping it would hold the memory the limit saves.
        m_reply.clear();
        m_replyTextValid = false;
    }
    if (result != CURLE_OK) {
        const int error = tooLarge ? ReplyTooLargeError : httpengine::networkErrorFor(result);
        m_transferError = error;
        m_transferErrorText = resultText;
        emit Error(m_index, static_cast<long>(error), resultText);
        if (generation != m_generation)
            return;
    }
    setState(Idle);
}

void HttpControl::dropFollowUp() {
    if (std::exchange(m_followUp, nullptr))
        endRun(); // the run goes no further than what the owner took
}

void HttpControl::detachTransfer() {
    const std::shared_ptr<Transfer> transfer = std::exchange(m_transfer, nullptr);
    if (!transfer)
        return;
    std::lock_guard lock(transfer->mutex);
    // What arrived before the end stays part of the reply.
    if (!transfer->pending.isEmpty()) {
        m_reply.append(transfer->pending);
        m_replyTextValid = false;
    }
    transfer->pending.clear();
    if (transfer->status > 0)
        m_statusCode = transfer->status;
}

void HttpControl::endRun() {
    const std::shared_ptr<httpengine::RunOwner> run = std::exchange(m_run, nullptr);
    if (!run)
        return;
    std::shared_ptr<Transfer> latest;
    {
        std::lock_guard lock(run->mutex);
        run->control = nullptr;
        latest = run->latest.lock();
    }
    if (!latest)
        return;
    bool running = false;
    {
        std::lock_guard lock(latest->mutex);
        running = !latest->done;
    }
    // Ended: it sent nothing after it (see makeFollowUp), and its news is no longer delivered.
    if (running)
        m_engine->stop(std::move(latest));
}
