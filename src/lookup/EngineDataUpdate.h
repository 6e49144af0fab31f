#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// What the engine data update needs without its window: where the file comes from, whether a reply
// may replace the local file, the replace itself and the record of the update.
namespace EngineDataUpdate {

// Settings under the current user's Preference key, read straight from the registry (the update
// can run at the first start, before the settings model exists).
inline constexpr char kServerValueName[] = "EngineDataServer";
inline constexpr char kSupportEmailValueName[] = "SupportEmail";

// The download server as stored: a host ("data.example.com" or "host:port"), or an http/https
// address of its root. "" when none is set.
QString ServerSetting();
// "http://" + host + "/enginedata/vlteng4.dat" (or the https address given); "" when the server
// is not set or names another scheme.
QString DownloadAddress(const QString& server);
// The support address the failure messages name: the setting, else the dealer's address.
QString SupportEmail();

// The reply as the text that is checked and saved: without a leading byte-order mark, UTF-8 when
// the rest is valid UTF-8 (else Windows-1252), without the DOS end-of-file bytes that end it.
QString ReplyText(const QByteArray& reply);

// Why a finished download must not replace the local file; nullopt when it may. `reply`: the body
// as received (one that holds a NUL byte is no text file: refused); `transferFailed`: it was cut
// short. The file's checks read ReplyText(reply), the text
// SaveEngineData then writes, so a saved file always reads as the one that was checked.
std::optional<QString> RejectReason(int httpStatus, bool transferFailed, const QByteArray& reply);

// Writes the text (ReplyText of a reply RejectReason let through) and a CRLF over the engine data
// file atomically, in UTF-8. A read-only file gets the owner's write bit first. False when the
// replace failed; the old file is then unchanged.
bool SaveEngineData(const QString& path, const QString& text);

// Stores today's date as "LastUpdate" under the Preference key (and in the settings model).
void RecordLastUpdate();

} // namespace EngineDataUpdate
