/*
 * Keeps a registry-like tree of keys and typed values in two REGEDIT4-style text files in the
 * config folder, one per root. Each public call takes one process-wide mutex and gets the root's
 * parsed Hive through current(), which reuses a cached parse while the file's stat stamp stays the
 * same. Changes go through change(), which either edits an open batch's copy or writes a changed
 * copy of the hive atomically, and caches that copy only once the write succeeded. Key paths split
 * on backslashes; key paths and value names are matched case-folded, but names keep their first
 * spelling. Batches nest per root, and only the outermost end writes, and only when something
 * changed.
 */
#include "platform/storage/RegistryStore.h"

#include "platform/storage/FileIO.h"
#include "platform/storage/Paths.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <ctime>
#include <sys/stat.h>
#include <vector>

// Each factory sets only the member that matches its type; the other members keep their defaults,
// which setValue's comparison relies on.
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

// An empty name stands for the default value, which is written as "@".
struct NamedValue {
    QString name;
    RegistryValue value;
};

// Keys and values keep their file order; the hashes (folded name -> position) spare a linear
// search per value, which made reading thousands of values cost the square of their number.
struct Key {
    QString path;
    std::vector<NamedValue> values;
    QHash<QString, size_t> index;

    // The pointer points into values and is invalidated by any later add or remove.
    NamedValue* find(const QString& name) {
        auto it = index.constFind(name.toCaseFolded());
        return it == index.constEnd() ? nullptr : &values[*it];
    }
    void add(const QString& name, const RegistryValue& value) {
        // The position stored is the one push_back is about to fill. insert replaces an existing
        // folded name, so callers add only after find failed.
        index.insert(name.toCaseFolded(), values.size());
        values.push_back(NamedValue{name, value});
    }
    void remove(const QString& name) {
        auto it = index.constFind(name.toCaseFolded());
        if (it == index.constEnd())
            return;
        // Erasing shifts every later value down by one, so the whole index is rebuilt; a removal
        // costs time linear in the key's size.
        values.erase(values.begin() + static_cast<long>(*it));
        index.clear();
        for (size_t i = 0; i < values.size(); ++i)
            index.insert(values[i].name.toCaseFolded(), i);
    }
};

struct Hive {
    std::vector<Key> keys;
    QHash<QString, size_t> index;

    Key* find(const QString& path) {
        auto it = index.constFind(path.toCaseFolded());
        return it == index.constEnd() ? nullptr : &keys[*it];
    }
    // Parent keys are not added here; createKey adds each level itself, while parse adds only the
    // header it reads.
    Key& add(const QString& path) {
        index.insert(path.toCaseFolded(), keys.size());
        // The returned reference points into keys and is invalidated by the next add.
        keys.push_back(Key{path, {}, {}});
        return keys.back();
    }
};

const QLatin1String kHeader("REGEDIT4");

// "Software\\X\\" and "\\Software\\X" name the same key as "Software\\X".
QString normalizePath(const QString& keyPath) {
    // Example: "\Software\X\" splits into "Software" and "X" and joins back as "Software\X". Only
    // backslashes separate parts, so "/" stays part of a name.
    QStringList parts = keyPath.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    return parts.join(QLatin1Char('\\'));
}

bool isStorablePath(const QString& path) {
    // Key paths go into "[...]" header lines without escaping, so a line break or NUL would split
    // or corrupt the line.
    for (QChar c : path)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 0)
            return false;
    return true;
}

QString escape(const QString& text) {
    QString result;
    result.reserve(text.size() + 2);
    for (QChar c : text) {
        // Escapes exactly what readQuoted undoes: backslash, quote, LF, CR and NUL. Every other
        // character passes as it is.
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
        // Example: "dword:0000002a" gives 42. Empty text or a number above 0xFFFFFFFF fails to
        // convert, and the line is dropped.
        const quint32 number = data.mid(6).trimmed().toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        return RegistryValue::fromDWord(number);
    }
    // Only an exact match counts: "hex(1):" followed by bytes matches no branch, so the line is
    // dropped.
    if (data.compare(QLatin1String("hex(1):"), Qt::CaseInsensitive) == 0) {
        RegistryValue value = RegistryValue::fromString(QString());
        value.zeroLength = true;
        return value;
    }
    if (data.startsWith(QLatin1String("hex:"), Qt::CaseInsensitive)) {
        QByteArray bytes;
        // Empty parts are skipped, so a bare "hex:" gives an empty binary value and a trailing
        // comma is accepted.
        const QStringList parts = data.mid(4).split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString& part : parts) {
            bool ok = false;
            const uint byte = part.trimmed().toUInt(&ok, 16);
            // toUInt accepts larger numbers, so the 0xFF check keeps each item to one byte.
            if (!ok || byte > 0xFF)
                return std::nullopt;
            bytes.append(static_cast<char>(byte));
        }
        return RegistryValue::fromBytes(bytes);
    }
    return std::nullopt;
}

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
        // Always eight hex digits: 42 becomes "dword:0000002a".
        return QStringLiteral("dword:%1").arg(value.number, 8, 16, QLatin1Char('0'));
    }
    return QString();
}

Hive parse(const QByteArray& bytes) {
    Hive hive;
    Key* current = nullptr;
    // Bytes that are not valid UTF-8 become replacement characters instead of failing the read.
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // A header picks the key to fill; a repeated header reopens the same key instead of making
        // a second one.
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString path = normalizePath(line.mid(1, line.size() - 2));
            current = hive.find(path);
            if (!current)
                current = &hive.add(path);
            continue;
        }
        // Lines before the first header, the REGEDIT4 line among them, and blank lines are
        // skipped.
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
        // Anything other than "=" right after the name, such as a space, makes the line
        // unreadable, and it is dropped.
        if (position >= line.size() || line[position] != QLatin1Char('='))
            continue;
        auto value = parseData(line.mid(position + 1));
        if (!value)
            continue;
        // For a repeated name the last value in the file wins, stored at the first one's position.
        if (NamedValue* existing = current->find(name))
            existing->value = *value;
        else
            current->add(name, *value);
    }
    return hive;
}

QByteArray format(const Hive& hive) {
    // Lines end in LF only. Every key gets a header even when it has no values, so empty keys
    // survive a write and a read.
    QString text = kHeader + QLatin1String("\n");
    for (const Key& key : hive.keys) {
        text += QLatin1String("\n[") + key.path + QLatin1String("]\n");
        for (const NamedValue& entry : key.values) {
            text += entry.name.isEmpty() ? QStringLiteral("@")
                                         : QLatin1Char('"') + escape(entry.name) + QLatin1Char('"');
            text += QLatin1Char('=') + formatData(entry.value) + QLatin1Char('\n');
        }
    }
    return text.toUtf8();
}

// What the disk says about the file: a change of any of these means it was rewritten.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static FileStamp of(const QString& path) {
        FileStamp stamp;
        struct stat info {};
        // A failing stat, or anything that is not a regular file, counts as missing.
        if (::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode)) {
            stamp.exists = true;
            stamp.device = info.st_dev;
            stamp.inode = info.st_ino;
            stamp.size = info.st_size;
            stamp.modified = info.st_mtim;
            stamp.changed = info.st_ctim;
        }
        return stamp;
    }
    // Device and inode catch a file replaced by rename; size and the two times catch an edit in
    // place.
    bool operator==(const FileStamp& other) const {
        return exists == other.exists && device == other.device && inode == other.inode &&
               size == other.size && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec && changed.tv_sec == other.changed.tv_sec &&
               changed.tv_nsec == other.changed.tv_nsec;
    }
};

qint64 nanoseconds(const timespec& time) {
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

qint64 now() {
    timespec time{};
    clock_gettime(CLOCK_REALTIME, &time);
    return nanoseconds(time);
}

// The parsed file of one root, kept between calls and read again only when the file changed on
// disk. A file changed so shortly before it was read that a second change could carry the same
// time stamp is compared by its bytes until that can no longer happen.
struct RootCache {
    QString path;
    bool valid = false;
    FileStamp stamp;
    qint64 checkedAt = 0;
    QByteArray bytes;
    Hive hive;
    // An open batch: its writes go here and reach the file at its commit.
    int batchDepth = 0;
    std::optional<Hive> pending;
    bool pendingChanged = false;
};

QMutex& storeMutex() {
    static QMutex mutex;
    return mutex;
}

RootCache& cacheOf(RegistryRoot root) {
    // Slot 0 is for CurrentUser and slot 1 for every other root.
    static RootCache caches[2];
    return caches[root == RegistryRoot::CurrentUser ? 0 : 1];
}

bool mayHaveChangedUnseen(const RootCache& cache) {
    if (!cache.stamp.exists)
        return false;
    // File systems with whole-second stamps need a longer wait than the kernel's clock tick.
    const qint64 granularity = cache.stamp.modified.tv_nsec == 0 ? 2'000'000'000 : 20'000'000;
    return cache.checkedAt - nanoseconds(cache.stamp.modified) < granularity;
}

// The hive of the root as the file holds it now (or as an open batch left it). Caller holds the
// mutex.
Hive& current(RegistryRoot root) {
    RootCache& cache = cacheOf(root);
    // While a batch is open, its copy is what every call sees, even if the file changed meanwhile.
    if (cache.pending)
        return *cache.pending;
    const QString path = filePath(root);
    const FileStamp stamp = FileStamp::of(path);
    // Fast path: same path, same stamp, and the stamp old enough that a second change with the
    // same stamp is ruled out.
    if (cache.valid && cache.path == path && cache.stamp == stamp && !mayHaveChangedUnseen(cache))
        return cache.hive;
    // A failed read counts as an empty file.
    const QByteArray bytes = stamp.exists ? fileio::readFile(path).value_or(QByteArray()) : QByteArray();
    // Parsing is skipped when the bytes match, so a file rewritten with the same content keeps its
    // hive.
    if (!(cache.valid && cache.path == path && cache.bytes == bytes))
        cache.hive = parse(bytes);
    cache.path = path;
    cache.bytes = bytes;
    cache.stamp = stamp;
    // checkedAt records when the bytes were seen; mayHaveChangedUnseen measures it against the
    // modification time.
    cache.checkedAt = now();
    cache.valid = true;
    return cache.hive;
}

bool writeHive(RegistryRoot root, const Hive& hive) {
    RootCache& cache = cacheOf(root);
    const QString path = filePath(root);
    const QByteArray bytes = format(hive);
    // Settings are the user's own: not readable by others.
    if (!fileio::writeFileAtomic(path, bytes, QFile::ReadOwner | QFile::WriteOwner)) {
        // Marked invalid so that the next current() reads the file again, since its state after a
        // failed write is unknown.
        cache.valid = false;
        return false;
    }
    cache.path = path;
    cache.bytes = bytes;
    cache.hive = hive;
    // The stamp is taken after the write, so the next call finds the same bytes and does not parse
    // them again.
    cache.stamp = FileStamp::of(path);
    cache.checkedAt = now();
    cache.valid = true;
    return true;
}

// A change goes into an open batch, or is written at once; the cache takes it only when the file
// did, so a failed write never shows as stored.
template <typename Mutate> bool change(RegistryRoot root, Mutate mutate) {
    RootCache& cache = cacheOf(root);
    if (cache.pending) {
        mutate(*cache.pending);
        cache.pendingChanged = true;
        return true;
    }
    // Works on a copy, so if writeHive fails the cached hive stays as it was.
    Hive changed = current(root);
    mutate(changed);
    return writeHive(root, changed);
}

} // namespace

QString filePath(RegistryRoot root) {
    return paths::join(paths::configFolder(), root == RegistryRoot::CurrentUser ? QStringLiteral("HKCU.reg")
                                                                                : QStringLiteral("HKLM.reg"));
}

bool keyExists(RegistryRoot root, const QString& keyPath) {
    const QString path = normalizePath(keyPath);
    // An empty path after normalisation names the root, which always exists.
    if (path.isEmpty())
        return true; // the root itself
    QMutexLocker lock(&storeMutex());
    return current(root).find(path) != nullptr;
}

bool createKey(RegistryRoot root, const QString& keyPath, bool* existed) {
    if (existed)
        *existed = false;
    const QString path = normalizePath(keyPath);
    // A CR, LF or NUL in the path gives false before anything is read or written.
    if (!isStorablePath(path))
        return false;
    if (path.isEmpty()) {
        if (existed)
            *existed = true;
        return true;
    }
    QMutexLocker lock(&storeMutex());
    Hive& hive = current(root);
    if (hive.find(path)) {
        if (existed)
            *existed = true;
        return true;
    }
    // Missing levels are added in order, parents first: "A\B\C" adds "A", then "A\B", then
    // "A\B\C".
    return change(root, [&path](Hive& changed) {
        const QStringList parts = path.split(QLatin1Char('\\'));
        QString level;
        for (const QString& part : parts) {
            level = level.isEmpty() ? part : level + QLatin1Char('\\') + part;
            if (!changed.find(level))
                changed.add(level);
        }
    });
}

std::optional<RegistryValue> value(RegistryRoot root, const QString& keyPath, const QString& name) {
    QMutexLocker lock(&storeMutex());
    // An empty name reads the default "@" value; names are matched case-folded.
    Key* key = current(root).find(normalizePath(keyPath));
    if (!key)
        return std::nullopt;
    NamedValue* entry = key->find(name);
    if (!entry)
        return std::nullopt;
    return entry->value;
}

bool setValue(RegistryRoot root, const QString& keyPath, const QString& name, const RegistryValue& value) {
    QMutexLocker lock(&storeMutex());
    Hive& hive = current(root);
    const QString path = normalizePath(keyPath);
    Key* key = hive.find(path);
    // setValue does not create the key: a missing key gives false and no write.
    if (!key)
        return false;
    // All five members are compared, so a change of type alone, such as an empty string that
    // becomes zero-length, is still written.
    if (NamedValue* entry = key->find(name)) {
        // Saving settings mostly rewrites what is there: spare the disk the write.
        if (entry->value.type == value.type && entry->value.text == value.text &&
            entry->value.bytes == value.bytes && entry->value.number == value.number &&
            entry->value.zeroLength == value.zeroLength)
            return true;
    }
    return change(root, [&](Hive& changed) {
        // The key is looked up again in the copy; key and entry above point into the cached hive,
        // not into this one.
        Key* target = changed.find(path);
        if (NamedValue* entry = target->find(name))
            entry->value = value; // the name keeps the case it was first stored with
        else
            target->add(name, value);
    });
}

bool deleteValue(RegistryRoot root, const QString& keyPath, const QString& name) {
    QMutexLocker lock(&storeMutex());
    const QString path = normalizePath(keyPath);
    Key* key = current(root).find(path);
    // Deleting a missing value gives false and leaves the file untouched.
    if (!key || !key->find(name))
        return false;
    return change(root, [&](Hive& changed) { changed.find(path)->remove(name); });
}

QStringList valueNames(RegistryRoot root, const QString& keyPath) {
    QMutexLocker lock(&storeMutex());
    QStringList names;
    // A missing key gives an empty list; names come in file order with their stored case.
    if (Key* key = current(root).find(normalizePath(keyPath)))
        for (const NamedValue& entry : key->values)
            names.append(entry.name);
    return names;
}

Batch::Batch(RegistryRoot root) : m_root(root) {
    QMutexLocker lock(&storeMutex());
    RootCache& cache = cacheOf(root);
    // Only the outermost batch copies the hive, as the file holds it then; inner batches share
    // that copy.
    if (cache.batchDepth++ == 0) {
        cache.pending = current(root);
        cache.pendingChanged = false;
    }
}

Batch::~Batch() {
    // A batch dropped without commit discards its changes, because end(false) writes nothing.
    if (!m_done)
        end(false);
}

bool Batch::commit() {
    // A second commit returns the first result and does not end the batch again.
    return m_done ? m_result : end(true);
}

bool Batch::end(bool write) {
    QMutexLocker lock(&storeMutex());
    m_done = true;
    RootCache& cache = cacheOf(m_root);
    // An inner batch reports success without writing. If the outer batch then ends without commit,
    // the inner changes are lost with the rest.
    if (--cache.batchDepth > 0) {
        m_result = true; // the outer batch writes
        return m_result;
    }
    // The copy is taken out before the write, so later calls read the file again whether or not
    // the write succeeds.
    std::optional<Hive> pending = std::move(cache.pending);
    cache.pending.reset();
    m_result = true;
    // A batch with no change makes no write.
    if (write && pending && cache.pendingChanged)
        m_result = writeHive(m_root, *pending);
    cache.pendingChanged = false;
    return m_result;
}

} // namespace RegistryStore
