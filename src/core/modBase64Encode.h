#pragma once

#include <QString>

namespace modBase64Encode {

// Base64 (RFC 4648, section 4, with "=" padding and no line breaks) of the text's ANSI bytes,
// which are UTF-8 on this platform.
QString Base64Encode(const QString& text);

} // namespace modBase64Encode
