/*
 * Encodes query text for a URL and tells whether a text needs 8-bit mail transfer. StrToUTF8Encode
 * splits the text into alternating runs of ASCII and non-ASCII characters and encodes each run
 * with the modQZSock routine for its kind.
 */
#include "core/uucode.h"

#include "core/modCommon.h"
#include "core/modQZSock.h"
#include "platform/vb/VbError.h"

#include <algorithm>

namespace uucode {

QString StrToUTF8Encode(const QString& text) {
    // ASCII runs take the form encoding, the runs between them their UTF-8 bytes.
    QString encoded;
    encoded.reserve(text.size() * 2);
    qsizetype start = 0;
    // Each pass takes the longest run of one kind: "Café au lait" gives "Caf", "é" and " au lait",
    // encoded in that order and joined.
    while (start < text.size()) {
        const bool ascii = text[start].unicode() < 0x80;
        qsizetype end = start + 1;
        while (end < text.size() && (text[end].unicode() < 0x80) == ascii)
            ++end;
        const QString run = text.mid(start, end - start);
        encoded += ascii ? modQZSock::URLEncode(run) : modQZSock::EncodedStringX(run);
        start = end;
    }
    return encoded;
}

QString CharSet(const QString& text) {
    // On an exception the error is logged and "" is returned, which is neither answer.
    try {
        const bool eightBit =
            std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0x7F; });
        return eightBit ? QStringLiteral("8bit") : QStringLiteral("7bit");
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("CharSet_Error: ") + vb::describe(e));
        return QString();
    }
}

} // namespace uucode
