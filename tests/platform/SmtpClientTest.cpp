/*
 * Tests SmtpClient against a local SmtpTestServer: a full send with login, the checks that refuse
 * a send before it starts, the rule for when login must wait for TLS, and the folding of header
 * text into encoded words. Sending is asynchronous: Send returns at once and the signals arrive
 * later from the event loop, which the tests drive through TestHttpServer's waitUntil and spin.
 * The CommandSent signal exposes each traced command line, which lets the tests check that
 * credentials never appear in it.
 */
#include "platform/net/SmtpClient.h"
#include "platform/storage/FileIO.h"
#include "support/SmtpTestServer.h"
#include "support/TestHttpServer.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// A minimal message with one recipient and no display name; other cases copy it and change one
// part.
SmtpMessage simpleMessage() {
    SmtpMessage message;
    message.fromAddress = QStringLiteral("reporter@example.com");
    message.to = {{QString(), QStringLiteral("ann@example.com")}};
    message.subject = QStringLiteral("Trace");
    message.textBody = QStringLiteral("Body");
    return message;
}

TEST(SmtpClientTest, LoginIsMaskedInTheTraceAndOneClosedEndsTheSend) {
    SmtpTestServer::Options options;
    options.login = QStringLiteral("reporter");
    options.password = QStringLiteral("pa55-word");
    SmtpTestServer server(options);
    ASSERT_TRUE(server.start()) << server.errorText().toStdString();

    SmtpClient client;
    QStringList events, commands;
    // Signals are recorded in order, so the test can require exactly connected, authenticated and
    // closed, with no error between them.
    QObject::connect(&client, &SmtpClient::Connected, [&] { events << QStringLiteral("connected"); });
    QObject::connect(&client, &SmtpClient::Authenticated, [&] { events << QStringLiteral("authenticated"); });
    QObject::connect(&client, &SmtpClient::Error,
                     [&](int code, const QString&) { events << QStringLiteral("error"); });
    QObject::connect(&client, &SmtpClient::Closed, [&] { events << QStringLiteral("closed"); });
    QObject::connect(&client, &SmtpClient::CommandSent, [&](const QString& line) { commands << line; });

    // A loopback target with TLS off, which LoginNeedsTls exempts, so login can go ahead without
    // TLS.
    SmtpServer target{QStringLiteral("127.0.0.1"),
                      server.port(),
                      false,
                      QStringLiteral("reporter"),
                      QStringLiteral("pa55-word"),
                      10};
    ASSERT_TRUE(client.Send(target, simpleMessage()));
    // Send has returned but no signal has fired yet; a second Send while busy is refused.
    EXPECT_TRUE(client.Busy());
    EXPECT_TRUE(events.isEmpty()) << "nothing from inside Send";
    EXPECT_FALSE(client.Send(target, simpleMessage())) << "one send at a time";
    ASSERT_TRUE(TestHttpServer::waitUntil([&] { return events.contains(QStringLiteral("closed")); }, 10000));
    // Spinning a little after Closed gives any late signal time to arrive, so the list also proves
    // nothing follows the close.
    TestHttpServer::spin(100);
    EXPECT_EQ(events, (QStringList{QStringLiteral("connected"), QStringLiteral("authenticated"),
                                   QStringLiteral("closed")}));
    EXPECT_FALSE(client.Busy());
    ASSERT_TRUE(server.waitForMessages(1));

    const QString joined = commands.join(QLatin1Char('\n'));
    // Exactly one AUTH line is traced, carrying the mechanism name and at most a masked argument.
    EXPECT_EQ(commands.filter(QRegularExpression(QStringLiteral("^AUTH [A-Z0-9-]+( \\*\\*\\*\\*)?$"))).size(),
              1)
        << joined.toStdString();
    // Neither the password nor the base64 of the login, the password or the NUL-separated login
    // string (1 + 8 + 1 + 9 = 19 bytes) may appear in the trace.
    for (const QByteArray& secret :
         {QByteArray("pa55-word"), QByteArray("pa55-word").toBase64(), QByteArray("reporter").toBase64(),
          QByteArray("\0reporter\0pa55-word", 19).toBase64()})
        EXPECT_FALSE(joined.contains(QString::fromLatin1(secret))) << joined.toStdString();
    // The sender address is traced unmasked, exactly once.
    EXPECT_TRUE(commands.filter(QStringLiteral("MAIL FROM:<reporter@example.com>")).size() == 1)
        << joined.toStdString();
}

// Each case must fail inside Send, set StartError, leave the client idle and, even after the event
// loop runs, emit neither Closed nor Error.
TEST(SmtpClientTest, SendsThatCannotStartSayWhyAndEmitNothing) {
    SmtpClient client;
    int emitted = 0;
    QObject::connect(&client, &SmtpClient::Closed, [&] { ++emitted; });
    QObject::connect(&client, &SmtpClient::Error, [&] { ++emitted; });
    struct Case {
        const char* name;
        SmtpServer server;
        SmtpMessage message;
    };
    SmtpMessage noRecipient = simpleMessage();
    noRecipient.to.clear();
    SmtpMessage missingFile = simpleMessage();
    missingFile.attachments << QStringLiteral("/nonexistent/report.html");
    auto at = [](const char* host, int port) {
        SmtpServer server;
        server.host = QString::fromLatin1(host);
        server.port = port;
        return server;
    };
    // Ports 70000 and -1 fall outside 0 to 65535; the host contains a space and slashes; one
    // message has no recipient and one names a missing attachment.
    const QList<Case> cases = {
        {"port too large", at("127.0.0.1", 70000), simpleMessage()},
        {"negative port", at("127.0.0.1", -1), simpleMessage()},
        {"bad host", at("mail server/../x", 25), simpleMessage()},
        {"no recipient", at("127.0.0.1", 25), noRecipient},
        {"missing attachment", at("127.0.0.1", 25), missingFile},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(client.Send(c.server, c.message)) << c.name;
        EXPECT_FALSE(client.StartError().isEmpty()) << c.name;
        EXPECT_FALSE(client.Busy()) << c.name;
    }
    TestHttpServer::spin(50);
    EXPECT_EQ(emitted, 0);
}

TEST(SmtpClientTest, LoginWaitsForTlsEverywhereButOnLoopback) {
    for (const char* host : {"127.0.0.1", "127.8.9.10", "localhost", "LocalHost", "::1", "[::1]"})
        EXPECT_FALSE(SmtpClient::LoginNeedsTls(QString::fromLatin1(host))) << host;
    // Names under "localhost." are resolved like any other and may lead anywhere.
    for (const char* host :
         {"mail.example.com", "192.0.2.1", "10.0.0.1", "127.0.0.1.example.com", "localhost.example.com",
          "mail.localhost", "evil.LOCALHOST", "localhost.", "0.0.0.0", "2001:db8::1", ""})
        EXPECT_TRUE(SmtpClient::LoginNeedsTls(QString::fromLatin1(host))) << host;
}

TEST(SmtpClientTest, EncodedWordsStayShortAndNeverSplitACharacter) {
    // The mix is 8 ASCII characters, 30 CJK characters, 8 emoji that each take two UTF-16 units
    // and 70 é, too long for one encoded word and not representable in ISO-8859-1.
    const QString text = QStringLiteral("Ranking ") + QString(30, QChar(0x6771)) +
                         QString::fromUtf8("😀😀😀😀😀😀😀😀") + QString(70, QChar(0xE9));
    const QString encoded = SmtpClient::EncodeHeaderText(text, QStringLiteral("iso-8859-1"));
    QString decoded;
    // Folded words are separated by CRLF plus a space; each must stay within 75 characters.
    for (const QString& word : encoded.split(QStringLiteral("\r\n "))) {
        EXPECT_LE(word.size(), 75) << word.toStdString();
        ASSERT_TRUE(word.startsWith(QStringLiteral("=?UTF-8?B?")) && word.endsWith(QStringLiteral("?=")));
        // Ten characters of prefix and two of suffix are stripped, leaving the base64 payload.
        const QByteArray bytes = QByteArray::fromBase64(word.mid(10, word.size() - 12).toLatin1());
        // Each word decodes to valid UTF-8 on its own, so no character is cut between two words.
        EXPECT_TRUE(fileio::isValidUtf8(bytes)) << word.toStdString();
        decoded += QString::fromUtf8(bytes);
    }
    EXPECT_EQ(decoded, text);
    // Plain ASCII passes through unencoded.
    EXPECT_EQ(SmtpClient::EncodeHeaderText(QStringLiteral("Plain subject"), QStringLiteral("iso-8859-1")),
              QStringLiteral("Plain subject"));
    // Text that fits the requested charset is encoded in that charset, with the label upper-cased,
    // rather than in UTF-8.
    EXPECT_EQ(SmtpClient::EncodeHeaderText(QStringLiteral("Caf\u00e9"), QStringLiteral("iso-8859-1")),
              QStringLiteral("=?ISO-8859-1?B?Q2Fm6Q==?="));
    // CR and LF are dropped rather than encoded.
    EXPECT_EQ(SmtpClient::EncodeHeaderText(QStringLiteral("a\r\nb"), QStringLiteral("iso-8859-1")),
              QStringLiteral("ab"));
}

} // namespace
