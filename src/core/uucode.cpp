#include "core/uucode.h"

#include "core/modQZSock.h"

namespace uucode {

QString StrToUTF8Encode(const QString& text) {
    // ASCII runs take the form encoding, the runs between them their UTF-8 bytes.
    QString encoded;
    encoded.reserve(text.size() * 2);
    qsizetype start = 0;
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

} // namespace uucode
