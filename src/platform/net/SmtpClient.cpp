/*
 * Builds one mail message and sends it over SMTP through libcurl's multi interface, driven by the
 * Qt event loop rather than a blocking call. The helpers in the anonymous namespace clean and
 * encode header text, fold address lists and choose charsets and MIME types. Send checks its
 * input, builds the MIME tree, header list and envelope, and adds the easy handle to the client's
 * multi handle. The libcurl callbacks then map sockets to QSocketNotifiers and timeouts to
 * m_curlTimer, and the debug callback turns protocol lines and upload bytes into queued events.
 * flushEvents emits those events as signals only after libcurl has returned, and Closed clears
 * m_active so that another Send may start.
 */
#include "platform/net/SmtpClient.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QLocale>
#include <QMimeDatabase>
#include <QPointer>
#include <QSocketNotifier>
#include <QUrl>
#include <QUuid>
#include <algorithm>
#include <curl/curl.h>
#include <mutex>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

// m_errorBuffer is handed to CURLOPT_ERRORBUFFER, which needs CURL_ERROR_SIZE bytes; the build
// stops here if libcurl's constant ever differs from 256.
static_assert(CURL_ERROR_SIZE == 256, "error buffer size");

namespace {

// A function-local static, so one list is shared by every SmtpClient in the process. sslContext
// reads it at each TLS handshake, and Send reads it to decide whether to install that callback at
// all.
QList<QByteArray>& trustedCaPems() {
    static QList<QByteArray> pems;
    return pems;
}

// curl_global_init must come before any other libcurl call; call_once makes the first constructor
// run it exactly once, even when clients are built on several threads.
void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Header values never carry a line break or NUL (no header can be injected).
QString cleanHeaderValue(const QString& text) {
    // Characters are removed, not replaced, so "a\r\nb" becomes "ab"; the same cleaning is reused
    // for addresses, file names and error text.
    QString result = text;
    result.remove(QLatin1Char('\r'));
    result.remove(QLatin1Char('\n'));
    result.remove(QChar(0));
    return result;
}

QString cleanAddress(const QString& address) {
    QString result = cleanHeaderValue(address).trimmed();
    result.remove(QLatin1Char('<'));
    result.remove(QLatin1Char('>'));
    return result;
}

// For example 'é' (0xE9) is not ASCII but passes fitsLatin1 below, while '€' (0x20AC) passes
// neither.
bool isAscii(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

bool fitsLatin1(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; });
}

// Only these two spellings count, compared case-insensitively: "ISO-8859-1" matches but
// "iso8859-1" does not, and that case falls back to UTF-8.
bool prefersLatin1(const QString& charset) {
    return charset.compare(QLatin1String("iso-8859-1"), Qt::CaseInsensitive) == 0 ||
           charset.compare(QLatin1String("latin1"), Qt::CaseInsensitive) == 0;
}

// With preferred "latin1", "Grüße" gets iso-8859-1, but any text holding '€' gets utf-8; every
// other preference gives utf-8. The result is always a name that encodeIn understands.
QString charsetFor(const QString& text, const QString& preferred) {
    return prefersLatin1(preferred) && fitsLatin1(text) ? QStringLiteral("iso-8859-1")
                                                        : QStringLiteral("utf-8");
}

// Any name other than the two Latin-1 spellings encodes as UTF-8, so a charset from charsetFor
// always matches the bytes written.
QByteArray encodeIn(const QString& text, const QString& charset) {
    return prefersLatin1(charset) ? text.toLatin1() : text.toUtf8();
}

// SMTP carries CRLF line ends only; a lone CR or LF becomes CRLF.
QString withCrlf(const QString& text) {
    QString result;
    // The reserve allows for about one added CR per 40 characters; it only saves reallocations and
    // does not limit the result.
    result.reserve(text.size() + text.size() / 40);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A CR followed by LF is consumed as one pair, so "a\rb\r\nc\nd" becomes
        // "a\r\nb\r\nc\r\nd" with exactly one CRLF per break.
        if (c == QLatin1Char('\r')) {
            result += QLatin1String("\r\n");
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('\n')) {
            result += QLatin1String("\r\n");
        } else {
            result += c;
        }
    }
    return result;
}

// Gives the longest run of bytes between CRLFs. For "ab\r\ncde" the segments are 2 and 3 bytes, so
// the result is 3. Input ending in CRLF leaves a last empty segment, which the <= in the loop
// measures as 0. Empty input returns 0. Only CRLF splits a line, which is why callers pass text
// through withCrlf first.
qsizetype longestLine(const QByteArray& bytes) {
    qsizetype longest = 0, start = 0;
    while (start <= bytes.size()) {
        qsizetype end = bytes.indexOf("\r\n", start);
        if (end < 0)
            end = bytes.size();
        longest = std::max(longest, end - start);
        start = end + 2;
    }
    return longest;
}

// A display name as a phrase: atoms as they are, other ASCII quoted, non-ASCII encoded.
QString formatMailbox(const SmtpAddress& mailbox, const QString& charset) {
    const QString address = cleanAddress(mailbox.address);
    const QString name = cleanHeaderValue(mailbox.name).trimmed();
    // With no display name the bare address is returned, without angle brackets.
    if (name.isEmpty())
        return address;
    QString phrase;
    // A name containing "=?" is encoded even when it is ASCII, so that a reader never takes part
    // of it for an encoded word.
    if (!isAscii(name) || name.contains(QLatin1String("=?"))) {
        phrase = SmtpClient::EncodeHeaderText(name, charset, true);
    } else {
        // A name holding any of these characters is quoted, with backslash and quote escaped: Doe,
        // John becomes "Doe, John". Spaces alone keep it plain, so John Doe stays unquoted.
        static const QString specials = QStringLiteral("()<>[]:;@\\,.\"");
        const bool plain =
            std::none_of(name.begin(), name.end(), [](QChar c) { return specials.contains(c); });
        if (plain) {
            phrase = name;
        } else {
            QString escaped = name;
            escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
            escaped.replace(QLatin1Char('"'), QLatin1String("\\\""));
            phrase = QLatin1Char('"') + escaped + QLatin1Char('"');
        }
    }
    return phrase + QLatin1String(" <") + address + QLatin1Char('>');
}

// "Name: a, b, c" folded between mailboxes so no line grows without bound.
QString addressHeader(const QString& name, const QList<SmtpAddress>& list, const QString& charset) {
    // lineLength counts characters since the last fold; the header name and ": " start the first
    // line.
    QString header = name + QLatin1String(": ");
    qsizetype lineLength = header.size();
    bool first = true;
    for (const SmtpAddress& mailbox : list) {
        const QString text = formatMailbox(mailbox, charset);
        if (text.isEmpty())
            continue;
        if (!first) {
            header += QLatin1Char(',');
            // When the next mailbox would push the line past 76 characters, the header folds with
            // CRLF and a space, and the count restarts at 1 for that space. Example: at 60 with a
            // 20-character mailbox, 80 > 76, so it folds and the count becomes 21. A single long
            // mailbox is never split.
            if (lineLength + text.size() > 76) {
                header += QLatin1String("\r\n ");
                lineLength = 1;
            } else {
                header += QLatin1Char(' ');
                lineLength += 2;
            }
        }
        header += text;
        lineLength += text.size();
        first = false;
    }
    // If no mailbox produced any text, an empty string comes back and HeaderLines leaves the
    // header out instead of writing a bare "To: ".
    return first ? QString() : header;
}

QString priorityText(int priority) {
    // Out-of-range priorities are clamped first, so 0 gives "1 (Highest)" and 9 gives "5
    // (Lowest)".
    switch (std::clamp(priority, 1, 5)) {
    case 1:
        return QStringLiteral("1 (Highest)");
    case 2:
        return QStringLiteral("2 (High)");
    case 4:
        return QStringLiteral("4 (Low)");
    case 5:
        return QStringLiteral("5 (Lowest)");
    default:
        return QStringLiteral("3 (Normal)");
    }
}

QString importanceText(int priority) {
    // The same clamp as priorityText keeps the two headers in step: 1–2 give High, 3 gives Normal,
    // 4–5 give Low.
    const int p = std::clamp(priority, 1, 5);
    return p < 3 ? QStringLiteral("High") : p > 3 ? QStringLiteral("Low") : QStringLiteral("Normal");
}

// Accepts only ASCII letters, digits and hyphens. A name with a colon, a space or any other
// character fails, and HeaderLines then drops that extra header without a report.
bool isHeaderName(const QString& name) {
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar c) {
        return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
               (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
               (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-');
    });
}

QString messageIdDomain(const QString& fromAddress) {
    QString domain = cleanAddress(fromAddress).section(QLatin1Char('@'), 1);
    domain.removeIf([](QChar c) {
        return !(c.isLetterOrNumber() && c.unicode() < 0x80) && c != QLatin1Char('.') &&
               c != QLatin1Char('-');
    });
    return domain.isEmpty() ? QStringLiteral("localhost") : domain;
}

// The file name parameter of a part: plain when it is simple ASCII, otherwise RFC 2231.
QByteArray dispositionHeader(const char* disposition, const QString& fileName) {
    QByteArray header = QByteArray("Content-Disposition: ") + disposition;
    const QString name = cleanHeaderValue(fileName);
    if (name.isEmpty())
        return header;
    // A plain quoted filename is used only for ASCII names without quotes, backslashes or control
    // characters.
    const bool simple = isAscii(name) && std::none_of(name.begin(), name.end(), [](QChar c) {
                            return c == QLatin1Char('"') || c == QLatin1Char('\\') || c.unicode() < 0x20;
                        });
    if (simple)
        return header + "; filename=\"" + name.toLatin1() + '"';
    // The RFC 2231 form percent-encodes the UTF-8 bytes, leaving only unreserved characters as
    // they are, so "é.pdf" becomes filename*=utf-8''%C3%A9.pdf.
    return header + "; filename*=utf-8''" + QUrl::toPercentEncoding(name);
}

// The type is chosen from the file name's extension alone, without reading the file; when no type
// can be named, the part is sent as application/octet-stream. The database is built once and
// shared by all calls.
QByteArray mimeTypeFor(const QString& path) {
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    return type.isValid() ? type.name().toLatin1() : QByteArray("application/octet-stream");
}

} // namespace

// --- SmtpMessage ---------------------------------------------------------------------------

QString SmtpMessage::addInlineImage(const QString& path) {
    const QFileInfo info(path);
    // An unreadable path returns an empty id and adds nothing, so callers must check the result
    // before using it in the HTML.
    if (!info.isFile() || !info.isReadable())
        return QString();
    // The id is the UUID's 32 hex digits, '@' and the sender's domain, with fromAddress read as it
    // is at this call. The caller refers to it as cid:<id> in the HTML, and Send writes it as the
    // part's Content-ID.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).remove(QLatin1Char('-')) +
                       QLatin1String("@") + messageIdDomain(fromAddress);
    m_inlineImages.append({path, id});
    return id;
}

// --- libcurl callbacks ---------------------------------------------------------------------

struct SmtpCurlCallbacks {
    // libcurl calls this whenever a socket needs different watching; watchSocket does the work,
    // and returning 0 reports success.
    static int socket(CURL*, curl_socket_t socket, int what, void* client, void*) {
        static_cast<SmtpClient*>(client)->watchSocket(socket, what);
        return 0;
    }
    // libcurl asks for one timeout at a time, and -1 cancels it. The value is capped at one day so
    // the cast to int for QTimer cannot overflow; a 0 fires on the next loop pass.
    static int timer(CURLM*, long timeoutMs, void* client) {
        auto* self = static_cast<SmtpClient*>(client);
        if (timeoutMs < 0)
            self->m_curlTimer.stop();
        else
            self->m_curlTimer.start(static_cast<int>(std::min<long>(timeoutMs, 24L * 3600 * 1000)));
        return 0;
    }
    // With CURLOPT_VERBOSE set, libcurl passes every protocol exchange through here. HEADER_IN
    // carries server replies and HEADER_OUT carries commands, and one block may hold several
    // lines, so it is split on LF with trailing CRs stripped.
    static int debug(CURL*, curl_infotype type, char* data, size_t size, void* client) {
        auto* self = static_cast<SmtpClient*>(client);
        switch (type) {
        case CURLINFO_HEADER_IN:
        case CURLINFO_HEADER_OUT: {
            self->noteActivity();
            const QList<QByteArray> lines = QByteArray(data, static_cast<qsizetype>(size)).split('\n');
            for (QByteArray line : lines) {
                while (line.endsWith('\r'))
                    line.chop(1);
                if (line.isEmpty())
                    continue;
                const QString text = QString::fromUtf8(line);
                if (type == CURLINFO_HEADER_IN)
                    self->onServerLine(text);
                else
                    self->onCommandLine(text);
            }
            break;
        }
        case CURLINFO_DATA_OUT:
            self->noteActivity();
            self->m_sentBytes += static_cast<qint64>(size);
            // The first data chunk queues a Sending event with first = -1, marking the start of
            // the data phase before any byte count.
            if (!self->m_dataStarted) {
                self->m_dataStarted = true;
                self->push(SmtpClient::Event::Sending, -1, self->m_uploadTotal);
            }
            // One pending progress event is enough: a later one replaces it.
            if (!self->m_events.empty() && self->m_events.back().kind == SmtpClient::Event::Sending &&
                self->m_events.back().first >= 0) {
                self->m_events.back().first = self->m_sentBytes;
                self->m_events.back().second = self->m_uploadTotal;
            } else {
                self->push(SmtpClient::Event::Sending, self->m_sentBytes, self->m_uploadTotal);
            }
            break;
        default:
            break;
        }
        return 0;
    }
    // Only the upload total is kept, as libcurl reports it; the byte count comes from DATA_OUT
    // instead. Returning 0 lets the transfer go on.
    static int progress(void* client, curl_off_t, curl_off_t, curl_off_t ulTotal, curl_off_t ulNow) {
        auto* self = static_cast<SmtpClient*>(client);
        self->m_uploadTotal = static_cast<qint64>(ulTotal);
        return 0;
    }
    // libcurl calls this with the SSL_CTX before the handshake, so the shared PEMs are added to
    // the store next to its default trust. One buffer may hold several certificates, which are
    // read until none is left. X509_STORE_add_cert takes its own reference, so the local copy is
    // freed. Returning CURLE_OK means an unreadable PEM never fails the connection.
    static CURLcode sslContext(CURL*, void* context, void*) {
        X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(context));
        for (const QByteArray& pem : trustedCaPems()) {
            BIO* bio = BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size()));
            if (!bio)
                continue;
            while (X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
                X509_STORE_add_cert(store, certificate);
                X509_free(certificate);
            }
            ERR_clear_error(); // the end of the PEM data reads as an error
            BIO_free(bio);
        }
        return CURLE_OK;
    }
};

// --- SmtpClient ----------------------------------------------------------------------------

SmtpClient::SmtpClient(QObject* parent) : QObject(parent) {
    // One multi handle per client serves each Send in turn. Both timers are single-shot because
    // libcurl re-arms its own timer through the callback, and noteActivity restarts the idle
    // timer.
    initCurlOnce();
    m_multi = curl_multi_init();
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &SmtpCurlCallbacks::socket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &SmtpCurlCallbacks::timer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    m_curlTimer.setSingleShot(true);
    m_idleTimer.setSingleShot(true);
    connect(&m_curlTimer, &QTimer::timeout, this, &SmtpClient::onCurlTimer);
    connect(&m_idleTimer, &QTimer::timeout, this, &SmtpClient::onIdleTimeout);
}

SmtpClient::~SmtpClient() {
    // The timers stop first so that no slot runs during teardown. The easy handle leaves the multi
    // handle before the multi handle is cleaned up.
    m_curlTimer.stop();
    m_idleTimer.stop();
    releaseTransfer();
    for (auto& [socket, watch] : m_sockets) {
        delete watch.read;
        delete watch.write;
    }
    m_sockets.clear();
    if (m_multi)
        curl_multi_cleanup(static_cast<CURLM*>(m_multi));
}

bool SmtpClient::IsLoopbackHost(const QString& host) {
    QString name = host.trimmed();
    // Brackets are stripped so that "[::1]" is checked as ::1.
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        name = name.mid(1, name.size() - 2);
    // Only "localhost" itself: any other name, "*.localhost" too, is whatever DNS makes of it.
    if (name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(name);
    return !address.isNull() && address.isLoopback();
}

bool SmtpClient::LoginNeedsTls(const QString& host) {
    // A login to any host except a loopback one must be protected by TLS; Send uses this to choose
    // CURLUSESSL_ALL.
    return !IsLoopbackHost(host);
}

QString SmtpClient::EncodeHeaderText(const QString& text, const QString& preferredCharset, bool always) {
    const QString value = cleanHeaderValue(text);
    if (value.isEmpty())
        return value;
    // Unless encoding is forced, ASCII text without "=?" and no longer than 900 characters is
    // returned as it is; everything else becomes base64 encoded words.
    if (!always && isAscii(value) && !value.contains(QLatin1String("=?")) && value.size() <= 900)
        return value;
    const QString charset = charsetFor(value, preferredCharset);
    const QString prefix = QLatin1String("=?") + charset.toUpper() + QLatin1String("?B?");
    // An encoded word is at most 75 characters: whole base64 groups of what fits between the marks.
    const qsizetype maxBytes = (75 - prefix.size() - 2) / 4 * 3;
    QStringList words;
    QByteArray chunk;
    const QList<uint> codePoints = value.toUcs4();
    // Encoding one code point at a time keeps a multi-byte UTF-8 sequence from being split across
    // words. Example: 50 'é' in UTF-8 is 100 bytes; 44 + 2 > 45, so the words hold 22, 22 and 6
    // characters.
    for (uint codePoint : codePoints) {
        const QString character = QString::fromUcs4(reinterpret_cast<const char32_t*>(&codePoint), 1);
        const QByteArray bytes = encodeIn(character, charset);
        if (chunk.size() + bytes.size() > maxBytes) {
            words << prefix + QString::fromLatin1(chunk.toBase64()) + QLatin1String("?=");
            chunk.clear();
        }
        chunk += bytes;
    }
    if (!chunk.isEmpty())
        words << prefix + QString::fromLatin1(chunk.toBase64()) + QLatin1String("?=");
    // The words are folded with CRLF and a space, so a long subject spans several header lines.
    return words.join(QLatin1String("\r\n "));
}

QStringList SmtpClient::HeaderLines(const SmtpMessage& message) {
    QStringList lines;
    const QString charset = message.charset;
    // The C locale keeps day and month names in English whatever the system locale is, and the
    // time is written in UTC with a +0000 offset.
    lines << QLatin1String("Date: ") +
                 QLocale::c().toString(QDateTime::currentDateTimeUtc(),
                                       QStringLiteral("ddd, dd MMM yyyy hh:mm:ss")) +
                 QLatin1String(" +0000");
    lines << QLatin1String("From: ") + formatMailbox({message.fromName, message.fromAddress}, charset);
    const QString to = addressHeader(QStringLiteral("To"), message.to, charset);
    if (!to.isEmpty())
        lines << to;
    const QString cc = addressHeader(QStringLiteral("Cc"), message.cc, charset);
    if (!cc.isEmpty())
        lines << cc;
    if (!cleanAddress(message.replyTo).isEmpty())
        lines << QLatin1String("Reply-To: ") + cleanAddress(message.replyTo);
    lines << QLatin1String("Subject: ") + EncodeHeaderText(message.subject, charset);
    // A fresh UUID is made at each call, so each send gets its own Message-ID. Bcc is absent from
    // these lines and appears only in the envelope.
    lines << QLatin1String("Message-ID: <") + QUuid::createUuid().toString(QUuid::WithoutBraces) +
                 QLatin1Char('@') + messageIdDomain(message.fromAddress) + QLatin1Char('>');
    lines << QLatin1String("X-Priority: ") + priorityText(message.priority);
    lines << QLatin1String("Importance: ") + importanceText(message.priority);
    if (!cleanHeaderValue(message.mailer).isEmpty())
        lines << QLatin1String("X-Mailer: ") + EncodeHeaderText(message.mailer, charset);
    // Extra headers with invalid names are skipped; values still pass through EncodeHeaderText,
    // which strips line breaks.
    for (const auto& [name, value] : message.extraHeaders) {
        if (isHeaderName(name))
            lines << name + QLatin1String(": ") + EncodeHeaderText(value, charset);
    }
    return lines;
}

void SmtpClient::AddTrustedCaCertificates(const QByteArray& pem) {
    // The list is process-wide and is read at each TLS handshake of any client; Send installs the
    // callback only if the list is non-empty at the time Send is called.
    trustedCaPems().append(pem);
}

void SmtpClient::ClearTrustedCaCertificates() {
    trustedCaPems().clear();
}

// A return of true means the send has started: the outcome arrives as signals ending with Closed.
// A return of false sets m_startError and emits nothing. An empty host still returns true and ends
// with Error and Closed.
bool SmtpClient::Send(const SmtpServer& server, const SmtpMessage& message) {
    m_startError.clear();
    if (m_active) {
        m_startError = QStringLiteral("A message is being sent.");
        return false;
    }
    // Port 0 stands for 25. Port 465 selects smtps, which starts with TLS; other ports use smtp,
    // and CURLOPT_USE_SSL then governs STARTTLS.
    const int port = server.port == 0 ? 25 : server.port;
    if (port < 1 || port > 65535) {
        m_startError = QStringLiteral("Invalid port number: %1").arg(server.port);
        return false;
    }
    QStringList recipients;
    for (const QList<SmtpAddress>* list : {&message.to, &message.cc, &message.bcc}) {
        for (const SmtpAddress& mailbox : *list) {
            const QString address = cleanAddress(mailbox.address);
            if (!address.isEmpty() && !recipients.contains(address, Qt::CaseInsensitive))
                recipients << address;
        }
    }
    if (recipients.isEmpty()) {
        m_startError = QStringLiteral("No recipient.");
        return false;
    }
    const QString host = server.host.trimmed();
    QUrl url;
    if (!host.isEmpty()) {
        url.setScheme(port == 465 ? QStringLiteral("smtps") : QStringLiteral("smtp"));
        // StrictMode makes a malformed host, such as one containing a space, fail the check below.
        url.setHost(host, QUrl::StrictMode);
        url.setPort(port);
        if (!url.isValid() || url.host().isEmpty()) {
            m_startError = QStringLiteral("Invalid mail server name: ") + cleanHeaderValue(host);
            return false;
        }
    }
    // Attachments are checked before connecting, so a missing file fails Send at once; inline
    // images were checked when they were added.
    for (const QString& path : message.attachments) {
        const QFileInfo info(path);
        if (!info.isFile() || !info.isReadable()) {
            m_startError = QStringLiteral("Cannot read the attachment: ") + info.fileName();
            return false;
        }
    }

    // Per-send state is reset only after every check has passed, so a refused Send leaves an
    // earlier transfer's state untouched.
    m_events.clear();
    m_greeted = m_inAuth = m_dataStarted = m_quitting = false;
    m_sentBytes = m_uploadTotal = 0;
    m_lastReply.clear();
    m_errorBuffer.fill(0);
    // At least one second; the same value bounds the connect, each server reply and the idle
    // timer.
    m_timeoutSeconds = std::max(1, server.timeoutSeconds);

    if (host.isEmpty()) {
        // Nothing to connect to: the send ends through the event loop like any failed send.
        m_active = true;
        push(Event::Error, CURLE_URL_MALFORMAT, 0, QStringLiteral("No mail server is set."));
        push(Event::Closed);
        flushLater();
        return true;
    }

    CURL* easy = curl_easy_init();
    if (!easy) {
        m_startError = QStringLiteral("The mail engine could not be started.");
        return false;
    }
    curl_mime* root = curl_mime_init(easy);
    curl_slist* headers = nullptr;
    curl_slist* envelope = nullptr;
    bool ok = root != nullptr;

    // Text goes out as 7bit only when this is allowed, it is all ASCII and no line exceeds 998
    // bytes, otherwise as quoted-printable. The HTML and alternative parts pass false, so only a
    // plain-only message can be 7bit. Once ok is false, the && chain skips every setter.
    auto addText = [&](curl_mime* mime, const char* subtype, const QString& text, bool sevenBitAllowed) {
        curl_mimepart* part = curl_mime_addpart(mime);
        const QString normalized = withCrlf(text);
        const QString charset = charsetFor(normalized, message.charset);
        const QByteArray bytes = encodeIn(normalized, charset);
        const bool sevenBit = sevenBitAllowed && isAscii(normalized) && longestLine(bytes) <= 998;
        ok = ok && part &&
             curl_mime_data(part, bytes.constData(), static_cast<size_t>(bytes.size())) == CURLE_OK &&
             curl_mime_type(
                 part, (QByteArray("text/") + subtype + "; charset=" + charset.toLatin1()).constData()) ==
                 CURLE_OK &&
             curl_mime_encoder(part, sevenBit ? "7bit" : "quoted-printable") == CURLE_OK;
    };
    // libcurl reads the file when it sends. Passing nullptr to curl_mime_filename clears the name
    // that curl_mime_filedata set, so the only file name is in the Content-Disposition header
    // built here.
    auto addFile = [&](curl_mime* mime, const QString& path, const char* disposition,
                       const QString& contentId) {
        curl_mimepart* part = curl_mime_addpart(mime);
        ok = ok && part && curl_mime_filedata(part, QFile::encodeName(path).constData()) == CURLE_OK &&
             curl_mime_filename(part, nullptr) == CURLE_OK &&
             curl_mime_type(part, mimeTypeFor(path).constData()) == CURLE_OK &&
             curl_mime_encoder(part, "base64") == CURLE_OK;
        if (!ok)
            return;
        curl_slist* partHeaders = curl_slist_append(
            nullptr, dispositionHeader(disposition, QFileInfo(path).fileName()).constData());
        if (!contentId.isEmpty())
            partHeaders = curl_slist_append(
                partHeaders, ("Content-ID: <" + cleanAddress(contentId).toLatin1() + '>').constData());
        // The 1 hands the header list to the part, which frees it along with itself.
        ok = partHeaders && curl_mime_headers(part, partHeaders, 1) == CURLE_OK;
    };
    // On success the child belongs to the new part. On any failure, including ok already being
    // false, it is freed here, because nothing else would free it.
    auto addMultipart = [&](curl_mime* parent, curl_mime* child, const char* type) {
        curl_mimepart* part = ok ? curl_mime_addpart(parent) : nullptr;
        if (!part || curl_mime_subparts(part, child) != CURLE_OK) {
            curl_mime_free(child); // not taken over by a part
            ok = false;
            return;
        }
        ok = curl_mime_type(part, type) == CURLE_OK;
    };

    // The resulting structure is either a single text/plain part, or alternative{plain, html or
    // related{html, images}}, or html or related alone when there is no plain text. Attachments
    // follow the body at the root.
    if (ok && !message.html) {
        addText(root, "plain", message.textBody, message.allowSevenBit);
    } else if (ok) {
        // The HTML with its images, then wrapped with the plain alternative when there is one.
        curl_mime* htmlContainer = root;
        curl_mime* alternative = nullptr;
        if (!message.textBody.isEmpty()) {
            alternative = curl_mime_init(easy);
            ok = alternative != nullptr;
            if (ok)
                addText(alternative, "plain", message.textBody, false);
            htmlContainer = alternative;
        }
        if (ok && message.inlineImages().isEmpty()) {
            addText(htmlContainer, "html", message.htmlBody, false);
        } else if (ok) {
            curl_mime* related = curl_mime_init(easy);
            ok = related != nullptr;
            if (ok) {
                addText(related, "html", message.htmlBody, false);
                for (const SmtpMessage::InlineImage& image : message.inlineImages())
                    addFile(related, image.path, "inline", image.contentId);
                addMultipart(htmlContainer, related, "multipart/related");
            }
        }
        // The alternative is attached only after its children, so the plain part comes before the
        // HTML.
        if (alternative)
            addMultipart(root, alternative, "multipart/alternative");
    }
    for (const QString& path : message.attachments) {
        if (ok)
            addFile(root, path, "attachment", QString());
    }

    for (const QString& line : HeaderLines(message))
        headers = curl_slist_append(headers, line.toUtf8().constData());
    for (const QString& recipient : recipients)
        envelope = curl_slist_append(envelope,
                                     (QLatin1Char('<') + recipient + QLatin1Char('>')).toUtf8().constData());
    // A failed append returns null; this catches a list that could not be started. From here on,
    // ok gates every setopt.
    ok = ok && headers && envelope;

    const bool login = !server.userName.isEmpty();
    // TLS is mandatory when requested or when logging in to a non-loopback host; otherwise
    // STARTTLS is only tried, and the mail can go out in clear text.
    const bool tlsRequired = server.requireTls || (login && LoginNeedsTls(host));
    if (ok) {
        const QByteArray urlText = url.toString(QUrl::FullyEncoded).toUtf8();
        const QByteArray from =
            (QLatin1Char('<') + cleanAddress(message.fromAddress) + QLatin1Char('>')).toUtf8();
        curl_easy_setopt(easy, CURLOPT_URL, urlText.constData());
        // Only SMTP schemes are allowed, any proxy from the environment is bypassed, signals are
        // avoided, and the connection is closed after this one message.
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(easy, CURLOPT_USE_SSL,
                         static_cast<long>(tlsRequired ? CURLUSESSL_ALL : CURLUSESSL_TRY));
        // Peer and host checks apply to any TLS session, including an opportunistic one.
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!trustedCaPems().isEmpty())
            curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &SmtpCurlCallbacks::sslContext);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(m_timeoutSeconds));
        curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(m_timeoutSeconds));
        if (login) {
            curl_easy_setopt(easy, CURLOPT_USERNAME, server.userName.toUtf8().constData());
            curl_easy_setopt(easy, CURLOPT_PASSWORD, server.password.toUtf8().constData());
        }
        curl_easy_setopt(easy, CURLOPT_MAIL_FROM, from.constData());
        curl_easy_setopt(easy, CURLOPT_MAIL_RCPT, envelope);
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy, CURLOPT_MIMEPOST, root);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_errorBuffer.data());
        curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L); // feeds the debug callback: events and trace
        curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &SmtpCurlCallbacks::debug);
        curl_easy_setopt(easy, CURLOPT_DEBUGDATA, this);
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &SmtpCurlCallbacks::progress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    }
    // On failure everything built so far is freed here, and no event is queued.
    if (!ok) {
        curl_mime_free(root);
        curl_slist_free_all(headers);
        curl_slist_free_all(envelope);
        curl_easy_cleanup(easy);
        m_startError = QStringLiteral("The message could not be put together.");
        return false;
    }
    // From here on the members own these objects, and releaseTransfer frees them.
    m_easy = easy;
    m_mime = root;
    m_headers = headers;
    m_recipients = envelope;
    m_active = true;
    if (curl_multi_add_handle(static_cast<CURLM*>(m_multi), easy) != CURLM_OK) {
        releaseTransfer();
        m_active = false;
        m_startError = QStringLiteral("The mail engine could not be started.");
        return false;
    }
    // Starts the idle timer, so a server that never answers is caught even before libcurl reports
    // any line.
    noteActivity();
    return true;
}

void SmtpClient::Abort() {
    // Does nothing when no transfer is in flight, which includes the empty-host path, since m_easy
    // stays null there.
    if (!m_active || !m_easy)
        return;
    endWithError(ErrorCancelled, QStringLiteral("Cancelled by user"));
    // Error and Closed are emitted from the event loop, not inside the caller's own stack.
    flushLater();
}

void SmtpClient::endWithError(int code, const QString& description) {
    // The order is needed: the transfer is released first, then queued progress and trace are
    // dropped, and only then is the final Error and Closed pair queued.
    releaseTransfer();
    // Progress and trace of the dropped transfer are not reported after its end.
    m_events.clear();
    push(Event::Error, code, 0, description);
    push(Event::Closed);
}

void SmtpClient::releaseTransfer() {
    // Can run repeatedly, because each pointer is reset after use. curl_mime_free and
    // curl_slist_free_all accept null.
    m_idleTimer.stop();
    if (m_easy) {
        // Without recipients libcurl ends an unfinished mail transaction at once; with them it
        // would write the end of the message and block waiting for the server's answer.
        curl_easy_setopt(static_cast<CURL*>(m_easy), CURLOPT_MAIL_RCPT, static_cast<curl_slist*>(nullptr));
        // The handle must leave the multi handle before curl_easy_cleanup.
        curl_multi_remove_handle(static_cast<CURLM*>(m_multi), static_cast<CURL*>(m_easy));
        curl_easy_cleanup(static_cast<CURL*>(m_easy));
        m_easy = nullptr;
    }
    curl_mime_free(static_cast<curl_mime*>(m_mime));
    m_mime = nullptr;
    curl_slist_free_all(static_cast<curl_slist*>(m_headers));
    m_headers = nullptr;
    curl_slist_free_all(static_cast<curl_slist*>(m_recipients));
    m_recipients = nullptr;
}

// One notifier per direction is made lazily and then enabled or disabled to match what. Example:
// CURL_POLL_INOUT enables both; a later CURL_POLL_IN disables the write notifier but keeps it for
// reuse.
void SmtpClient::watchSocket(int socket, int what) {
    if (what == CURL_POLL_REMOVE) {
        const auto found = m_sockets.find(socket);
        if (found != m_sockets.end()) {
            dropSocketWatch(found->second);
            m_sockets.erase(found);
        }
        return;
    }
    SocketWatch& watch = m_sockets[socket];
    const bool wantRead = (what & CURL_POLL_IN) != 0;
    const bool wantWrite = (what & CURL_POLL_OUT) != 0;
    if (wantRead && !watch.read) {
        watch.read = new QSocketNotifier(socket, QSocketNotifier::Read, this);
        connect(watch.read, &QSocketNotifier::activated, this,
                [this, socket] { onSocketActivity(socket, CURL_CSELECT_IN); });
    }
    if (wantWrite && !watch.write) {
        watch.write = new QSocketNotifier(socket, QSocketNotifier::Write, this);
        connect(watch.write, &QSocketNotifier::activated, this,
                [this, socket] { onSocketActivity(socket, CURL_CSELECT_OUT); });
    }
    if (watch.read)
        watch.read->setEnabled(wantRead);
    if (watch.write)
        watch.write->setEnabled(wantWrite);
}

void SmtpClient::dropSocketWatch(SocketWatch& watch) {
    // May run inside the notifier's own signal: disable now, delete later.
    for (QSocketNotifier* notifier : {watch.read, watch.write}) {
        if (notifier) {
            notifier->setEnabled(false);
            notifier->disconnect(this);
            notifier->deleteLater();
        }
    }
    // Resets both pointers so that the notifiers deleted later are never touched again.
    watch = SocketWatch{};
}

void SmtpClient::onSocketActivity(int socket, int flags) {
    int running = 0;
    // Tells libcurl which socket is ready; the running count is not used, since completion is read
    // from the info queue.
    curl_multi_socket_action(static_cast<CURLM*>(m_multi), socket, flags, &running);
    afterCurlAction();
}

void SmtpClient::onCurlTimer() {
    int running = 0;
    // Informs libcurl that its requested timeout has passed, using CURL_SOCKET_TIMEOUT instead of
    // a socket.
    curl_multi_socket_action(static_cast<CURLM*>(m_multi), CURL_SOCKET_TIMEOUT, 0, &running);
    afterCurlAction();
}

void SmtpClient::onIdleTimeout() {
    // Fires when no protocol line or data chunk has restarted the timer for m_timeoutSeconds; with
    // no transfer left it does nothing.
    if (!m_easy)
        return;
    endWithError(
        ErrorTimedOut,
        QStringLiteral("Timed out: no answer from the server for %1 seconds.").arg(m_timeoutSeconds));
    flushEvents();
}

void SmtpClient::afterCurlAction() {
    int left = 0;
    // Every queued message is drained, but only the current easy handle ends the send.
    while (CURLMsg* message = curl_multi_info_read(static_cast<CURLM*>(m_multi), &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == m_easy)
            finishTransfer(message->data.result);
    }
    // Flushing only after libcurl has returned means that slots, including a new Send or a
    // deletion, never run inside a libcurl call.
    flushEvents();
}

void SmtpClient::finishTransfer(int result) {
    // The detail is copied before releaseTransfer.
    const QString detail = QString::fromUtf8(m_errorBuffer.data()).trimmed();
    releaseTransfer();
    // A successful transfer only queues Closed. On failure the error-buffer text is preferred,
    // then curl_easy_strerror; a timeout gets the fixed message.
    if (result != CURLE_OK) {
        int code = result;
        QString text =
            detail.isEmpty() ? QString::fromUtf8(curl_easy_strerror(static_cast<CURLcode>(result))) : detail;
        if (result == CURLE_OPERATION_TIMEDOUT)
            text =
                QStringLiteral("Timed out: no answer from the server for %1 seconds.").arg(m_timeoutSeconds);
        const int reply = m_lastReply.left(3).toInt();
        // A 4xx or 5xx last reply replaces libcurl's code. Example: a login refused with "535
        // 5.7.8 ..." queues Error(535, "<detail> - 535 5.7.8 ...").
        if (reply >= 400 && reply <= 599 && result != CURLE_OPERATION_TIMEDOUT) {
            code = reply;
            text += QLatin1String(" - ") + m_lastReply;
        }
        push(Event::Error, code, 0, text);
    }
    push(Event::Closed);
}

void SmtpClient::noteActivity() {
    // The timer restarts on each command, reply or data chunk, so the timeout measures silence,
    // not total time.
    if (m_easy)
        m_idleTimer.start(m_timeoutSeconds * 1000);
}

void SmtpClient::onServerLine(const QString& line) {
    // The reply that ended a failed send, not the farewell to the QUIT that follows it.
    if (!m_quitting)
        m_lastReply = line;
    push(Event::ServerResponse, 0, 0, line);
    // The first server line is the greeting, so it marks the connection as established.
    if (!m_greeted) {
        m_greeted = true;
        push(Event::Connected);
    }
    // A 334 reply continues the AUTH exchange; any other reply ends it, and only a 235 counts as
    // success.
    if (m_inAuth && !line.startsWith(QLatin1String("334"))) {
        m_inAuth = false;
        if (line.startsWith(QLatin1String("235")))
            push(Event::Authenticated);
    }
}

void SmtpClient::onCommandLine(const QString& line) {
    // After QUIT, replies no longer overwrite m_lastReply.
    if (line.compare(QLatin1String("QUIT"), Qt::CaseInsensitive) == 0)
        m_quitting = true;
    QString shown = line;
    // Credentials never reach the signal: "AUTH PLAIN xyz" is shown as "AUTH PLAIN ****", and each
    // later client line until the server ends the exchange is shown as "****".
    if (line.startsWith(QLatin1String("AUTH "), Qt::CaseInsensitive)) {
        m_inAuth = true;
        const QString mechanism = line.section(QLatin1Char(' '), 1, 1);
        shown = QLatin1String("AUTH ") + mechanism;
        if (!line.section(QLatin1Char(' '), 2).isEmpty())
            shown += QLatin1String(" ****");
    } else if (m_inAuth) {
        shown = QStringLiteral("****"); // the login exchange itself
    }
    push(Event::CommandSent, 0, 0, shown);
}

void SmtpClient::push(Event::Kind kind, qint64 first, qint64 second, const QString& text) {
    m_events.push_back(Event{kind, first, second, text});
}

void SmtpClient::flushLater() {
    // At most one queued call is pending at a time. Because this is the context object, Qt drops
    // the call if the client is deleted first.
    if (m_flushQueued)
        return;
    m_flushQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_flushQueued = false;
            flushEvents();
        },
        Qt::QueuedConnection);
}

void SmtpClient::flushEvents() {
    if (m_flushing)
        return; // the loop below, further up the stack, emits what was added
    m_flushing = true;
    // A handler may delete the client; the QPointer shows this after each emit, so no member is
    // touched afterwards.
    const QPointer<SmtpClient> self(this);
    while (!m_events.empty()) {
        // The event is copied and popped before it is emitted, so a handler that queues events or
        // calls Send sees a consistent queue.
        const Event event = m_events.front();
        m_events.pop_front();
        switch (event.kind) {
        case Event::Connected:
            emit Connected();
            break;
        case Event::Authenticated:
            emit Authenticated();
            break;
        case Event::Error:
            emit Error(static_cast<int>(event.first), event.text);
            break;
        case Event::Sending:
            emit Sending(event.first, event.second);
            break;
        case Event::Closed:
            m_active = false; // a holder may send again from its handler
            emit Closed();
            break;
        case Event::CommandSent:
            emit CommandSent(event.text);
            break;
        case Event::ServerResponse:
            emit ServerResponse(event.text);
            break;
        }
        if (!self)
            return; // deleted by a handler
    }
    m_flushing = false;
}
