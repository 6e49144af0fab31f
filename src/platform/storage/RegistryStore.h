#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// The registry replacement: one REGEDIT4-like UTF-8 text file per root (HKCU.reg, HKLM.reg in the
// config folder). Key paths and value names compare without regard to case and keep their case.
// The file is parsed once and read again only when it changed on disk; every change rewrites it
// atomically, or, inside a Batch, the batch's commit does once for all its changes.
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

// Collects the changes made to one root while it is open (reads see them) and writes them with
// one atomic rewrite at commit: all of them land or none does. A batch ended without commit drops
// its changes. A batch opened inside another joins it; the outer one writes.
class Batch {
public:
    explicit Batch(RegistryRoot root);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    // False when the file could not be written (nothing of the batch is stored then).
    bool commit();

private:
    bool end(bool write);
    RegistryRoot m_root;
    bool m_done = false;
    bool m_result = false;
};

} // namespace RegistryStore
