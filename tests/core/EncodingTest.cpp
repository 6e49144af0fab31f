/*
 * Pins the text encodings of the core: percent-encoding of UTF-8 bytes in clsCodePage and uucode,
 * conversion between Unicode and code-page bytes, recovery of bytes misread as Windows-1252, and
 * Base64. Each table pairs an input with its exact expected output, and each encoder's table
 * includes an empty input that must give an empty result.
 */
#include "core/clsCodePage.h"
#include "core/modBase64Encode.h"
#include "core/uucode.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

namespace {
// One input and its expected encoding, shared by the table-driven tests.
struct EncodeCase {
    QString text;
    QString encoded;
};
} // namespace

// ConvertUnicodeToUTF8 keeps letters and turns a space into +. It percent-encodes each other byte
// of the UTF-8 form in upper-case hex, - and . included. A lone surrogate becomes the three bytes
// of the replacement character.
TEST(ConvertUnicodeToUTF8, PercentEncodesUtf8Bytes) {
    const EncodeCase cases[] = {
        {QStringLiteral("a b"), QStringLiteral("a+b")},
        {QStringLiteral("é b"), QStringLiteral("%C3%A9+b")},
        {QStringLiteral("a-b.c"), QStringLiteral("a%2Db%2Ec")},
        {QStringLiteral("€"), QStringLiteral("%E2%82%AC")},
        {QStringLiteral("中文"), QStringLiteral("%E4%B8%AD%E6%96%87")},
        {QString::fromUtf8("\xF0\x9F\x98\x80"), QStringLiteral("%F0%9F%98%80")}, // one four-byte sequence
        {QString(QChar(0xD800)), QStringLiteral("%EF%BF%BD")},                   // a lone surrogate
        {QString(), QString()},
    };
    clsCodePage codePage;
    for (const auto& c : cases)
        EXPECT_EQ(codePage.ConvertUnicodeToUTF8(c.text), c.encoded) << c.text.toStdString();
}

// StrToUTF8Encode keeps -, . and _ as they are but percent-encodes ! and &. A character outside
// the BMP comes out as one four-byte sequence, not as two encoded surrogates.
TEST(StrToUTF8Encode, NonAsciiAsUtf8AsciiAsFormEncoding) {
    const EncodeCase cases[] = {
        {QStringLiteral("Café au lait"), QStringLiteral("Caf%C3%A9+au+lait")},
        {QStringLiteral("ñ&"), QStringLiteral("%C3%B1%26")},
        {QStringLiteral("×÷"), QStringLiteral("%C3%97%C3%B7")},
        {QStringLiteral("€ ©"), QStringLiteral("%E2%82%AC+%C2%A9")},
        {QStringLiteral("a-b.c_d"), QStringLiteral("a-b.c_d")},
        {QStringLiteral("東京 hotel"), QStringLiteral("%E6%9D%B1%E4%BA%AC+hotel")},
        {QString::fromUtf8("\xF0\x9F\x98\x80!"), QStringLiteral("%F0%9F%98%80%21")},
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(uucode::StrToUTF8Encode(c.text), c.encoded) << c.text.toStdString();
}

// WToA turns a QString into the bytes of a numbered code page, and AToW reads such bytes back. The
// cases cover GBK, Windows-1252, UTF-8 and both UTF-16 byte orders.
TEST(CodePages, EncodeAndDecodeThroughIconv) {
    clsCodePage codePage;
    EXPECT_EQ(codePage.WToA(QStringLiteral("中文"), clsCodePage::CP_GBK), QByteArray("\xD6\xD0\xCE\xC4"));
    EXPECT_EQ(codePage.AToW(QByteArray("\xD6\xD0\xCE\xC4"), clsCodePage::CP_GBK), QStringLiteral("中文"));
    EXPECT_EQ(codePage.WToA(QStringLiteral("€é"), 1252), QByteArray("\x80\xE9"));
    // A character the code page lacks becomes "?".
    EXPECT_EQ(codePage.WToA(QStringLiteral("a中b"), 1252), QByteArray("a?b"));
    EXPECT_EQ(codePage.WToA(QStringLiteral("é"), clsCodePage::CP_UTF8), QByteArray("\xC3\xA9"));
    EXPECT_EQ(codePage.WToA(QStringLiteral("A"), clsCodePage::CP_UTF16LE), QByteArray("A\0", 2));
    EXPECT_EQ(codePage.AToW(QByteArray("\0A", 2), clsCodePage::CP_UTF16BE), QStringLiteral("A"));
    // A code page the system lacks decodes as the ANSI code page (UTF-8 here).
    EXPECT_EQ(codePage.AToW(QByteArray("\xC3\xA9"), 99999), QStringLiteral("é"));
    // With that unknown code page, encoding gives no bytes at all, unlike decoding.
    EXPECT_EQ(codePage.WToA(QStringLiteral("x"), 99999), QByteArray());
}

// CovertToWideChar takes text whose characters are bytes read as Windows-1252, turns it back into
// those bytes and decodes them with the given code page. Text that cannot be such a reading comes
// back as it is.
TEST(CodePages, CovertToWideCharReadsMisreadBytes) {
    clsCodePage codePage;
    EXPECT_EQ(codePage.CovertToWideChar(QStringLiteral("Ã©"), clsCodePage::CP_UTF8), QStringLiteral("é"));
    // GBK bytes read one per character as Windows-1252.
    EXPECT_EQ(codePage.CovertToWideChar(QString::fromLatin1("\xD6\xD0\xCE\xC4"), clsCodePage::CP_GBK),
              QStringLiteral("中文"));
    // UTF-8 bytes whose Windows-1252 reading uses 0x80-0x9F ("€" is E2 82 AC: "â‚¬").
    EXPECT_EQ(codePage.CovertToWideChar(QStringLiteral("â‚¬"), clsCodePage::CP_UTF8), QStringLiteral("€"));
    // Text that is no such reading comes back unchanged.
    EXPECT_EQ(codePage.CovertToWideChar(QStringLiteral("中文"), clsCodePage::CP_UTF8),
              QStringLiteral("中文"));
    EXPECT_EQ(codePage.CovertToWideChar(QStringLiteral("café"), clsCodePage::CP_UTF8),
              QStringLiteral("café"));
    // For UTF-16LE the two bytes of AB, 0x41 then 0x42, form one code unit with the low byte
    // first, which gives 0x4241.
    EXPECT_EQ(codePage.CovertToWideChar(QStringLiteral("AB"), clsCodePage::CP_UTF16LE),
              QString(QChar(0x4241)));
}

// The results use the standard alphabet with = padding: one input byte gives two pad characters
// and two bytes give one. Four characters above 0x7F and ASCII give eight output characters, that
// is six bytes, so such characters are first taken as multi-byte UTF-8.
TEST(Base64Encode, Rfc4648Alphabet) {
    const EncodeCase cases[] = {
        {QStringLiteral("Aladdin:open sesame"), QStringLiteral("QWxhZGRpbjpvcGVuIHNlc2FtZQ==")},
        {QStringLiteral("a"), QStringLiteral("YQ==")},
        {QStringLiteral("ab"), QStringLiteral("YWI=")},
        {QStringLiteral("abc"), QStringLiteral("YWJj")},
        {QStringLiteral("\xFF\xFE?>"), QStringLiteral("w7/Dvj8+")},
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(modBase64Encode::Base64Encode(c.text), c.encoded) << c.text.toStdString();
    // 108 bytes make 144 characters (108 / 3 × 4) with no padding, and long output is not wrapped
    // into lines.
    const QString encoded = modBase64Encode::Base64Encode(QString(108, 'x'));
    EXPECT_EQ(encoded.size(), 144);
    EXPECT_FALSE(encoded.contains(QLatin1Char('=')) || encoded.contains(QLatin1Char('\n')));
}
