/*
 * Drives clsSendMail against local SMTP test servers and checks what actually arrives. Each test
 * builds a mail with newMail, attaches a MailRecorder to collect its completion, event and
 * progress reports, calls SendMail, waits for the single completion, and then reads the server's
 * JSON record of the message: envelope sender and recipients, decoded headers, the MIME structure
 * and the leaf parts. The servers serve the whole run, so each test counts their messages before
 * sending and uses receivedAfter to pick out only the new one. Other tests use peers that stay
 * silent or hang up, a STARTTLS server with a trusted-CA list that the test sets itself, and the
 * static helpers ComponentPriority, PortNumber and GetImgSrcCol.
 */
#include "MailFixture.h"

#include "platform/storage/Paths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

namespace {

// Returns an empty string when the key is missing or its value is not a string, so a failed
// comparison shows an empty value instead of throwing.
QString jsonText(const QJsonObject& object, const char* key) {
    return object.value(QLatin1String(key)).toString();
}

// Keeps the envelope RCPT TO addresses in the order the server received them, which lets the tests
// check that To, Cc and Bcc are sent in that order.
QStringList recipientsOf(const QJsonObject& message) {
    QStringList result;
    for (const QJsonValue& value : message.value(QStringLiteral("rcptTos")).toArray())
        result << value.toString();
    return result;
}

class SendMailTest : public TempTreeTest {
protected:
    // A port of 0 means the shared plain server did not start, so every test stops at once instead
    // of timing out against nothing.
    void SetUp() override { ASSERT_NE(plainServer().port(), 0); }

    // A mail object aimed at the plain test server.
    std::unique_ptr<clsSendMail> newMail(SmtpTestServer& server = plainServer()) {
        // These defaults are a plain-text message to one recipient. Tests change them with setters
        // before calling SendMail. The server argument lets the TLS test aim the same setup at
        // tlsServer.
        auto mail = std::make_unique<clsSendMail>();
        mail->setHost(QStringLiteral("127.0.0.1"));
        // The port is handed over as text; PortNumber turns it back into a number, as
        // InputsAsHandedToTheEngine shows.
        mail->setPort(portText(server.port()));
        mail->setFromName(QStringLiteral("Rank Reporter"));
        mail->setFromAddr(QStringLiteral("reporter@example.com"));
        mail->setToRecipient(QStringLiteral("ann@example.com"));
        mail->setSubject(QStringLiteral("Weekly rankings"));
        mail->setMsgFormat(QStringLiteral("text"));
        // The body has a CRLF line break, and the first test expects the decoded text to read
        // "Line one\nLine two".
        mail->setBodyText(QStringLiteral("Line one\r\nLine two"));
        // The 10-second limit keeps a hung exchange from stalling the run. The failure tests lower
        // it to 1.
        mail->setTimeOut(10);
        return mail;
    }

    // Creates the parent folders first so that deep paths such as program/images work. Returns the
    // full path so tests can put it into HTML or the attachment list.
    QString writeFile(const QString& relative, const QByteArray& bytes) {
        const QString path = tree.path(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        tree.writeFile(path, bytes);
        return path;
    }
};

TEST_F(SendMailTest, TextMessageArrivesWithItsHeadersAndBody) {
    auto mail = newMail();
    MailRecorder recorder(*mail);
    // Two recipients separated by a semicolon: the envelope gets the bare addresses, and the To
    // header keeps the display name with a comma between the entries.
    mail->setToRecipient(QStringLiteral("Ann Lee <ann@example.com>; bob@example.com"));
    mail->setPriority(1);
    mail->setReplyTo(QStringLiteral("replies@example.com"));
    // The server keeps earlier messages, so receivedAfter looks only at messages past this count.
    const int before = plainServer().messages().size();

    mail->SendMail();
    // Checked as soon as SendMail returns, which shows that a started send reports its outcome
    // later from the event loop and not from inside the call.
    EXPECT_TRUE(recorder.completed.isEmpty()) << "the outcome comes through the event loop";
    recorder.expectOneCompleted();
    EXPECT_EQ(recorder.completed.first(), qMakePair(0, QStringLiteral("Send mail completed")));
    EXPECT_EQ(recorder.events.first(), QStringLiteral("connected"));
    ASSERT_FALSE(recorder.sending.isEmpty());
    // A negative first progress value stands for the start of the body, before any counted bytes.
    EXPECT_LT(recorder.sending.first().first, 0) << "the start of the body is reported first";

    const QJsonObject received = receivedAfter(plainServer(), before);
    ASSERT_FALSE(received.isEmpty());
    EXPECT_EQ(jsonText(received, "mailFrom"), QStringLiteral("reporter@example.com"));
    EXPECT_EQ(recipientsOf(received),
              (QStringList{QStringLiteral("ann@example.com"), QStringLiteral("bob@example.com")}));
    EXPECT_EQ(SmtpTestServer::header(received, "From"),
              QStringLiteral("Rank Reporter <reporter@example.com>"));
    EXPECT_EQ(SmtpTestServer::header(received, "To"),
              QStringLiteral("Ann Lee <ann@example.com>, bob@example.com"));
    EXPECT_EQ(SmtpTestServer::header(received, "Subject"), QStringLiteral("Weekly rankings"));
    EXPECT_EQ(SmtpTestServer::header(received, "Reply-To"), QStringLiteral("replies@example.com"));
    EXPECT_EQ(SmtpTestServer::header(received, "X-Mailer"), QStringLiteral("Veltrosa version 5"));
    // Priority 1 has to produce an X-Priority value starting with '1'. Only the first character is
    // checked.
    EXPECT_TRUE(SmtpTestServer::header(received, "X-Priority").startsWith(QLatin1Char('1')));
    // No read receipt was requested, so no notification header may appear.
    EXPECT_FALSE(SmtpTestServer::hasHeader(received, "Disposition-Notification-To"));
    EXPECT_TRUE(SmtpTestServer::hasHeader(received, "Date"));
    EXPECT_TRUE(SmtpTestServer::hasHeader(received, "Message-ID"));

    const QList<QJsonObject> parts = SmtpTestServer::leafParts(received);
    // On failure, the structure string is printed so the actual MIME layout can be seen.
    ASSERT_EQ(parts.size(), 1) << jsonText(received, "structure").toStdString();
    EXPECT_EQ(jsonText(parts[0], "contentType"), QStringLiteral("text/plain"));
    // An all-ASCII body in text format goes out as iso-8859-1 with 7bit encoding, with no
    // quoted-printable.
    EXPECT_EQ(jsonText(parts[0], "charset"), QStringLiteral("iso-8859-1"));
    EXPECT_EQ(jsonText(parts[0], "transferEncoding"), QStringLiteral("7bit"));
    EXPECT_EQ(jsonText(parts[0], "text"), QStringLiteral("Line one\nLine two"));
    EXPECT_TRUE(parts[0].value(QStringLiteral("defects")).toArray().isEmpty());
}

TEST_F(SendMailTest, HtmlMessageCarriesInlineImageAlternativeAndAttachments) {
    // The image bytes are written under program/images. The length is given explicitly because the
    // literal contains zero bytes, which would otherwise end the string early.
    QByteArray gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00,"
                   "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                   43);
    writeFile(QStringLiteral("program/images/Logo.gif"), gif);
    // 4096 bytes that run through every byte value 16 times, so the base64 round trip covers all
    // 256 values.
    QByteArray binary;
    for (int i = 0; i < 4096; ++i)
        binary.append(static_cast<char>(i % 256));
    const QString data = writeFile(QStringLiteral("work/reports/data.bin"), binary);
    // The file name has a space and a non-ASCII letter, and the last part's filename must keep
    // both.
    const QString page =
        writeFile(QStringLiteral("work/reports/URLGrp46000 é.html"), "<html>report</html>\r\n");

    auto mail = newMail();
    MailRecorder recorder(*mail);
    mail->setMsgFormat(QStringLiteral("html"));
    // The local image appears twice, once as a quoted lowercase src and once as an unquoted src,
    // with the tag in a different letter case. The http image is remote and must be left alone.
    mail->setBodyHTML(
        QStringLiteral("<HTML><body><img src=\"images/Logo.gif\"> <IMG SRC='http://example.com/x.gif'>"
                       "<p>Rankings</p><img alt=x src=images/Logo.gif></body></HTML>"));
    mail->setBodyText(QStringLiteral("Rankings as plain text"));
    // The spaces around the first path must be trimmed, since the part is named data.bin. The
    // missing PDF is dropped without failing the send: the code is still 0 and only five leaves
    // arrive.
    mail->setAttachment(
        {QStringLiteral("  ") + data + QStringLiteral(" "), tree.path(QStringLiteral("missing.pdf")), page});
    const int before = plainServer().messages().size();

    mail->SendMail();
    recorder.expectOneCompleted();
    EXPECT_EQ(recorder.code(), 0) << recorder.message().toStdString();

    const QJsonObject received = receivedAfter(plainServer(), before);
    ASSERT_FALSE(received.isEmpty());
    // The image is referenced twice (once in another case): one part serves both references.
    EXPECT_EQ(jsonText(received, "structure"),
              QStringLiteral(
                  "multipart/mixed(multipart/alternative(text/plain,multipart/related(text/html,image/gif"
                  ")),application/octet-stream,text/html)"));
    const QList<QJsonObject> parts = SmtpTestServer::leafParts(received);
    // The leaves are plain text, HTML, the GIF, data.bin and the page. The missing file adds none.
    ASSERT_EQ(parts.size(), 5);
    EXPECT_EQ(jsonText(parts[0], "text"), QStringLiteral("Rankings as plain text"));
    // The plain-text alternative of an HTML mail uses quoted-printable, unlike the 7bit body of
    // the text-format test.
    EXPECT_EQ(jsonText(parts[0], "transferEncoding"), QStringLiteral("quoted-printable"));

    const QString html = jsonText(parts[1], "text");
    QString contentId = jsonText(parts[2], "contentId");
    ASSERT_TRUE(contentId.startsWith(QLatin1Char('<')) && contentId.endsWith(QLatin1Char('>')));
    // The Content-ID header wraps the id in angle brackets. The cid: references in the HTML use
    // the bare id.
    contentId = contentId.mid(1, contentId.size() - 2);
    EXPECT_EQ(html.count(QStringLiteral("cid:") + contentId), 2) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("'http://example.com/x.gif'")));
    // No spelling of the local file name survives in any letter case, so every local reference was
    // rewritten.
    EXPECT_FALSE(html.contains(QStringLiteral("Logo.gif"), Qt::CaseInsensitive));
    EXPECT_EQ(jsonText(parts[2], "disposition"), QStringLiteral("inline"));
    EXPECT_EQ(jsonText(parts[2], "transferEncoding"), QStringLiteral("base64"));
    EXPECT_EQ(SmtpTestServer::payload(parts[2]), gif);

    EXPECT_EQ(jsonText(parts[3], "disposition"), QStringLiteral("attachment"));
    EXPECT_EQ(jsonText(parts[3], "filename"), QStringLiteral("data.bin"));
    EXPECT_EQ(jsonText(parts[3], "transferEncoding"), QStringLiteral("base64"));
    EXPECT_EQ(SmtpTestServer::payload(parts[3]), binary);
    EXPECT_EQ(jsonText(parts[4], "filename"), QStringLiteral("URLGrp46000 é.html"));
    EXPECT_EQ(SmtpTestServer::payload(parts[4]), QByteArray("<html>report</html>\r\n"));
}

// Two spellings of one file, one a part of the other: each whole src value becomes the one
// part's reference; text that merely holds the path stays.
TEST_F(SendMailTest, InlineImagesReplaceWholeSourceValuesOnly) {
    // Only the GIF signature bytes are needed; the test checks how the HTML is rewritten, not the
    // image.
    const QString chart = writeFile(QStringLiteral("work/chart.gif"), "GIF89a");
    auto mail = newMail();
    MailRecorder recorder(*mail);
    mail->setMsgFormat(QStringLiteral("html"));
    mail->setBodyHTML(QStringLiteral("<p>") + chart + QStringLiteral("</p><img src=\"") + chart +
                      QStringLiteral("\"><img src=\"file://") + chart +
                      QStringLiteral("\"><img data-src=\"") + chart + QStringLiteral("\"><td background='") +
                      chart + QStringLiteral("'>"));
    mail->SendMail();
    recorder.expectOneCompleted();
    // LastMessage exposes the message as it was built, so the rewritten HTML can be compared
    // exactly without the server decoding it.
    const SmtpMessage& sent = mail->LastMessage();
    ASSERT_EQ(sent.inlineImages().size(), 1);
    const QString cid = QStringLiteral("cid:") + sent.inlineImages().front().contentId;
    EXPECT_EQ(sent.htmlBody, QStringLiteral("<p>") + chart + QStringLiteral("</p><img src=\"") + cid +
                                 QStringLiteral("\"><img src=\"") + cid +
                                 QStringLiteral("\"><img data-src=\"") + chart +
                                 QStringLiteral("\"><td background='") + cid + QStringLiteral("'>"));
}

TEST_F(SendMailTest, CopiesGoToHeadersAndBlindCopiesOnlyToTheEnvelope) {
    auto mail = newMail();
    MailRecorder recorder(*mail);
    // With the sender address cleared, the first recipient takes its place, as the closing checks
    // show.
    mail->setFromAddr(QString());
    // The quoted display name contains a comma, which must not split this entry into two
    // recipients.
    mail->setToRecipient(QStringLiteral("\"Lee, Ann\" <ann@example.com>, bob@example.com"));
    mail->setCC(QStringLiteral("Carol <carol@example.com>"));
    mail->setBCC(QStringLiteral("dave@example.com; Eve <eve@example.com>"));
    mail->setRequestRead(true);
    const int before = plainServer().messages().size();

    mail->SendMail();
    recorder.expectOneCompleted();
    EXPECT_EQ(recorder.code(), 0) << recorder.message().toStdString();
    const QJsonObject received = receivedAfter(plainServer(), before);
    ASSERT_FALSE(received.isEmpty());
    // The envelope lists To, then Cc, then Bcc, with the display names removed.
    EXPECT_EQ(recipientsOf(received),
              (QStringList{QStringLiteral("ann@example.com"), QStringLiteral("bob@example.com"),
                           QStringLiteral("carol@example.com"), QStringLiteral("dave@example.com"),
                           QStringLiteral("eve@example.com")}));
    EXPECT_EQ(SmtpTestServer::header(received, "To"),
              QStringLiteral("\"Lee, Ann\" <ann@example.com>, bob@example.com"));
    EXPECT_EQ(SmtpTestServer::header(received, "Cc"), QStringLiteral("Carol <carol@example.com>"));
    EXPECT_FALSE(SmtpTestServer::hasHeader(received, "Bcc"));
    // The blind copy's address appears nowhere in the raw message, not only outside the headers.
    EXPECT_FALSE(jsonText(received, "raw").contains(QStringLiteral("dave@example.com")));
    // Without a sender address the first recipient sends, and the receipt goes to that address.
    EXPECT_EQ(jsonText(received, "mailFrom"), QStringLiteral("ann@example.com"));
    EXPECT_EQ(SmtpTestServer::header(received, "Disposition-Notification-To"),
              QStringLiteral("ann@example.com"));
}

TEST_F(SendMailTest, AnInvalidCopyListIsReportedAndLeftOut) {
    auto mail = newMail();
    MailRecorder recorder(*mail);
    // A copy list with no valid address is reported through an "invalid:" event and left out, and
    // the send still succeeds to the main recipient.
    mail->setCC(QStringLiteral("carol at example"));
    const int before = plainServer().messages().size();
    mail->SendMail();
    EXPECT_EQ(recorder.events.value(0), QStringLiteral("invalid:Invalid recipient: carol at example"));
    recorder.expectOneCompleted();
    EXPECT_EQ(recorder.code(), 0);
    const QJsonObject received = receivedAfter(plainServer(), before);
    EXPECT_EQ(recipientsOf(received), QStringList{QStringLiteral("ann@example.com")});
    EXPECT_FALSE(SmtpTestServer::hasHeader(received, "Cc"));
}

TEST_F(SendMailTest, NonAsciiTextsAreEncodedAndHeadersCarryNoLineBreaks) {
    struct Case {
        // rawSubjectMark is the encoded-word prefix expected in the raw Subject header: the
        // charset that the subject's characters call for.
        QString subject, fromName, toName, body, bodyCharset, rawSubjectMark;
    };
    // 120 CJK characters plus Latin text give an encoded subject far longer than one header line,
    // which has to be folded under the 998-character limit checked below.
    const QString longSubject =
        QString(120, QChar(0x6771)) + QStringLiteral(" rankings ") + QString(60, QChar(0xE9));
    // Case one is all Latin-1, so it uses ISO-8859-1 everywhere. Case two has characters outside
    // Latin-1, so it uses UTF-8. Case three has a UTF-8 subject, a bare recipient and a
    // 40000-character body whose only non-ASCII letter still fits iso-8859-1.
    const QList<Case> cases = {
        {QStringLiteral("Rapport für Zoë"), QStringLiteral("Zoë Ørsted"), QStringLiteral("Jürgen Groß"),
         QStringLiteral("Grüße aus Köln"), QStringLiteral("iso-8859-1"), QStringLiteral("=?ISO-8859-1?B?")},
        {QStringLiteral("Ranking 東京 — week 3"), QStringLiteral("Łukasz"), QStringLiteral("Jürgen Groß"),
         QStringLiteral("Price: 10 € per keyword"), QStringLiteral("utf-8"), QStringLiteral("=?UTF-8?B?")},
        {longSubject, QStringLiteral("Rank Reporter"), QString(),
         QString(40000, QLatin1Char('a')) + QChar(0xE9), QStringLiteral("iso-8859-1"),
         QStringLiteral("=?UTF-8?B?")},
    };
    for (const Case& c : cases) {
        // Only the first 20 characters go into the trace, so the long subject does not swamp
        // failure output.
        SCOPED_TRACE(c.subject.left(20).toStdString());
        auto mail = newMail();
        MailRecorder recorder(*mail);
        mail->setSubject(c.subject);
        mail->setFromName(c.fromName);
        mail->setToRecipient(c.toName.isEmpty() ? QStringLiteral("ann@example.com")
                                                : c.toName + QStringLiteral(" <ann@example.com>"));
        mail->setBodyText(c.body);
        const int before = plainServer().messages().size();
        mail->SendMail();
        recorder.expectOneCompleted();
        ASSERT_EQ(recorder.code(), 0) << recorder.message().toStdString();
        const QJsonObject received = receivedAfter(plainServer(), before);
        ASSERT_FALSE(received.isEmpty());
        // The server decodes encoded words, so equality here shows the encoding round-trips
        // without loss.
        EXPECT_EQ(SmtpTestServer::header(received, "Subject"), c.subject);
        EXPECT_EQ(SmtpTestServer::header(received, "From"),
                  c.fromName + QStringLiteral(" <reporter@example.com>"));
        if (!c.toName.isEmpty())
            EXPECT_EQ(SmtpTestServer::header(received, "To"),
                      c.toName + QStringLiteral(" <ann@example.com>"));
        const QString raw = jsonText(received, "raw");
        // The headers end at the first empty line, so only that part is checked for the encoded
        // subject and for line lengths.
        const QString rawHeaders = raw.left(raw.indexOf(QStringLiteral("\r\n\r\n")));
        EXPECT_TRUE(rawHeaders.contains(c.rawSubjectMark)) << rawHeaders.toStdString();
        for (const QString& line : rawHeaders.split(QStringLiteral("\r\n")))
            EXPECT_LE(line.size(), 998);
        const QList<QJsonObject> parts = SmtpTestServer::leafParts(received);
        ASSERT_EQ(parts.size(), 1);
        EXPECT_EQ(jsonText(parts[0], "charset"), c.bodyCharset);
        // Both charsets use quoted-printable for bodies that are not plain ASCII.
        EXPECT_EQ(jsonText(parts[0], "transferEncoding"), QStringLiteral("quoted-printable"));
        EXPECT_EQ(jsonText(parts[0], "text"), c.body);
    }

    // A line break in a header value cannot start a header of its own.
    auto mail = newMail();
    MailRecorder recorder(*mail);
    // The CR and LF are removed and not replaced, so the Subject reads "HelloBcc: …" as a single
    // header and adds no recipient.
    mail->setSubject(QStringLiteral("Hello\r\nBcc: intruder@example.com"));
    // A lone LF in the display name is removed the same way.
    mail->setFromName(QStringLiteral("Rep\norter"));
    const int before = plainServer().messages().size();
    mail->SendMail();
    recorder.expectOneCompleted();
    const QJsonObject received = receivedAfter(plainServer(), before);
    EXPECT_EQ(SmtpTestServer::header(received, "Subject"), QStringLiteral("HelloBcc: intruder@example.com"));
    EXPECT_EQ(SmtpTestServer::header(received, "From"), QStringLiteral("Reporter <reporter@example.com>"));
    EXPECT_FALSE(SmtpTestServer::hasHeader(received, "Bcc"));
    EXPECT_EQ(recipientsOf(received), QStringList{QStringLiteral("ann@example.com")});
}

TEST_F(SendMailTest, EarlyFailuresCompleteInsideSendMailWithoutTraffic) {
    struct Case {
        QString to;
        int code;
        QString message;
    };
    // An empty list has its own message. A blank list, a list with any unusable entry (even next
    // to a valid one), and an address with no domain all fail together.
    const QList<Case> cases = {
        {QString(), 30003, QStringLiteral("Empty recipient")},
        {QStringLiteral("   "), 30003, QStringLiteral("all recipients address are not valid.")},
        {QStringLiteral("ann@example.com, not an address"), 30003,
         QStringLiteral("all recipients address are not valid.")},
        {QStringLiteral("Ann <ann@>"), 30003, QStringLiteral("all recipients address are not valid.")},
    };
    // Taken once before the loop, because none of these attempts may reach the server.
    const int before = plainServer().messages().size();
    for (const Case& c : cases) {
        auto mail = newMail();
        MailRecorder recorder(*mail);
        mail->setToRecipient(c.to);
        mail->SendMail();
        // Checked right after SendMail with no waiting, which shows that these failures complete
        // inside the call.
        ASSERT_EQ(recorder.completed.size(), 1) << c.to.toStdString();
        EXPECT_EQ(recorder.completed.first(), qMakePair(c.code, c.message));
    }
    // A port no socket can have: the message cannot be started at all.
    auto mail = newMail();
    MailRecorder recorder(*mail);
    // 70000 is above the largest TCP port, 65535, so the message cannot be started. The result is
    // code 30001, and the error log records it.
    mail->setPort(QStringLiteral("70000"));
    mail->SendMail();
    ASSERT_EQ(recorder.completed.size(), 1);
    EXPECT_EQ(recorder.code(), 30001);
    EXPECT_TRUE(recorder.message().startsWith(QStringLiteral("INVALID_MAIL_FORMAT: ")))
        << recorder.message().toStdString();
    EXPECT_TRUE(tree.errorLog().contains("clsSendMailX_SendMail error: "));

    // Spinning 200 ms gives any stray connection time to deliver before the count is compared.
    TestHttpServer::spin(200);
    EXPECT_EQ(plainServer().messages().size(), before);
}

TEST_F(SendMailTest, FailedSendsEndWithOneCompletedCarryingTheFailure) {
    // One peer never greets, which forces a time-out. The other closes the connection after its
    // greeting.
    RudeSmtpPeer silent(RudeSmtpPeer::Silent);
    RudeSmtpPeer hangUp(RudeSmtpPeer::HangUpAfterGreeting);
    struct Case {
        const char* name;
        quint16 port;
        QString to;
        QString expected;
    };
    // Every case ends in code 30024 with a "SendMailError:  ErrCode: …" message. Only the refused
    // recipient (550) and the time-out (28) have fixed codes to check.
    const QList<Case> cases = {
        {"refused recipient", plainServer().port(), QStringLiteral("nobody@example.com"),
         QStringLiteral("SendMailError:  ErrCode: 550, Error: ")},
        {"connection closed", hangUp.serverPort(), QStringLiteral("ann@example.com"),
         QStringLiteral("SendMailError:  ErrCode: ")},
        {"time-out", silent.serverPort(), QStringLiteral("ann@example.com"),
         QStringLiteral("SendMailError:  ErrCode: 28, Error: Timed out")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto mail = newMail();
        MailRecorder recorder(*mail);
        mail->setPort(portText(c.port));
        mail->setToRecipient(c.to);
        // A 1-second limit means the time-out case must finish well under the 5-second bound
        // checked below.
        mail->setTimeOut(1);
        QElapsedTimer elapsed;
        elapsed.start();
        mail->SendMail();
        recorder.expectOneCompleted();
        EXPECT_LT(elapsed.elapsed(), 5000);
        EXPECT_EQ(recorder.code(), 30024);
        EXPECT_TRUE(recorder.message().startsWith(c.expected)) << recorder.message().toStdString();
        EXPECT_TRUE(recorder.message().endsWith(QStringLiteral(" SMTP Server: 127.0.0.1")));
        EXPECT_TRUE(recorder.events.filter(QStringLiteral("error:")).size() >= 1);
    }
    // Each peer is used by exactly one case, so one connection each shows the client does not
    // retry.
    EXPECT_EQ(silent.connections, 1);
    EXPECT_EQ(hangUp.connections, 1);
}

TEST_F(SendMailTest, RefusedRecipientNamesTheServerReply) {
    auto mail = newMail();
    MailRecorder recorder(*mail);
    // The first recipient is valid and the second is refused. The whole message must still be
    // abandoned.
    mail->setToRecipient(QStringLiteral("ann@example.com, nobody@example.com"));
    const int before = plainServer().messages().size();
    mail->SendMail();
    recorder.expectOneCompleted();
    EXPECT_EQ(recorder.code(), 30024);
    EXPECT_TRUE(recorder.message().contains(QStringLiteral("No such user")))
        << recorder.message().toStdString();
    // Spinning 100 ms makes sure no delayed delivery of the message slips through.
    TestHttpServer::spin(100);
    EXPECT_EQ(plainServer().messages().size(), before) << "one refused recipient stops the message";
}

TEST_F(SendMailTest, DisconnectIsAFailureAndReleaseAbortsSilently) {
    const int before = plainServer().messages().size();
    // Aborted when the server greets, and aborted before anything happened.
    for (bool atConnect : {true, false}) {
        SCOPED_TRACE(atConnect);
        auto mail = newMail();
        MailRecorder recorder(*mail);
        clsSendMail* raw = mail.get();
        if (atConnect)
            QObject::connect(raw, &clsSendMail::OnConnected, raw, [raw] { raw->Disconnect(); });
        mail->SendMail();
        if (!atConnect)
            mail->Disconnect();
        // Disconnect never reports the outcome itself. The cancel arrives later, through the event
        // loop, as code 42.
        EXPECT_TRUE(recorder.completed.isEmpty()) << "never from inside Disconnect";
        recorder.expectOneCompleted();
        EXPECT_EQ(recorder.code(), 30024);
        EXPECT_EQ(
            recorder.message(),
            QStringLiteral("SendMailError:  ErrCode: 42, Error: Cancelled by user SMTP Server: 127.0.0.1"));
        // Idle again: Disconnect does nothing, a new send works.
        mail->Disconnect();
        recorder.completed.clear();
        // Removes the cancelling handler so the second send on the same object can run to the end.
        QObject::disconnect(raw, &clsSendMail::OnConnected, raw, nullptr);
        mail->SendMail();
        recorder.expectOneCompleted();
        EXPECT_EQ(recorder.code(), 0) << recorder.message().toStdString();
    }
    // One successful follow-up send per loop pass, so two new messages.
    EXPECT_TRUE(plainServer().waitForMessages(before + 2));

    auto mail = newMail();
    MailRecorder recorder(*mail);
    mail->SendMail();
    // Destroying the object in the middle of a send must not produce a late completion, even after
    // 300 ms of event processing.
    mail.reset();
    TestHttpServer::spin(300);
    EXPECT_TRUE(recorder.completed.isEmpty());
}

TEST_F(SendMailTest, StartTlsIsUsedWhenOfferedAndCertificatesAreVerified) {
    SmtpTestServer& server = tlsServer();
    ASSERT_NE(server.port(), 0);
    const QByteArray ca = SmtpTestServer::certificatePem();
    ASSERT_FALSE(ca.isEmpty());

    // Not trusted: the handshake fails and nothing is sent in clear instead.
    SmtpClient::ClearTrustedCaCertificates();
    const int received = server.messages().size(); // the server serves the whole run
    {
        auto mail = newMail(server);
        MailRecorder recorder(*mail);
        mail->SendMail();
        recorder.expectOneCompleted();
        EXPECT_EQ(recorder.code(), 30024);
    }
    EXPECT_EQ(server.messages().size(), received);

    SmtpClient::AddTrustedCaCertificates(ca);
    // Once the test CA is trusted, STARTTLS succeeds both with and without login, and the login
    // case must report an "authenticated" event.
    for (bool withLogin : {false, true}) {
        SCOPED_TRACE(withLogin);
        auto mail = newMail(server);
        MailRecorder recorder(*mail);
        mail->setAuthentication(withLogin);
        mail->setUsername(QStringLiteral("reporter"));
        mail->setPassword(QStringLiteral("s3cret-pass"));
        const int before = server.messages().size();
        mail->SendMail();
        recorder.expectOneCompleted();
        EXPECT_EQ(recorder.code(), 0) << recorder.message().toStdString();
        const QJsonObject received = receivedAfter(server, before);
        EXPECT_TRUE(received.value(QStringLiteral("tls")).toBool());
        EXPECT_EQ(received.value(QStringLiteral("authenticated")).toBool(), withLogin);
        EXPECT_EQ(recorder.events.contains(QStringLiteral("authenticated")), withLogin);
    }
    // The server's log line shows at least one login that took place over TLS.
    EXPECT_TRUE(server.output().contains(QStringLiteral("AUTH reporter 1 tls=1")));

    // SSL asked for, but the server offers no STARTTLS: the send fails before any mail command.
    auto mail = newMail();
    MailRecorder recorder(*mail);
    mail->setSSL(true);
    const int before = plainServer().messages().size();
    mail->SendMail();
    recorder.expectOneCompleted();
    EXPECT_EQ(recorder.code(), 30024);
    EXPECT_EQ(plainServer().messages().size(), before);
    // Cleared again so later tests start with an empty trust list.
    SmtpClient::ClearTrustedCaCertificates();
}

TEST_F(SendMailTest, LoginOnPlainLoopbackConnection) {
    struct Case {
        QString password;
        int code;
    };
    // The right password succeeds. A wrong one ends in 30024 carrying the server's 535 reply, and
    // the password text never appears in the message.
    for (const Case& c : {Case{QStringLiteral("s3cret-pass"), 0}, Case{QStringLiteral("wrong"), 30024}}) {
        auto mail = newMail();
        MailRecorder recorder(*mail);
        mail->setAuthentication(true);
        mail->setUsername(QStringLiteral("reporter"));
        mail->setPassword(c.password);
        mail->SendMail();
        recorder.expectOneCompleted();
        EXPECT_EQ(recorder.code(), c.code) << recorder.message().toStdString();
        EXPECT_EQ(recorder.events.contains(QStringLiteral("authenticated")), c.code == 0);
        EXPECT_FALSE(recorder.message().contains(c.password));
        if (c.code != 0)
            EXPECT_TRUE(recorder.message().contains(QStringLiteral("ErrCode: 535")))
                << recorder.message().toStdString();
    }
    // Without Authentication no login is tried, whatever the user name.
    const int authLines = plainServer().output().filter(QStringLiteral("AUTH ")).size();
    auto mail = newMail();
    MailRecorder recorder(*mail);
    mail->setUsername(QStringLiteral("reporter"));
    mail->setPassword(QStringLiteral("s3cret-pass"));
    mail->SendMail();
    recorder.expectOneCompleted();
    EXPECT_EQ(recorder.code(), 0);
    EXPECT_EQ(plainServer().output().filter(QStringLiteral("AUTH ")).size(), authLines);
    EXPECT_FALSE(tree.errorLog().contains("s3cret"));
}

TEST_F(SendMailTest, InputsAsHandedToTheEngine) {
    using IntPairs = std::initializer_list<std::pair<int, int>>;
    // Priority mapping: 1 stays 1, 0 and 3 become 3, and 2, 4 and -1 become 4.
    for (auto [priority, expected] : IntPairs{{0, 3}, {1, 1}, {2, 4}, {3, 3}, {4, 4}, {-1, 4}})
        EXPECT_EQ(clsSendMail::ComponentPriority(static_cast<int16_t>(priority)), expected) << priority;
    using TextInts = std::initializer_list<std::pair<const char*, int>>;
    // A port string is read from its leading number: "587abc" gives 587 and "24.6" rounds to 25.
    // Empty or non-numeric text gives 0.
    for (auto [port, expected] :
         TextInts{{"25", 25}, {"", 0}, {"0", 0}, {"587abc", 587}, {"24.6", 25}, {"x", 0}})
        EXPECT_EQ(clsSendMail::PortNumber(QString::fromLatin1(port)), expected) << port;

    clsSendMail mail;
    // The time-out defaults to 60 seconds. Zero or a negative value reads back as 60, and only a
    // positive value is kept.
    EXPECT_EQ(mail.TimeOut(), 60);
    mail.setTimeOut(0);
    EXPECT_EQ(mail.TimeOut(), 60);
    mail.setTimeOut(-5);
    EXPECT_EQ(mail.TimeOut(), 60);
    mail.setTimeOut(30);
    EXPECT_EQ(mail.TimeOut(), 30);

    // An empty server: the send still starts (and fails through the event loop) with 60 seconds.
    MailRecorder recorder(mail);
    mail.setToRecipient(QStringLiteral("ann@example.com"));
    mail.SendMail();
    // With no host set, the send still starts. It uses the 60-second default and fails later
    // through the event loop with "No mail server is set."
    EXPECT_TRUE(recorder.completed.isEmpty());
    EXPECT_EQ(mail.TimeOut(), 60);
    EXPECT_EQ(mail.LastServer().timeoutSeconds, 60);
    recorder.expectOneCompleted();
    EXPECT_EQ(recorder.code(), 30024);
    EXPECT_TRUE(recorder.message().contains(QStringLiteral("No mail server is set.")));

    // "TEXT" is plain text, anything else HTML.
    using TextFlags = std::initializer_list<std::pair<const char*, bool>>;
    // Only "TEXT" in any letter case, or an empty format, gives plain text. Any other value gives
    // HTML. allowSevenBit is always the opposite of the html flag.
    for (auto [format, html] : TextFlags{{"TEXT", false}, {"", false}, {"html", true}, {"rich", true}}) {
        clsSendMail other;
        MailRecorder otherRecorder(other);
        other.setToRecipient(QStringLiteral("ann@example.com"));
        other.setMsgFormat(QString::fromLatin1(format));
        other.setBodyText(QStringLiteral("plain"));
        other.SendMail();
        EXPECT_EQ(other.LastMessage().html, html) << format;
        EXPECT_EQ(other.LastMessage().allowSevenBit, !html) << format;
        otherRecorder.expectOneCompleted();
    }
}

TEST_F(SendMailTest, ImagesAreCollectedFromImgAndBackgroundAttributes) {
    writeFile(QStringLiteral("program/logo.gif"), "GIF89a");
    const QString absolute = writeFile(QStringLiteral("work/chart.gif"), "GIF89a");
    const QString html =
        QStringLiteral("<body background=\"logo.gif\"><img src=\"/logo.gif\"><img src=\"missing.gif\">"
                       "<img src='http://example.com/logo.gif'><img src=\"file://") +
        absolute + QStringLiteral("\"><table background=chart.gif></table>");
    const QList<clsSendMail::ImageReference> images = clsSendMail::GetImgSrcCol(html);
    QStringList found;
    for (const auto& image : images)
        found << image.reference + QStringLiteral(" -> ") + QFileInfo(image.path).fileName();
    // The missing file, the http URL and the relative table background are not listed. The body
    // background comes last even though it appears first in the text, so the order is not the
    // order in the text.
    EXPECT_EQ(found, (QStringList{QStringLiteral("/logo.gif -> logo.gif"),
                                  QStringLiteral("file://") + absolute + QStringLiteral(" -> chart.gif"),
                                  QStringLiteral("logo.gif -> logo.gif")}));
    EXPECT_TRUE(clsSendMail::GetImgSrcCol(QString()).isEmpty());
    // A tag that never closes yields no image.
    EXPECT_TRUE(clsSendMail::GetImgSrcCol(QStringLiteral("<img src=\"logo.gif\"")).isEmpty());
}

} // namespace
