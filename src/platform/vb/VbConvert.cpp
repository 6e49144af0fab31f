/*
 * Converts trimmed text to a boolean: True or False in any case, otherwise a number read by CDbl,
 * where "0" is false and "2.5" true.
 */
#include "platform/vb/VbConvert.h"

#include "platform/vb/VbError.h"
#include "platform/vb/VbNumber.h"

namespace vb {

bool CBool(const QString& input) {
    const QString text = input.trimmed();
    if (text.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0)
        return false;
    if (!IsNumeric(text))
        throw VbError(ErrTypeMismatch);
    return CDbl(text) != 0.0;
}

} // namespace vb
