/*
 * Base64 text of the string's UTF-8 bytes, returned as Latin-1 characters.
 */
#include "core/modBase64Encode.h"

#include <QByteArray>

namespace modBase64Encode {

QString Base64Encode(const QString& text) {
    return QString::fromLatin1(text.toUtf8().toBase64());
}

} // namespace modBase64Encode
