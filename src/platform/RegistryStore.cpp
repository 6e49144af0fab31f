/*
 * Keeps key/value settings in two per-user text files under the config folder, one for each root.
 * Each file holds a header line, bracketed key paths and name=data lines. Every public call loads
 * the whole file into a Hive, works on it, and rewrites the whole file atomically only when
 * something changed, so nothing is cached between calls. Key paths and value names match
 * regardless of case, and paths are compared after empty backslash segments are dropped. Values
 * are strings, byte arrays or 32-bit numbers.
 */
#include "platform/RegistryStore.h"

#include "platform/FileIO.h"
#include "platform/Paths.h"

#include <QFile>
#include <vector>

RegistryValue RegistryValue::fromString(const QString& text) {
    RegistryValue value;
    value.type = Type::String;
    value.text = text;
    return value;
}

RegistryValue RegistryValue::fromBytes(const QByteArray& bytes) {
    RegistryValue value;
    value.type = Type::Binary;
    value.bytes = bytes;
    return value;
}

RegistryValue RegistryValue::fromDWord(quint32 number) {
    RegistryValue value;
    value.type = Type::DWord;
    value.number = number;
    return value;
}

namespace RegistryStore {

namespace {

struct NamedValue {
    QString name;
    RegistryValue value;
};

// Values are kept in file order. find returns the first case-insensitive match.
struct Key {
    QString path;
    std::vector<NamedValue> values;

    NamedValue* find(const QString& name) {
        for (NamedValue& entry : values)
            if (entry.name.compare(name, Qt::CaseInsensitive) == 0)
                return &entry;
        return nullptr;
    }
};

// Keys are kept in file order, and createKey adds each parent before its children.
struct Hive {
    std::vector<Key> keys;

    Key* find(const QString& path) {
        for (Key& key : keys)
            if (key.path.compare(path, Qt::CaseInsensitive) == 0)
                return &key;
        return nullptr;
    }
};

const QLatin1String kHeader("REGEDIT4");

// "Software\\X\\" and "\\Software\\X" name the same key as "Software\\X".
QString normalizePath(const QString& keyPath) {
    QStringList parts = keyPath.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    return parts.join(QLatin1Char('\\'));
}

// A CR, LF or NUL in a path would break the one-line "[path]" header when the file is read back.
bool isStorablePath(const QString& path) {
    for (QChar c : path)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 0)
            return false;
    return true;
}

QString escape(const QString& text) {
    QString result;
    result.reserve(text.size() + 2);
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            result += QLatin1String("\\\\");
            break;
        case '"':
            result += QLatin1String("\\\"");
            break;
        case '\n':
            result += QLatin1String("\\n");
            break;
        case '\r':
            result += QLatin1String("\\r");
            break;
        case 0:
            result += QLatin1String("\\0");
            break;
        default:
            result += c;
        }
    }
    return result;
}

// Reads a quoted, escaped text starting at `position` (on the opening quote); moves past the close.
std::optional<QString> readQuoted(const QString& line, qsizetype& position) {
    if (position >= line.size() || line[position] != QLatin1Char('"'))
        return std::nullopt;
    QString result;
    for (++position; position < line.size(); ++position) {
        const QChar c = line[position];
        if (c == QLatin1Char('"')) {
            ++position;
            return result;
        }
        if (c == QLatin1Char('\\') && position + 1 < line.size()) {
            const QChar next = line[++position];
            if (next == QLatin1Char('n'))
                result += QLatin1Char('\n');
            else if (next == QLatin1Char('r'))
                result += QLatin1Char('\r');
            else if (next == QLatin1Char('0'))
                result += QChar(0);
            else
                result += next;
            continue;
        }
        result += c;
    }
    return std::nullopt; // no closing quote
}

// Accepts four forms: a quoted string, where text after the closing quote is ignored; "dword:"
// with hex, where "dword:0000002a" gives 42; exactly "hex(1):" as the marker for a zero-length
// string; and "hex:" with comma-separated bytes, where "hex:0a,ff" gives two bytes. Anything else,
// or any bad digit, rejects the whole line.
std::optional<RegistryValue> parseData(const QString& data) {
    if (data.startsWith(QLatin1Char('"'))) {
        qsizetype position = 0;
        auto text = readQuoted(data, position);
        if (!text)
            return std::nullopt;
        return RegistryValue::fromString(*text);
    }
    if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        bool ok = false;
        const quint32 number = data.mid(6).trimmed().toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        return RegistryValue::fromDWord(number);
    }
    if (data.compare(QLatin1String("hex(1):"), Qt::CaseInsensitive) == 0) {
        RegistryValue value = RegistryValue::fromString(QString());
        value.zeroLength = true;
        return value;
    }
    if (data.startsWith(QLatin1String("hex:"), Qt::CaseInsensitive)) {
        QByteArray bytes;
        const QStringList parts = data.mid(4).split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString& part : parts) {
            bool ok = false;
            const uint byte = part.trimmed().toUInt(&ok, 16);
            if (!ok || byte > 0xFF)
                return std::nullopt;
            bytes.append(static_cast<char>(byte));
        }
        return RegistryValue::fromBytes(bytes);
    }
    return std::nullopt;
}

// Numbers are written as eight lower-case hex digits, so 42 gives "dword:0000002a", and bytes as
// two digits each. A zeroLength string is written as "hex(1):" so parseData reads it back the same
// way.
QString formatData(const RegistryValue& value) {
    switch (value.type) {
    case RegistryValue::Type::String:
        if (value.zeroLength)
            return QStringLiteral("hex(1):");
        return QLatin1Char('"') + escape(value.text) + QLatin1Char('"');
    case RegistryValue::Type::Binary: {
        QStringList parts;
        parts.reserve(value.bytes.size());
        for (char byte : value.bytes)
            parts.append(QStringLiteral("%1").arg(static_cast<unsigned char>(byte), 2, 16, QLatin1Char('0')));
        return QStringLiteral("hex:") + parts.join(QLatin1Char(','));
    }
    case RegistryValue::Type::DWord:
        return QStringLiteral("dword:%1").arg(value.number, 8, 16, QLatin1Char('0'));
    }
    return QString();
}

// A missing or unreadable file gives an empty hive. Lines before the first key and lines that do
// not parse are skipped. A repeated key section merges into the first, and a repeated value name
// keeps the last data. "@" stands for the value with an empty name.
Hive load(RegistryRoot root) {
    Hive hive;
    const auto bytes = fileio::readFile(filePath(root));
    if (!bytes)
        return hive;
    Key* current = nullptr;
    const QStringList lines = QString::fromUtf8(*bytes).split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString path = normalizePath(line.mid(1, line.size() - 2));
            current = hive.find(path);
            if (!current) {
                hive.keys.push_back(Key{path, {}});
                current = &hive.keys.back();
            }
            continue;
        }
        if (!current || line.isEmpty())
            continue;
        QString name;
        qsizetype position = 0;
        if (line.startsWith(QLatin1Char('@'))) {
            position = 1;
        } else {
            auto quoted = readQuoted(line, position);
            if (!quoted)
                continue;
            name = *quoted;
        }
        if (position >= line.size() || line[position] != QLatin1Char('='))
            continue;
        auto value = parseData(line.mid(position + 1));
        if (!value)
            continue;
        if (NamedValue* existing = current->find(name))
            existing->value = *value;
        else
            current->values.push_back(NamedValue{name, *value});
    }
    return hive;
}

// Writes every key in Hive order, each after a blank line, and writes an empty value name as "@".
bool save(RegistryRoot root, const Hive& hive) {
    QString text = kHeader + QLatin1String("\n");
    for (const Key& key : hive.keys) {
        text += QLatin1String("\n[") + key.path + QLatin1String("]\n");
        for (const NamedValue& entry : key.values) {
            text += entry.name.isEmpty() ? QStringLiteral("@")
                                         : QLatin1Char('"') + escape(entry.name) + QLatin1Char('"');
            text += QLatin1Char('=') + formatData(entry.value) + QLatin1Char('\n');
        }
    }
    // Settings are the user's own: not readable by others.
    return fileio::writeFileAtomic(filePath(root), text.toUtf8(), QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace

QString filePath(RegistryRoot root) {
    return paths::join(paths::configFolder(), root == RegistryRoot::CurrentUser ? QStringLiteral("HKCU.reg")
                                                                                : QStringLiteral("HKLM.reg"));
}

// An empty path names the root, which exists without the file being read.
bool keyExists(RegistryRoot root, const QString& keyPath) {
    const QString path = normalizePath(keyPath);
    if (path.isEmpty())
        return true; // the root itself
    Hive hive = load(root);
    return hive.find(path) != nullptr;
}

// Creates every missing ancestor in order: "A\\B\\C" on an empty hive adds "A", "A\\B" and then
// "A\\B\\C". When the key already exists, nothing is written and *existed is set to true. Paths
// holding CR, LF or NUL are refused.
bool createKey(RegistryRoot root, const QString& keyPath, bool* existed) {
    if (existed)
        *existed = false;
    const QString path = normalizePath(keyPath);
    if (!isStorablePath(path))
        return false;
    if (path.isEmpty()) {
        if (existed)
            *existed = true;
        return true;
    }
    Hive hive = load(root);
    if (hive.find(path)) {
        if (existed)
            *existed = true;
        return true;
    }
    const QStringList parts = path.split(QLatin1Char('\\'));
    QString level;
    for (const QString& part : parts) {
        level = level.isEmpty() ? part : level + QLatin1Char('\\') + part;
        if (!hive.find(level))
            hive.keys.push_back(Key{level, {}});
    }
    return save(root, hive);
}

// Empty when either the key or the name is missing.
std::optional<RegistryValue> value(RegistryRoot root, const QString& keyPath, const QString& name) {
    Hive hive = load(root);
    Key* key = hive.find(normalizePath(keyPath));
    if (!key)
        return std::nullopt;
    NamedValue* entry = key->find(name);
    if (!entry)
        return std::nullopt;
    return entry->value;
}

// The key must already exist, through createKey, or this returns false without writing.
bool setValue(RegistryRoot root, const QString& keyPath, const QString& name, const RegistryValue& value) {
    Hive hive = load(root);
    Key* key = hive.find(normalizePath(keyPath));
    if (!key)
        return false;
    if (NamedValue* entry = key->find(name)) {
        // Saving settings mostly rewrites what is there: spare the disk the write.
        if (entry->value.type == value.type && entry->value.text == value.text &&
            entry->value.bytes == value.bytes && entry->value.number == value.number &&
            entry->value.zeroLength == value.zeroLength)
            return true;
        entry->value = value; // the name keeps the case it was first stored with
    } else
        key->values.push_back(NamedValue{name, value});
    return save(root, hive);
}

// Returns false, writing nothing, when the key or the value is missing.
bool deleteValue(RegistryRoot root, const QString& keyPath, const QString& name) {
    Hive hive = load(root);
    Key* key = hive.find(normalizePath(keyPath));
    if (!key)
        return false;
    for (auto it = key->values.begin(); it != key->values.end(); ++it) {
        if (it->name.compare(name, Qt::CaseInsensitive) == 0) {
            key->values.erase(it);
            return save(root, hive);
        }
    }
    return false;
}

// Names come in stored order, and a missing key gives an empty list.
QStringList valueNames(RegistryRoot root, const QString& keyPath) {
    QStringList names;
    Hive hive = load(root);
    if (Key* key = hive.find(normalizePath(keyPath)))
        for (const NamedValue& entry : key->values)
            names.append(entry.name);
    return names;
}

} // namespace RegistryStore
