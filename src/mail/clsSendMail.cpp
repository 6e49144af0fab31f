/*
 * Builds one outgoing message from the fields set on this object and hands it to an SmtpClient,
 * forwarding the client's signals as this object's own. SendMail checks the recipient lists and
 * fills an SmtpMessage and an SmtpServer. For an HTML body, embedImages turns local images into
 * inline "cid:" parts. SendMail then keeps a copy of both with the password cleared and starts the
 * send. Failures before the send starts are logged and raised as Completed with 30001 or 30003
 * from inside SendMail. An error reported by the client is stored by m_oSMTP_OnError and raised as
 * 30024 when the client reports Closed. m_bSending refuses a second SendMail while one runs and is
 * cleared on that close.
 */
#include "mail/clsSendMail.h"

#include "core/modCommon.h"
#include "core/uucode.h"
#include "lookup/clsConnect.h"
#include "mail/MailAddressList.h"
#include "platform/storage/Paths.h"
#include "platform/vb/VbError.h"
#include "platform/vb/VbNumber.h"
#include "platform/vb/VbText.h"

#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <limits>

namespace {

const QString kMailer = QStringLiteral("Veltrosa version 5");
const QString kCharSet = QStringLiteral("iso-8859-1");

// Narrows the client's 64-bit progress counts for the 32-bit OnSending signal: a count of
// 3000000000 arrives as 2147483647 rather than wrapping to a negative number.
int32_t clampToInt32(qint64 value) {
    return static_cast<int32_t>(
        std::clamp<qint64>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// An image source as a local file: file URLs and absolute paths as they are, other sources
// relative to the program folder.
QString imageFile(const QString& source) {
    QString path = source;
    // A file URL is first tried through QUrl; if that names no existing file, the text after the
    // scheme is treated like any other source.
    if (path.startsWith(QLatin1String("file://"), Qt::CaseInsensitive)) {
        const QString local = QUrl(path).toLocalFile();
        if (!local.isEmpty() && paths::fileExists(local))
            return local;
        path = path.mid(7);
    }
    if (path.startsWith(QLatin1Char('/')) && paths::fileExists(path))
        return path;
    // An absolute-looking path that names no file loses its leading slash and is then looked up
    // under the program folder: "/img/a.png" becomes "img/a.png" there.
    if (path.startsWith(QLatin1Char('/')))
        path = path.mid(1);
    path = paths::fromWindowsPath(path);
    // A path that, after fromWindowsPath, contains ":/" is returned as it is instead of being
    // joined to the program folder.
    return path.contains(QLatin1String(":/")) ? path : paths::join(paths::programFolder(), path);
}

// Each local image of an <img src> or a background= value, as a whole value, becomes a "cid:"
// reference to one inline part per file; other values stay as they are.
QString embedImages(const QString& html, SmtpMessage& message) {
    // Each match is one whole opening tag; group 1 is its name, which tells img tags from the
    // others.
    static const QRegularExpression tagPattern(QStringLiteral("<([A-Za-z][A-Za-z0-9]*)[^>]*>"));
    // Groups 2, 3 and 4 hold a double-quoted, single-quoted or bare value. The lookbehind keeps
    // names such as "data-src" from matching as src.
    static const QRegularExpression attributePattern(
        QStringLiteral("(?<![A-Za-z0-9_-])(src|background)\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s\"'>]+))"),
        QRegularExpression::CaseInsensitiveOption);
    // The same file used twice shares one inline part and one content id.
    QHash<QString, QString> contentIds; // file -> content id
    QString result;
    // Index into html up to which text has already been copied into result. Each replacement
    // copies the gap before the value and then the "cid:" reference.
    qsizetype copied = 0;
    for (auto tags = tagPattern.globalMatch(html); tags.hasNext();) {
        const QRegularExpressionMatch tag = tags.next();
        const bool image = tag.captured(1).compare(QLatin1String("img"), Qt::CaseInsensitive) == 0;
        const QString tagText = tag.captured(0);
        for (auto attributes = attributePattern.globalMatch(tagText); attributes.hasNext();) {
            const QRegularExpressionMatch attribute = attributes.next();
            // src is taken only on img tags; background is taken on any tag.
            if (!image && attribute.captured(1).compare(QLatin1String("src"), Qt::CaseInsensitive) == 0)
                continue;
            // The first group that took part holds the value. For src='a.png', group 2 is
            // unmatched, so group 3 is used.
            int group = 2;
            while (group < 4 && attribute.capturedStart(group) < 0)
                ++group;
            const QString source = attribute.captured(group).trimmed();
            // Blank values and any value containing "http", in any case, are left as written.
            if (source.isEmpty() || source.contains(QLatin1String("http"), Qt::CaseInsensitive))
                continue;
            const QString path = imageFile(source);
            if (!paths::fileExists(path))
                continue;
            QString id = contentIds.value(path);
            if (id.isEmpty()) {
                id = message.addInlineImage(path);
                // When the message yields no content id for the file, the attribute keeps its
                // original value.
                if (id.isEmpty())
                    continue;
                contentIds.insert(path, id);
            }
            // Attribute offsets are relative to tagText, so the tag's start is added to get the
            // position in html. Only the value between the quotes is replaced, so the quotes stay.
            const qsizetype start = tag.capturedStart(0) + attribute.capturedStart(group);
            result += QStringView(html).sliced(copied, start - copied);
            result += QStringLiteral("cid:") + id;
            copied = tag.capturedStart(0) + attribute.capturedEnd(group);
        }
    }
    // Copies the text after the last replacement; with no replacement, copied is 0 and html comes
    // back whole.
    result += QStringView(html).sliced(copied);
    return result;
}

} // namespace

clsSendMail::clsSendMail(QObject* parent) : QObject(parent) {
    // If the client cannot be made, m_oSMTP stays empty, and a later SendMail fails with Completed
    // code 30001.
    try {
        m_oSMTP = std::make_unique<SmtpClient>();
        // Closed is the client signal that ends a started send; m_oSMTP_OnClosed turns it into
        // Completed.
        connect(m_oSMTP.get(), &SmtpClient::Connected, this, &clsSendMail::m_oSMTP_OnConnected);
        connect(m_oSMTP.get(), &SmtpClient::Authenticated, this, &clsSendMail::m_oSMTP_OnAuthenticated);
        connect(m_oSMTP.get(), &SmtpClient::Error, this, &clsSendMail::m_oSMTP_OnError);
        connect(m_oSMTP.get(), &SmtpClient::Sending, this, &clsSendMail::m_oSMTP_OnSending);
        connect(m_oSMTP.get(), &SmtpClient::Closed, this, &clsSendMail::m_oSMTP_OnClosed);
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("clsSendMailX_Class_Initialize_Error: ") + vb::describe(e) +
                            QStringLiteral(" - "));
    }
}

clsSendMail::~clsSendMail() {
    try {
        if (m_oSMTP) {
            // Released mid-send: the engine drops the connection and nothing reaches the holder.
            m_oSMTP->disconnect(this);
            m_oSMTP.reset();
        }
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("clsSendMailX_Class_Terminate error: ") + vb::describe(e));
    }
}

int clsSendMail::ComponentPriority(int16_t priority) {
    switch (priority) {
    case 0:
    case 3:
        return 3;
    case 1:
        return 1;
    default:
        return 4;
    }
}

int clsSendMail::PortNumber(const QString& port) {
    const double value = vb::Val(port);
    // "587" gives 587, while "", "abc" and "-5" give 0.
    return value > 0 ? vb::CLng(value) : 0;
}

QList<clsSendMail::ImageReference> clsSendMail::GetImgSrcCol(const QString& html) {
    QList<ImageReference> images;
    try {
        clsConnect connect;
        // The same scan runs twice: for "<img" markers reading src, and for "background=" markers,
        // where the attribute name is given with its "=".
        auto collect = [&](const QString& sectionStart, const QString& attribute) {
            QString rest = html;
            while (!rest.isEmpty() && rest.contains(sectionStart, Qt::CaseInsensitive) &&
                   rest.contains(QLatin1Char('>'))) {
                const QString section = connect.FindSection(rest, sectionStart, QStringLiteral(">"));
                if (section.isEmpty())
                    break; // no further section: the rest holds no start marker before a ">"
                // The cut drops the closing ">", which also ends an unquoted last value.
                const QString source = modCommon::Getattributevalue(section + QLatin1Char('>'), attribute);
                if (source.isEmpty() || source.contains(QLatin1String("http"), Qt::CaseInsensitive))
                    continue;
                const QString path = imageFile(source);
                // Only images whose resolved file exists are listed, each paired with the source
                // exactly as written in the HTML.
                if (paths::fileExists(path))
                    images.append({path, source});
            }
        };
        collect(QStringLiteral("<img"), QStringLiteral("src"));
        collect(QStringLiteral("background="), QStringLiteral("background="));
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("GetImgSrcCol error: ") + vb::describe(e));
        // On any failure the whole list is dropped rather than returned partly filled.
        images.clear();
    }
    return images;
}

void clsSendMail::raiseCompleted(int32_t code, const QString& message) {
    emit Completed(code, message);
}

void clsSendMail::SendMail() {
    // This check runs before the client check and before the busy check, so an empty To list
    // always gives 30003.
    if (m_ToRecipient.isEmpty()) {
        raiseCompleted(30003, QStringLiteral("Empty recipient"));
        return;
    }
    try {
        if (!m_oSMTP)
            throw vb::VbError(vb::ErrObjectNotSet);
        // A call while a send runs, by this object or by the client, goes to the catch below and
        // is raised as 30001.
        if (m_bSending || m_oSMTP->Busy())
            throw vb::VbError(vb::ErrInvalidCall, QStringLiteral("A message is already being sent."));
        m_sErrorText.clear();
        if (m_MsgFormat.isEmpty())
            m_MsgFormat = QStringLiteral("text");
        // The character set found in the plain body is used only by the plain-text branch, to
        // decide whether 7-bit transfer is allowed.
        m_sCharSet = uucode::CharSet(m_BodyText);

        SmtpMessage message;
        SmtpServer server;
        message.charset = kCharSet;

        // Each entry is tested by its address: "Ann Lee <ann@example.com>" is a valid recipient.
        if (!MailAddressList::AllValid(m_ToRecipient)) {
            raiseCompleted(30003, QStringLiteral("all recipients address are not valid."));
            return;
        }
        message.to = MailAddressList::Parse(m_ToRecipient);

        message.fromName = m_FromName;
        // With no From address set, the first entry of the To list becomes the sender.
        message.fromAddress =
            m_FromAddr.isEmpty() ? MailAddressList::FirstAddress(m_ToRecipient) : m_FromAddr;

        // An invalid CC or BCC list is dropped whole and reported through InValidRecipient; the
        // mail still goes to the remaining lists.
        auto copyList = [this](const QString& list, QList<SmtpAddress>& target) {
            if (list.isEmpty())
                return;
            if (MailAddressList::AllValid(list))
                target = MailAddressList::Parse(list);
            else
                emit InValidRecipient(QStringLiteral("Invalid recipient: ") + list);
        };
        // A handler of InValidRecipient may delete this object. The guard stops the method before
        // it touches members of a deleted object; no Completed follows in that case.
        const QPointer<clsSendMail> self(this);
        copyList(m_CC, message.cc);
        if (!self)
            return;
        copyList(m_BCC, message.bcc);
        if (!self)
            return;

        message.subject = m_Subject;

        // m_MsgFormat was defaulted to "text" above, so "", "text" and "TEXT" all give a
        // plain-text message.
        if (!vb::EqualsNoCase(m_MsgFormat, QStringLiteral("text"))) {
            message.html = true;
            message.htmlBody = embedImages(m_BodyHTML, message);
            // The plain body is sent along with the HTML body.
            message.textBody = m_BodyText;
        } else {
            // A pure 7-bit body may go as it is; anything else is encoded.
            message.allowSevenBit = vb::EqualsNoCase(m_sCharSet, QStringLiteral("7Bit"));
            message.textBody = m_BodyText;
        }

        for (const QString& entry : std::as_const(m_Attachment)) {
            // Entries are trimmed; blank entries and paths naming no file are skipped without any
            // signal.
            const QString path = vb::Trim(entry);
            if (!path.isEmpty() && paths::fileExists(path))
                message.attachments << path;
        }

        message.replyTo = m_ReplyTo;
        // Credentials go to the server only when authentication is on.
        if (m_Authentication) {
            server.userName = m_Username;
            server.password = m_Password;
        }
        message.priority = ComponentPriority(m_Priority);
        message.mailer = kMailer;
        // The receipt goes to the sender address actually used.
        if (m_RequestRead)
            message.extraHeaders.append({QStringLiteral("Disposition-Notification-To"), message.fromAddress});

        // With a blank host, the time-out is raised to at least 60 seconds and stays raised on
        // this object: 30 becomes 60, while 90 stays 90.
        if (vb::Trim(m_Host).isEmpty() && m_TimeOut < 60)
            m_TimeOut = 60;
        server.timeoutSeconds = m_TimeOut;
        server.host = m_Host.trimmed();
        server.port = PortNumber(m_Port);
        server.requireTls = m_SSL;

        // The copy read by LastServer and LastMessage never holds the password.
        m_lastServer = server;
        m_lastServer.password.clear();
        m_lastMessage = message;

        // m_bSending is set before Send so that a SendMail reached during Send is refused. If the
        // client refuses to start, the flag is reset and StartError becomes the 30001 description.
        m_bSending = true;
        if (!m_oSMTP->Send(server, message)) {
            m_bSending = false;
            throw vb::VbError(vb::ErrInvalidCall, m_oSMTP->StartError());
        }
    } catch (const std::exception& e) {
        const QString description = vb::describe(e);
        modCommon::WriteLog(QStringLiteral("clsSendMailX_SendMail error: ") + description);
        raiseCompleted(30001, QStringLiteral("INVALID_MAIL_FORMAT: ") + description);
    }
}

void clsSendMail::Disconnect() {
    try {
        // Does nothing unless a send is running; the result of Abort arrives later through the
        // client's signals.
        if (m_bSending && m_oSMTP)
            m_oSMTP->Abort();
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("Disconnect_Error: ") + vb::describe(e));
    }
}

void clsSendMail::m_oSMTP_OnConnected() {
    emit OnConnected();
}

void clsSendMail::m_oSMTP_OnAuthenticated() {
    emit OnAuthenticated();
}

void clsSendMail::m_oSMTP_OnError(int code, const QString& description) {
    // Only the last error is kept, with the host appended, e.g. " ErrCode: 535, Error: auth failed
    // SMTP Server: " followed by the host. It is cleared only by the next SendMail.
    m_sErrorText = QStringLiteral(" ErrCode: ") + QString::number(code) + QStringLiteral(", Error: ") +
                   description + QStringLiteral(" SMTP Server: ") + m_Host;
    emit OnError(code, description);
}

void clsSendMail::m_oSMTP_OnSending(qint64 first, qint64 second) {
    emit OnSending(clampToInt32(first), clampToInt32(second));
}

void clsSendMail::m_oSMTP_OnClosed() {
    // A Completed handler may delete this object; the guard keeps m_bSending from being written
    // after that.
    const QPointer<clsSendMail> self(this);
    try {
        // A stored error gives 30024 with its text; a close with no error gives 0.
        if (!m_sErrorText.isEmpty())
            raiseCompleted(30024, QStringLiteral("SendMailError: ") + m_sErrorText);
        else
            raiseCompleted(0, QStringLiteral("Send mail completed"));
    } catch (...) {
        // A holder's failure inside its handler does not reach the engine.
    }
    if (self)
        m_bSending = false;
}
