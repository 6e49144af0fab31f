/*
 * Runs an aiosmtpd server in a Python child process for tests and reads back what it received.
 * start finds a Python interpreter that can import aiosmtpd and builds the script's arguments from
 * the options: a shared self-signed certificate for STARTTLS, a login, and refused recipients. It
 * then waits for a "READY <port>" line on the child's stdout; stop closes the child's stdin and
 * kills the child if it lingers. The child leaves each message as message-N.json in the server's
 * temporary folder, which messages() reads back in order. The static helpers pick headers, leaf
 * parts and payloads out of those JSON summaries.
 */
#include "support/SmtpTestServer.h"

#include "support/TempTree.h"
#include "support/TestHttpServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>

namespace {

// The interpreter that has aiosmtpd (the system one, which install-deps equips).
QString pythonWithAiosmtpd() {
    // The search runs only once per process and its result, empty or not, is cached in these
    // statics, so a machine without aiosmtpd pays for one probe round and every later start fails
    // at once.
    static QString found;
    static bool searched = false;
    if (searched)
        return found;
    searched = true;
    // /usr/bin/python3 is tried before the python3 found on PATH, and the first that imports
    // aiosmtpd wins, so the PATH interpreter is used only when the system one lacks the module.
    QStringList candidates{QStringLiteral("/usr/bin/python3")};
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (!onPath.isEmpty())
        candidates << onPath;
    for (const QString& candidate : candidates) {
        if (!QFileInfo(candidate).isExecutable())
            continue;
        QProcess probe;
        // The probe only imports the module; a normal exit with code 0 within 15 s means it is
        // present, while a crash, a timeout or an import error skips the candidate.
        probe.start(candidate, {QStringLiteral("-c"), QStringLiteral("import aiosmtpd")});
        if (probe.waitForFinished(15000) && probe.exitStatus() == QProcess::NormalExit &&
            probe.exitCode() == 0) {
            found = candidate;
            break;
        }
    }
    return found;
}

// pem stays empty when making the certificate failed, and callers test pem rather than the paths.
struct Certificate {
    QString certPath, keyPath;
    QByteArray pem;
};

// One self-signed certificate for 127.0.0.1 and localhost per test process.
const Certificate& certificate() {
    // Only the first call tries; a failure is remembered, and every later call returns the same
    // empty result without running openssl again.
    static Certificate made;
    static bool tried = false;
    if (tried)
        return made;
    tried = true;
    const QDir folder(testProcessFolder() + QStringLiteral("/certificate"));
    // Without a process folder there is nowhere to keep the key file, so the empty result is
    // returned.
    if (testProcessFolder().isEmpty() || !folder.mkpath(QStringLiteral(".")))
        return made;
    QProcess openssl;
    openssl.setWorkingDirectory(folder.path());
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                   QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"), QStringLiteral("smtp.key"), QStringLiteral("-out"),
                   QStringLiteral("smtp.crt"), QStringLiteral("-days"), QStringLiteral("2"),
                   QStringLiteral("-subj"), QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")});
    // The channels are merged, so the warning shows openssl's own complaint; a timeout also ends
    // up here.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
        qWarning("openssl failed: %s", openssl.readAll().constData());
        return made;
    }
    QFile cert(folder.filePath(QStringLiteral("smtp.crt")));
    if (!cert.open(QIODevice::ReadOnly))
        return made;
    // Only the certificate's PEM is kept in memory; the key stays on disk for the child to load by
    // path.
    made.pem = cert.readAll();
    made.certPath = cert.fileName();
    made.keyPath = folder.filePath(QStringLiteral("smtp.key"));
    return made;
}

// A template for a server's message folder, inside the test process's folder, which goes when the
// process ends: a test program's shared servers are never destroyed.
QString messageFolderTemplate() {
    const QString folder = testProcessFolder();
    // QTemporaryDir replaces XXXXXX with a unique suffix, so each server gets a folder of its own
    // inside the process folder.
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/messages-XXXXXX");
}

} // namespace

SmtpTestServer::SmtpTestServer() : SmtpTestServer(Options{}) {}

// The message folder is made here, once per server; start and stop never empty it, so messages
// received before a restart stay visible to messages().
SmtpTestServer::SmtpTestServer(Options options)
    : m_options(std::move(options)), m_folder(messageFolderTemplate()) {}

SmtpTestServer::~SmtpTestServer() {
    stop();
}

bool SmtpTestServer::start(int timeoutMs) {
    // Any running child is stopped first, so one object never owns two processes, and m_error is
    // cleared so that errorText describes only this attempt.
    stop();
    m_error.clear();
    const QString python = pythonWithAiosmtpd();
    if (python.isEmpty()) {
        m_error = QStringLiteral("no python3 with aiosmtpd (scripts/install-deps installs python3-aiosmtpd)");
        return false;
    }
    if (!m_folder.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    // VT_SOURCE_DIR comes from the build, so the script is run straight from the source tree.
    QStringList arguments{QStringLiteral(VT_SOURCE_DIR "/tests/support/smtp_test_server.py"),
                          QStringLiteral("--dir"), m_folder.path()};
    if (m_options.startTls) {
        const Certificate& made = certificate();
        if (made.pem.isEmpty()) {
            m_error = QStringLiteral("no test certificate");
            return false;
        }
        arguments << QStringLiteral("--cert") << made.certPath << QStringLiteral("--key") << made.keyPath;
        // requireTls is passed only together with startTls and is ignored without it.
        if (m_options.requireTls)
            arguments << QStringLiteral("--require-tls");
    }
    if (!m_options.login.isEmpty())
        arguments << QStringLiteral("--auth") << m_options.login + QLatin1Char(':') + m_options.password;
    for (const QString& refused : m_options.refusedRecipients)
        arguments << QStringLiteral("--refuse") << refused;

    m_process = std::make_unique<QProcess>();
    m_process->start(python, arguments);
    if (!m_process->waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("the server did not start: ") + m_process->errorString();
        m_process.reset();
        return false;
    }
    QElapsedTimer elapsed;
    elapsed.start();
    // Polls in 100 ms steps for the READY line carrying the bound port, and ends at once if the
    // child exits. Every round rescans all lines, so "READY 2525" gives port 2525; a malformed
    // number reads as 0 and the wait goes on.
    while (m_port == 0 && elapsed.elapsed() < timeoutMs) {
        if (m_process->state() != QProcess::Running)
            break;
        m_process->waitForReadyRead(100);
        readOutput();
        for (const QString& line : std::as_const(m_lines)) {
            if (line.startsWith(QLatin1String("READY ")))
                m_port = static_cast<quint16>(line.mid(6).toUInt());
        }
    }
    if (m_port == 0) {
        // The failure text joins stdout lines with "|" and appends the raw stderr, such as a
        // Python traceback.
        m_error = QStringLiteral("the server did not get ready: ") + m_lines.join(QLatin1Char('|')) +
                  QString::fromUtf8(m_errorOutput);
        stop();
        return false;
    }
    return true;
}

void SmtpTestServer::stop() {
    if (!m_process)
        return;
    m_process->closeWriteChannel(); // the server ends when its stdin closes
    // The child gets 5 s to end on its own, then is killed and given 2 s more; m_port goes back to
    // 0, so port() reads 0 for a stopped server.
    if (!m_process->waitForFinished(5000)) {
        m_process->kill();
        m_process->waitForFinished(2000);
    }
    m_process.reset();
    m_port = 0;
}

void SmtpTestServer::readOutput() {
    if (!m_process)
        return;
    // Output arrives in arbitrary chunks: m_pending holds a partial last line until its newline
    // arrives, while stderr is only gathered for error texts.
    m_pending += m_process->readAllStandardOutput();
    m_errorOutput += m_process->readAllStandardError();
    qsizetype end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        // Trimming also drops a trailing carriage return.
        m_lines << QString::fromUtf8(m_pending.left(end)).trimmed();
        m_pending.remove(0, end + 1);
    }
}

QStringList SmtpTestServer::output() {
    readOutput();
    return m_lines;
}

bool SmtpTestServer::waitForMessages(int count, int timeoutMs) {
    // Spins the event loop through TestHttpServer::waitUntil and rereads the whole folder at each
    // poll, so it counts message files present, not MESSAGE lines.
    return TestHttpServer::waitUntil([this, count] { return messages().size() >= count; }, timeoutMs);
}

QList<QJsonObject> SmtpTestServer::messages() const {
    QList<QJsonObject> result;
    // Reads message-1.json, message-2.json and so on, stopping at the first number without a
    // readable file, so a gap ends the list. A file that does not parse as JSON still counts, as
    // an empty object.
    for (int number = 1;; ++number) {
        QFile file(m_folder.filePath(QStringLiteral("message-%1.json").arg(number)));
        if (!file.open(QIODevice::ReadOnly))
            break;
        result << QJsonDocument::fromJson(file.readAll()).object();
    }
    return result;
}

QByteArray SmtpTestServer::certificatePem() {
    return certificate().pem;
}

QString SmtpTestServer::header(const QJsonObject& message, const QString& name) {
    // Headers are stored as [name, value] pairs so repeated names keep their order; the match
    // ignores case and the first match wins.
    for (const QJsonValue& entry : message.value(QStringLiteral("headers")).toArray()) {
        const QJsonArray pair = entry.toArray();
        if (pair.at(0).toString().compare(name, Qt::CaseInsensitive) == 0)
            return pair.at(1).toString();
    }
    return QString();
}

bool SmtpTestServer::hasHeader(const QJsonObject& message, const QString& name) {
    const QJsonArray headers = message.value(QStringLiteral("headers")).toArray();
    // Unlike header(), this tells a header with an empty value apart from an absent one.
    return std::any_of(headers.begin(), headers.end(), [&](const QJsonValue& entry) {
        return entry.toArray().at(0).toString().compare(name, Qt::CaseInsensitive) == 0;
    });
}

QList<QJsonObject> SmtpTestServer::leafParts(const QJsonObject& message) {
    QList<QJsonObject> result;
    for (const QJsonValue& part : message.value(QStringLiteral("parts")).toArray()) {
        // A part without a "multipart" value counts as a leaf, since a missing value reads as
        // false.
        if (!part.toObject().value(QStringLiteral("multipart")).toBool())
            result << part.toObject();
    }
    return result;
}

QByteArray SmtpTestServer::payload(const QJsonObject& part) {
    // The summary carries part bytes as base64 text, so binary payloads survive the JSON.
    return QByteArray::fromBase64(part.value(QStringLiteral("payloadBase64")).toString().toLatin1());
}
