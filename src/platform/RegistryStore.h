#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// The registry replacement: one REGEDIT4-like UTF-8 text file per root (HKCU.reg, HKLM.reg in the
// config folder). Key paths and value names compare without regard to case and keep their case.
// Every call re-reads the file; every change rewrites it atomically.
enum class RegistryRoot { CurrentUser, LocalMachine };

struct RegistryValue {
    enum class Type { String = 1, Binary = 3, DWord = 4 };
    Type type = Type::String;
    QString text;       // String
    QByteArray bytes;   // Binary
    quint32 number = 0; // DWord
    // A value stored with no data at all (not even a string terminator).
    bool zeroLength = false;

    static RegistryValue fromString(const QString& text);
    static RegistryValue fromBytes(const QByteArray& bytes);
    static RegistryValue fromDWord(quint32 number);
};

namespace RegistryStore {

QString filePath(RegistryRoot root);

bool keyExists(RegistryRoot root, const QString& keyPath);
// Creates the key and every missing level. `existed` tells whether it was there already.
bool createKey(RegistryRoot root, const QString& keyPath, bool* existed = nullptr);
std::optional<RegistryValue> value(RegistryRoot root, const QString& keyPath, const QString& name);
// Fails (false) when the key does not exist: writing never creates a key.
bool setValue(RegistryRoot root, const QString& keyPath, const QString& name, const RegistryValue& value);
bool deleteValue(RegistryRoot root, const QString& keyPath, const QString& name);
QStringList valueNames(RegistryRoot root, const QString& keyPath);

} // namespace RegistryStore
