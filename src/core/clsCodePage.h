#pragma once

#include <QByteArray>
#include <QString>

// Text in and out of code pages (Windows code page numbers, converted through iconv) and the
// UTF-8 percent-encoding of queries. Stateless: create one where needed.
class clsCodePage {
public:
    enum CodePage : int {
        CP_ACP = 0, // the system ANSI code page: UTF-8 on this platform
        CP_UTF16LE = 1200,
        CP_UTF16BE = 1201,
        CP_WINDOWS1252 = 1252,
        CP_GBK = 936,
        CP_UTF8 = 65001,
    };

    // The text in the code page; a character the code page lacks becomes "?". Flags are accepted
    // for the callers' sake and have no effect.
    QByteArray WToA(const QString& text, int codePage, int flags = 0) const;
    // Text that was read one byte per character (as Windows-1252) but holds bytes of another code
    // page, decoded in that code page. Text that is not such a reading comes back unchanged.
    QString CovertToWideChar(const QString& text, int codePage) const;
    // UTF-8 bytes percent-encoded: letters and digits kept, blank as "+", all else "%XX".
    QString ConvertUnicodeToUTF8(const QString& text) const;
    // Bytes of the code page as text; a code page the system lacks decodes as the ANSI code page.
    QString AToW(const QByteArray& bytes, int codePage, int flags = 0) const;

    // UTF-8 with four-byte sequences for characters above U+FFFF; a lone surrogate becomes U+FFFD.
    static QByteArray WideCharToUTF8(const QString& text);
    static QString fURLEncode(const QByteArray& bytes);
    // The iconv name of a Windows code page number ("" when unknown).
    static QByteArray IconvName(int codePage);
};
