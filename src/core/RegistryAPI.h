#pragma once

#include "platform/storage/RegistryStore.h"

#include <QString>
#include <QVariant>

// The program's only access to its registry settings (over RegistryStore). Values travel as
// variants: a string for type 1, bytes for type 3, a 32-bit integer for type 4.
namespace RegistryAPI {

inline constexpr RegistryRoot HKEY_CURRENT_USER = RegistryRoot::CurrentUser;
inline constexpr RegistryRoot HKEY_LOCAL_MACHINE = RegistryRoot::LocalMachine;

inline constexpr int REG_SZ = 1;
inline constexpr int REG_BINARY = 3;
inline constexpr int REG_DWORD = 4;

// Creates the key with every missing level. True only when it existed already.
bool CreateRegistryKey(RegistryRoot hKey, const QString& keyName);
// The stored value, or `defaultValue` when the key or value cannot be read (or the type is not
// one of 1, 3 and 4, which is logged). A string reads back whole at any length.
QVariant GetRegistryValue(RegistryRoot hKey, const QString& keyName, const QString& valueName, int valueType,
                          const QVariant& defaultValue);
// Stores the value; does nothing when the key does not exist (it never creates one). True only
// when the value was stored.
bool SetRegistryValue(RegistryRoot hKey, const QString& keyName, const QString& valueName, int valueType,
                      const QVariant& value);

// Type-1 forms of the two calls above, for the many callers that only keep strings.
QString GetRegistryString(RegistryRoot hKey, const QString& keyName, const QString& valueName,
                          const QString& defaultValue = QString());
bool SetRegistryString(RegistryRoot hKey, const QString& keyName, const QString& valueName,
                       const QString& value);

} // namespace RegistryAPI
