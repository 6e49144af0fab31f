/*
 * Reads and writes typed registry values through RegistryStore and converts between variants and
 * stored strings, bytes and 32-bit integers by type code. Each read or write of a value draws a
 * new handle number used only in its trace text. Any exception is caught, logged together with the
 * trace built so far, and turned into the default value or false, so no call throws to its caller.
 */
#include "core/RegistryAPI.h"

#include "core/modCommon.h"
#include "platform/vb/VbError.h"
#include "platform/vb/VbNumber.h"

#include <QMetaType>

namespace RegistryAPI {

namespace {

const QString kLineBreak = QStringLiteral("\r\n");
// The error number thrown for a value type other than 1, 3 and 4.
constexpr int kUnsupportedValueType = 1001;

// Open keys are known by a number in the step traces, as platform handles were.
int nextHandle() {
    // One counter shared by all calls and never reset: the first call returns 0x1F4, and each
    // later call returns 4 more.
    static int handle = 0x1F0;
    handle += 4;
    return handle;
}

QString handleText(int handle) {
    return QString::number(handle);
}

// Bools become "True" or "False" and floating values go through vb::NumberText; anything else uses
// QVariant's own string form.
QString variantText(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        return vb::NumberText(value.toDouble());
    default:
        return value.toString();
    }
}

// Strings are parsed as a number before CLng. True becomes -1, which SetRegistryValue stores as
// 0xFFFFFFFF. Types not listed throw a type mismatch, which SetRegistryValue logs before returning
// false.
qint32 variantLong(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::QString:
        return vb::CLng(vb::CDbl(value.toString()));
    case QMetaType::Bool:
        return value.toBool() ? -1 : 0;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return vb::CLng(value.toDouble());
    default:
        throw vb::VbError(vb::ErrTypeMismatch);
    }
}

// Rethrows the exception in flight, so it may only be called inside a catch handler; called
// elsewhere, the bare throw calls std::terminate.
QString describeCurrent() {
    try {
        throw;
    } catch (const std::exception& e) {
        return vb::describe(e);
    } catch (...) {
        return vb::VbError::standardDescription(0);
    }
}

} // namespace

// False both when the key could not be made and when it was newly created. The trace is only
// written to the log if an exception is thrown.
bool CreateRegistryKey(RegistryRoot hKey, const QString& keyName) {
    QString trace;
    try {
        bool existed = false;
        if (!RegistryStore::createKey(hKey, keyName, &existed))
            return false;
        trace += QStringLiteral("log2") + kLineBreak;
        return existed;
    } catch (...) {
        modCommon::WriteLog(QStringLiteral("RegistryAPI_CreateRegistryKey:  ") + describeCurrent() +
                            kLineBreak + trace + kLineBreak + QStringLiteral("CreateRegistryKey End"));
        return false;
    }
}

QVariant GetRegistryValue(RegistryRoot hKey, const QString& keyName, const QString& valueName, int valueType,
                          const QVariant& defaultValue) {
    QVariant result = defaultValue;
    QString trace;
    try {
        // One read of the store per call: a missing key reads as a missing value, with the same result.
        if (valueType != REG_SZ && valueType != REG_BINARY && valueType != REG_DWORD &&
            !RegistryStore::keyExists(hKey, keyName))
            return defaultValue;
        // Drawn after the early return, so a silent miss does not advance the handle counter.
        const int handle = nextHandle();
        trace += QStringLiteral("log1 ") + QStringLiteral(" handle=: ") + handleText(handle) +
                 QStringLiteral("  KeyName=: ") + keyName + kLineBreak;
        switch (valueType) {
        case REG_SZ: {
            trace += QStringLiteral("log2 ") + QStringLiteral(" handle: ") + handleText(handle) +
                     QStringLiteral("  ValueName: ") + valueName + kLineBreak;
            const auto stored = RegistryStore::value(hKey, keyName, valueName);
            // A zero-length string, a missing value or a value of another type leaves the default
            // in result.
            if (stored && stored->type == RegistryValue::Type::String && !stored->zeroLength) {
                // The UTF-8 size plus one, so "abc" gives 4. The length only reaches the log if a
                // later step throws.
                const auto length = stored->text.toUtf8().size() + 1; // with the terminator
                trace += QStringLiteral("log3 ") + QStringLiteral(" handle=: ") + handleText(handle) +
                         QStringLiteral(" ValueName=: ") + valueName + kLineBreak +
                         QStringLiteral("  Length = ") + QString::number(length) + kLineBreak;
                result = stored->text;
            }
            trace += QStringLiteral("log4") + kLineBreak;
            break;
        }
        case REG_BINARY: {
            const auto stored = RegistryStore::value(hKey, keyName, valueName);
            if (stored && stored->type == RegistryValue::Type::Binary)
                result = stored->bytes;
            break;
        }
        case REG_DWORD: {
            const auto stored = RegistryStore::value(hKey, keyName, valueName);
            if (stored && stored->type == RegistryValue::Type::DWord)
                result = static_cast<qint32>(stored->number);
            break;
        }
        default:
            throw vb::VbError(kUnsupportedValueType, QStringLiteral("Unsupported value type"));
        }
        trace += QStringLiteral("log5") + kLineBreak;
        return result;
    } catch (...) {
        modCommon::WriteLog(QStringLiteral("RegistryAPI_GetRegistryValue: ") + describeCurrent() +
                            kLineBreak + trace + kLineBreak + QStringLiteral("GetRegistryValue End"));
        return defaultValue;
    }
}

bool SetRegistryValue(RegistryRoot hKey, const QString& keyName, const QString& valueName, int valueType,
                      const QVariant& value) {
    QString trace;
    try {
        // Returns false without logging when the key is missing.
        if (!RegistryStore::keyExists(hKey, keyName))
            return false;
        const int handle = nextHandle();
        trace += QStringLiteral("log1 ") + QStringLiteral(" handle=: ") + handleText(handle) +
                 QStringLiteral("  KeyName=: ") + keyName + kLineBreak;
        switch (valueType) {
        case REG_SZ: {
            // Non-string variants go through variantText, so a true bool is stored as the text
            // "True".
            const QString text = variantText(value);
            trace += QStringLiteral("log2 ") + QStringLiteral(" handle: ") + handleText(handle) +
                     QStringLiteral("  ValueName: ") + valueName + kLineBreak;
            if (!RegistryStore::setValue(hKey, keyName, valueName, RegistryValue::fromString(text)))
                return false;
            trace += QStringLiteral("log3 ") + QStringLiteral(" handle: ") + handleText(handle) +
                     QStringLiteral("  ValueName: ") + valueName + kLineBreak;
            return true;
        }
        case REG_BINARY:
            // Only a byte-array variant is accepted; a string holding the same bytes still throws
            // a type mismatch.
            if (value.typeId() != QMetaType::QByteArray)
                throw vb::VbError(vb::ErrTypeMismatch);
            return RegistryStore::setValue(hKey, keyName, valueName,
                                           RegistryValue::fromBytes(value.toByteArray()));
        case REG_DWORD:
            return RegistryStore::setValue(
                hKey, keyName, valueName, RegistryValue::fromDWord(static_cast<quint32>(variantLong(value))));
        default:
            // Unlike GetRegistryValue, an unknown type here returns false without throwing, so
            // nothing is logged.
            return false; // nothing stored, as documented
        }
    } catch (...) {
        modCommon::WriteLog(QStringLiteral("RegistryAPI_SetRegistryValue:  ") + describeCurrent() +
                            kLineBreak + QStringLiteral("KeyName= ") + keyName +
                            QStringLiteral("  ValueName=  ") + valueName + kLineBreak + trace +
                            QStringLiteral("end fo procedure"));
        return false;
    }
}

QString GetRegistryString(RegistryRoot hKey, const QString& keyName, const QString& valueName,
                          const QString& defaultValue) {
    // A type-1 read yields either the stored text or the default wrapped as a string, so toString
    // loses nothing.
    return GetRegistryValue(hKey, keyName, valueName, REG_SZ, defaultValue).toString();
}

bool SetRegistryString(RegistryRoot hKey, const QString& keyName, const QString& valueName,
                       const QString& value) {
    return SetRegistryValue(hKey, keyName, valueName, REG_SZ, value);
}

} // namespace RegistryAPI
