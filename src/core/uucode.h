#pragma once

#include <QString>

namespace uucode {

// The query encoding of most engines: every non-ASCII character as its UTF-8 bytes in "%XX" form,
// every ASCII character as modQZSock::URLEncode gives it ("Café au lait" -> "Caf%C3%A9+au+lait").
QString StrToUTF8Encode(const QString& text);

} // namespace uucode
