#pragma once

#include <QString>

namespace uucode {

// The query encoding of most engines: every non-ASCII character as its UTF-8 bytes in "%XX" form,
// every ASCII character as modQZSock::URLEncode gives it ("Café au lait" -> "Caf%C3%A9+au+lait").
QString StrToUTF8Encode(const QString& text);

// "8bit" when any character of the text lies above code 127 in the ANSI code page (UTF-8 here: any
// character outside ASCII), "7bit" otherwise, also for "". Every character is examined, however
// long the text.
QString CharSet(const QString& text);

} // namespace uucode
