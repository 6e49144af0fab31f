#pragma once

#include <QString>

namespace vb {

// Text to boolean as a typed conversion does: "True"/"False" in any case, or a number
// (non-zero true); any other text, the empty text included, throws VbError 13.
bool CBool(const QString& text);

// "True" or "False", as a boolean is written into text.
inline QString BoolText(bool value) {
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace vb
