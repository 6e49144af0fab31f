/*
 * Converts text between QString and bytes in numbered code pages. UTF-8 and UTF-16 are encoded and
 * decoded in this file, and any other page goes through iconv under the name IconvName gives it.
 * The Iconv wrapper runs the conversion loop and a chosen policy for bad input: WToA writes "?",
 * AToW writes kReplacementUtf8, and decodeStrict gives up. CovertToWideChar re-decodes text whose
 * characters are really the bytes of another code page, and fURLEncode percent-encodes UTF-8 bytes
 * for URLs.
 */
#include "core/clsCodePage.h"

#include "core/modCommon.h"
#include "platform/vb/VbError.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <optional>

namespace {

// Owns one iconv handle and closes it only if it opened. Copying is deleted, so the handle is
// never closed twice.
class Iconv {
public:
    Iconv(const char* to, const char* from) : m_handle(iconv_open(to, from)) {}
    ~Iconv() {
        if (valid())
            iconv_close(m_handle);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    // iconv_open reports failure with (iconv_t)-1, not nullptr.
    bool valid() const { return m_handle != reinterpret_cast<iconv_t>(-1); }

    // Converts all of `input`. An input sequence that cannot be converted is replaced by
    // `replacement` (in the target encoding) after skipping `skipLength(rest)` bytes; with no
    // replacement the conversion fails instead.
    template <typename SkipLength>
    std::optional<QByteArray> convert(const QByteArray& input, const QByteArray& replacement,
                                      SkipLength skipLength) {
        QByteArray output;
        output.reserve(input.size() * 2 + 16);
        char* in = const_cast<char*>(input.constData());
        size_t inLeft = static_cast<size_t>(input.size());
        // Output is produced in 4096-byte chunks and appended after each iconv call.
        char buffer[4096];
        while (inLeft) {
            char* out = buffer;
            size_t outLeft = sizeof buffer;
            const size_t result = iconv(m_handle, &in, &inLeft, &out, &outLeft);
            // iconv advances `in` and `out` even when it stops with an error, so what it wrote
            // before the error is kept.
            output.append(buffer, static_cast<qsizetype>(out - buffer));
            // E2BIG only means the chunk is full, so the loop continues with an empty buffer. A
            // success has consumed all input, so inLeft is 0 and the loop ends.
            if (result != static_cast<size_t>(-1) || errno == E2BIG)
                continue;
            if (replacement.isEmpty())
                return std::nullopt;
            // EILSEQ, or a sequence cut short at the end (EINVAL).
            const size_t skip = std::min(inLeft, std::max<size_t>(1, skipLength(in, inLeft)));
            in += skip;
            inLeft -= skip;
            output.append(replacement);
            // Resets the converter's shift state after a skipped sequence so the next call starts
            // clean.
            iconv(m_handle, nullptr, nullptr, nullptr, nullptr);
        }
        // Stateful encodings end with a return to their initial shift state.
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        // With no input, iconv writes only the bytes that return to the initial state.
        iconv(m_handle, nullptr, nullptr, &out, &outLeft);
        output.append(buffer, static_cast<qsizetype>(out - buffer));
        return output;
    }

private:
    iconv_t m_handle;
};

// The length is read from the lead byte; a stray continuation byte (0x80–0xBF) counts as 1. For
// example, 0xC3 gives 2, cut down to what is available.
size_t utf8SequenceLength(const char* bytes, size_t available) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return std::min(length, available);
}

// Skip length for decoding, where a bad input sequence is dropped one byte at a time.
size_t oneByte(const char*, size_t) {
    return 1;
}

const QByteArray kReplacementUtf8("\xEF\xBF\xBD");

// Both UTF-16 orders are handled in this file rather than by iconv.
bool isUtf16(int codePage) {
    return codePage == clsCodePage::CP_UTF16LE || codePage == clsCodePage::CP_UTF16BE;
}
bool isUtf8(int codePage) {
    // CP_ACP is treated as UTF-8, the same as CP_UTF8.
    return codePage == clsCodePage::CP_ACP || codePage == clsCodePage::CP_UTF8;
}

// Writes each UTF-16 code unit as two bytes with no BOM; a surrogate pair passes through as its
// two units.
QByteArray utf16Bytes(const QString& text, bool bigEndian) {
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (QChar c : text) {
        const char low = static_cast<char>(c.unicode() & 0xFF), high = static_cast<char>(c.unicode() >> 8);
        bytes.append(bigEndian ? high : low);
        bytes.append(bigEndian ? low : high);
    }
    return bytes;
}

QString utf16Text(const QByteArray& bytes, bool bigEndian) {
    QString text;
    text.reserve(bytes.size() / 2);
    // An odd last byte is dropped, so 5 bytes give 2 characters. A BOM is kept as an ordinary
    // character.
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]),
                   second = static_cast<unsigned char>(bytes[i + 1]);
        text.append(QChar(static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first)));
    }
    return text;
}

// Strict decoding: nullopt when the code page is unknown or the bytes are not valid in it.
std::optional<QString> decodeStrict(const QByteArray& bytes, int codePage) {
    // UTF-16 decoding has no invalid input here, so it never returns nullopt.
    if (isUtf16(codePage))
        return utf16Text(bytes, codePage == clsCodePage::CP_UTF16BE);
    const QByteArray name = clsCodePage::IconvName(codePage);
    if (name.isEmpty())
        return std::nullopt;
    Iconv converter("UTF-8", name.constData());
    if (!converter.valid())
        return std::nullopt;
    const auto utf8 = converter.convert(bytes, QByteArray(), oneByte);
    if (!utf8)
        return std::nullopt;
    return QString::fromUtf8(*utf8);
}

// The Windows-1252 bytes of text that holds only characters of that code page.
std::optional<QByteArray> singleByteReading(const QString& text) {
    // Built once by decoding bytes 0x80–0x9F from CP1252, so a character's index in `high` is its
    // byte minus 0x80. Bytes CP1252 leaves undefined become kReplacementUtf8 there.
    static const QString high = [] {
        QByteArray bytes;
        for (int b = 0x80; b <= 0x9F; ++b)
            bytes.append(static_cast<char>(b));
        Iconv converter("UTF-8", "CP1252");
        auto decoded = converter.convert(bytes, kReplacementUtf8, oneByte);
        return decoded ? QString::fromUtf8(*decoded) : QString();
    }();
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            bytes.append(static_cast<char>(u));
            continue;
        }
        const auto at = high.indexOf(c);
        // The replacement character in `high` only marks an undefined byte, so it must not be read
        // back as one.
        if (at >= 0 && u != 0xFFFD)
            bytes.append(static_cast<char>(0x80 + at));
        else if (u >= 0x80 && u <= 0x9F) // bytes Windows-1252 leaves undefined read back as C1 controls
            bytes.append(static_cast<char>(u));
        else
            return std::nullopt;
    }
    return bytes;
}

} // namespace

// Named cases are tried before the ranges. Ranges: 28595 gives "ISO-8859-5" and 1251 gives
// "CP1251". Any other number gives an empty name, which callers take as "unknown".
QByteArray clsCodePage::IconvName(int codePage) {
    switch (codePage) {
    case CP_ACP:
    case CP_UTF8:
        return "UTF-8";
    case CP_UTF16LE:
        return "UTF-16LE";
    case CP_UTF16BE:
        return "UTF-16BE";
    case 65000:
        return "UTF-7";
    case 20127:
        return "ASCII";
    case 20866:
        return "KOI8-R";
    case 21866:
        return "KOI8-U";
    case 51932:
        return "EUC-JP";
    case 51936:
        return "GB2312";
    case 51949:
        return "EUC-KR";
    case 50220:
        return "ISO-2022-JP";
    case 54936:
        return "GB18030";
    case 10000:
        return "MACINTOSH";
    default:
        break;
    }
    if (codePage >= 28591 && codePage <= 28606)
        return "ISO-8859-" + QByteArray::number(codePage - 28590);
    // Windows and IBM OEM code pages share their numbers with iconv's CP names.
    if (codePage >= 37 && codePage <= 1361)
        return "CP" + QByteArray::number(codePage);
    return QByteArray();
}

// The third argument is ignored. An unknown or unopenable code page gives empty bytes. Each
// character iconv cannot encode becomes one "?", because the skip covers its whole UTF-8 sequence.
QByteArray clsCodePage::WToA(const QString& text, int codePage, int) const {
    if (isUtf8(codePage))
        return WideCharToUTF8(text);
    if (isUtf16(codePage))
        return utf16Bytes(text, codePage == CP_UTF16BE);
    const QByteArray name = IconvName(codePage);
    if (name.isEmpty())
        return QByteArray();
    Iconv converter(name.constData(), "UTF-8");
    if (!converter.valid())
        return QByteArray();
    return converter.convert(text.toUtf8(), QByteArray("?"), utf8SequenceLength).value_or(QByteArray());
}

QString clsCodePage::AToW(const QByteArray& bytes, int codePage, int) const {
    try {
        // Empty input returns before any converter is opened.
        if (bytes.isEmpty())
            return QString();
        if (isUtf16(codePage))
            return utf16Text(bytes, codePage == CP_UTF16BE);
        if (const QByteArray name = IconvName(codePage); !name.isEmpty()) {
            Iconv converter("UTF-8", name.constData());
            if (converter.valid()) {
                const auto utf8 = converter.convert(bytes, kReplacementUtf8, oneByte);
                // An empty or failed conversion falls through to the UTF-8 reading below rather
                // than returning "".
                if (utf8 && !utf8->isEmpty())
                    return QString::fromUtf8(*utf8);
            }
        }
        // A code page the system lacks: the ANSI code page instead.
        return QString::fromUtf8(bytes);
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("AToW_Error: ") + vb::describe(e) + QStringLiteral("-codePage=") +
                            QString::number(codePage) + QStringLiteral(", bytes=") +
                            QString::number(bytes.size()));
        return QString();
    }
}

// Example: "Ã©" (U+00C3 U+00A9) gives bytes C3 A9, which decode as UTF-8 to "é". Text that does
// not decode strictly comes back unchanged, and a thrown error gives "".
QString clsCodePage::CovertToWideChar(const QString& text, int codePage) const {
    try {
        const auto bytes = singleByteReading(text);
        if (!bytes)
            return text; // already decoded: it holds characters no single-byte reading gives
        return decodeStrict(*bytes, codePage).value_or(text);
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("CovertToWideChar_Error:") + vb::describe(e) +
                            QStringLiteral(", Text=") + text);
        return QString();
    }
}

// Encodes UTF-8 without iconv. A valid surrogate pair becomes one 4-byte sequence, and a lone
// surrogate becomes U+FFFD. Example: U+00E9 gives 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) =
// 0xA9.
QByteArray clsCodePage::WideCharToUTF8(const QString& text) {
    QByteArray bytes;
    bytes.reserve(text.size() * 3);
    auto append = [&bytes](char32_t u) {
        if (u < 0x80) {
            bytes.append(static_cast<char>(u));
        } else if (u < 0x800) {
            bytes.append(static_cast<char>(0xC0 | (u >> 6)));
            bytes.append(static_cast<char>(0x80 | (u & 0x3F)));
        } else if (u < 0x10000) {
            bytes.append(static_cast<char>(0xE0 | (u >> 12)));
            bytes.append(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
            bytes.append(static_cast<char>(0x80 | (u & 0x3F)));
        } else {
            bytes.append(static_cast<char>(0xF0 | (u >> 18)));
            bytes.append(static_cast<char>(0x80 | ((u >> 12) & 0x3F)));
            bytes.append(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
            bytes.append(static_cast<char>(0x80 | (u & 0x3F)));
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            append(QChar::surrogateToUcs4(c, text[i + 1]));
            ++i;
        } else if (c.isSurrogate()) {
            append(0xFFFD);
        } else {
            append(c.unicode());
        }
    }
    return bytes;
}

// A space becomes '+' and ASCII letters and digits are kept. Every other byte, including '-', '.'
// and '_', becomes '%' and two uppercase hex digits, so 0xC3 gives "%C3".
QString clsCodePage::fURLEncode(const QByteArray& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    QString encoded;
    encoded.reserve(bytes.size() * 3);
    for (char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        if (value == ' ') {
            encoded.append(QLatin1Char('+'));
        } else if ((value >= '0' && value <= '9') || (value >= 'a' && value <= 'z') ||
                   (value >= 'A' && value <= 'Z')) {
            encoded.append(QLatin1Char(static_cast<char>(value)));
        } else {
            encoded.append(QLatin1Char('%'));
            encoded.append(QLatin1Char(digits[value >> 4]));
            encoded.append(QLatin1Char(digits[value & 0xF]));
        }
    }
    return encoded;
}

QString clsCodePage::ConvertUnicodeToUTF8(const QString& text) const {
    // Example: "é" gives bytes C3 A9 and so "%C3%A9"; "a b" gives "a+b".
    return fURLEncode(WideCharToUTF8(text));
}
