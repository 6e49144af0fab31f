/*
 * Builds VbError exceptions whose text comes from a fixed table of standard descriptions keyed by
 * error number, and turns any caught exception back into display text.
 */
#include "platform/vb/VbError.h"

namespace vb {

QString VbError::standardDescription(int number) {
    switch (number) {
    case 5:
        return QStringLiteral("Invalid procedure call or argument");
    case 6:
        return QStringLiteral("Overflow");
    case 9:
        return QStringLiteral("Subscript out of range");
    case 13:
        return QStringLiteral("Type mismatch");
    case 53:
        return QStringLiteral("File not found");
    case 57:
        return QStringLiteral("Device I/O error");
    case 58:
        return QStringLiteral("File already exists");
    case 70:
        return QStringLiteral("Permission denied");
    case 75:
        return QStringLiteral("Path/File access error");
    case 76:
        return QStringLiteral("Path not found");
    case 91:
        return QStringLiteral("Object variable or With block variable not set");
    case 457:
        return QStringLiteral("This key is already associated with an element of this collection");
    default:
        // Every number not listed above, 1000 for example, gets this generic text.
        return QStringLiteral("Application-defined or object-defined error");
    }
}

VbError::VbError(int number) : VbError(number, standardDescription(number)) {}

VbError::VbError(int number, const QString& description)
    : std::runtime_error(description.toStdString()), m_number(number), m_description(description) {}

QString describe(const std::exception& e) {
    // VbError returns its stored QString directly; other exceptions go through what().
    if (auto vbError = dynamic_cast<const VbError*>(&e))
        return vbError->description();
    return QString::fromUtf8(e.what());
}

} // namespace vb
