#include "lookup/EngineDataUpdate.h"

#include "core/RegistryAPI.h"
#include "core/clsPreference.h"
#include "core/clsRegister.h"
#include "core/modGlobals.h"
#include "lookup/EngineDataFile.h"
#include "platform/storage/FileIO.h"
#include "platform/vb/VbDate.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace EngineDataUpdate {

namespace {

QString preference(const char* name) {
    return RegistryAPI::GetRegistryString(RegistryAPI::HKEY_CURRENT_USER, g_sRegPreference,
                                          QLatin1String(name))
        .trimmed();
}

} // namespace

QString ServerSetting() {
    return preference(kServerValueName);
}

QString DownloadAddress(const QString& server) {
    QString base = server.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (base.isEmpty())
        return QString();
    if (!base.contains(QLatin1String("://")))
        base.prepend(QLatin1String("http://"));
    const QUrl url(base);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QString();
    return base + QLatin1String("/enginedata/") + QLatin1String(EngineDataFile::kEngineDataFileName);
}

QString SupportEmail() {
    const QString configured = preference(kSupportEmailValueName);
    if (!configured.isEmpty())
        return configured;
    if (g_oRegister && !g_oRegister->DealerEmail().isEmpty())
        return g_oRegister->DealerEmail();
    return clsRegister::makerDefaults().salesEmail;
}

QString ReplyText(const QByteArray& reply) {
    // The mark would otherwise be read as three Windows-1252 characters before the first section.
    const QByteArray withoutMark = reply.startsWith("\xEF\xBB\xBF") ? reply.mid(3) : reply;
    return fileio::decodeOutsideText(EngineDataFile::WithoutEndOfFileMarks(withoutMark));
}

std::optional<QString> RejectReason(int httpStatus, bool transferFailed, const QByteArray& reply) {
    if (httpStatus == 0)
        return QStringLiteral("no reply came from the server");
    if (httpStatus != 200)
        return QStringLiteral("the server answered with HTTP status %1").arg(httpStatus);
    if (transferFailed)
        return QStringLiteral("the transfer ended before the whole file had arrived");
    // The bytes SaveEngineData would write, which the program reads back.
    const QByteArray saved = ReplyText(reply).toUtf8();
    if (saved.trimmed().isEmpty())
        return QStringLiteral("the server sent an empty file");
    // No text file holds one; a file cut where it was made is often padded with them, and the
    // padding would hide a cut inside a character.
    if (reply.contains('\0'))
        return QStringLiteral("the file received is damaged: it holds NUL bytes");
    // Read as Windows-1252, as invalid UTF-8 is, such a file would change every engine's text. A
    // byte-order mark declares UTF-8 as a non-ASCII character before the cut does.
    if (fileio::endsInsideUtf8Character(EngineDataFile::WithoutEndOfFileMarks(reply)))
        return QStringLiteral("the file received is incomplete: it ends inside a character");
    if (!EngineDataFile::IsEngineData(saved))
        return QStringLiteral("the file received is not an engine data file");
    if (const std::optional<QString> sign = EngineDataFile::CutShortSign(saved))
        return QStringLiteral("the file received is incomplete: ") + *sign;
    return std::nullopt;
}

bool SaveEngineData(const QString& path, const QString& text) {
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (info.exists() && !info.isWritable()) {
        // A protected file is made writable, as clearing its read-only attribute did.
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
    }
    return fileio::writeTextFileAtomic(path, text + QStringLiteral("\r\n"));
}

void RecordLastUpdate() {
    const QString today = vb::ShortDate(vb::Today());
    RegistryAPI::CreateRegistryKey(RegistryAPI::HKEY_CURRENT_USER, g_sRegPreference);
    RegistryAPI::SetRegistryValue(RegistryAPI::HKEY_CURRENT_USER, g_sRegPreference,
                                  QStringLiteral("LastUpdate"), RegistryAPI::REG_SZ, today);
    if (g_oPreference)
        g_oPreference->setLastUpdate(today);
}

} // namespace EngineDataUpdate
