#include "core/uucode.h"

#include "core/clsCodePage.h"
#include "core/modQZSock.h"

namespace uucode {

QString StrToUTF8Encode(const QString& text) {
    static const char digits[] = "0123456789ABCDEF";
    QString encoded;
    encoded.reserve(text.size() * 2);
    qsizetype asciiStart = 0;
    auto flushAscii = [&](qsizetype end) {
        if (end > asciiStart)
            encoded += modQZSock::URLEncode(text.mid(asciiStart, end - asciiStart));
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].unicode() < 0x80)
            continue;
        flushAscii(i);
        // A surrogate pair is one character: one four-byte sequence.
        const qsizetype length =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        for (char byte : clsCodePage::WideCharToUTF8(text.mid(i, length))) {
            const auto value = static_cast<unsigned char>(byte);
            encoded.append(QLatin1Char('%'));
            encoded.append(QLatin1Char(digits[value >> 4]));
            encoded.append(QLatin1Char(digits[value & 0xF]));
        }
        i += length - 1;
        asciiStart = i + 1;
    }
    flushAscii(text.size());
    return encoded;
}

} // namespace uucode
