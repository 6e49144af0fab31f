/*
 * Reads an INI file as raw bytes, keeps them in m_raw, and parses them into line offsets, sections
 * and keys whose lookups ignore case and surrounding blanks, with the first of repeated names
 * winning. Each edit splices new bytes into a copy of m_raw at the recorded offsets, so comments,
 * spacing and unknown lines stay byte for byte. The copy is written atomically and then parsed
 * again. A file that is valid UTF-8 as a whole is read and written as UTF-8, and any other file as
 * Windows-1252. Parse must follow every change of m_raw, because the line offsets index into it.
 */
#include "platform/storage/IniFile.h"

#include "platform/storage/FileIO.h"

#include <QHash>
#include <QStringDecoder>
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// Every lookup key goes through this, so "  Main " and "main" find the same section.
QString fold(const QString& name) {
    return name.trimmed().toCaseFolded();
}

// Strips one pair of matching outer quotes: "\"a b\"" gives "a b", while "'x\"" and a single quote
// character stay as they are.
QString unquote(const QString& value) {
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

// The whole file in UTF-8; a byte-order mark stays one (decoded as Windows-1252 it would become
// text in front of the first section header).
QByteArray windows1252ToUtf8(const QByteArray& raw) {
    const qsizetype bom = raw.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    return raw.left(bom) + fileio::decodeWindows1252(raw.constData() + bom, raw.size() - bom).toUtf8();
}

bool hasNonAscii(const QByteArray& bytes) {
    return std::any_of(bytes.cbegin(), bytes.cend(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// A line break in a name or value would split the entry into another line on the next read, so
// setValue refuses such text.
bool carriesLineBreakOrNul(const QString& text) {
    for (QChar c : text)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 0)
            return true;
    return false;
}

} // namespace

struct IniFile::Impl {
    struct Line {
        qsizetype start = 0; // first byte of the line
        qsizetype end = 0;   // end of its text (before CR LF)
        qsizetype next = 0;  // first byte of the following line
    };
    // The name is trimmed, and the value is trimmed and unquoted, so a value written with blanks
    // or quotes around it reads back without them.
    struct Key {
        int line;
        QString name;
        QString value;
    };
    // Keys holds every key line in file order, duplicates included, while firstKey points only at
    // the first of each folded name.
    struct Section {
        QString name;
        int headerLine;
        std::vector<Key> keys;
        QHash<QString, int> firstKey; // folded name -> index into keys
    };

    // Set from the whole byte array; it decides how each line is decoded and how new text is
    // encoded.
    bool utf8 = true;
    std::vector<Line> lines;
    std::vector<Section> sections;
    QHash<QString, int> firstSection; // folded name -> index into sections

    // The pointers returned here point into the vectors, so they are only good until the next
    // parse.
    const Section* section(const QString& name) const {
        auto it = firstSection.constFind(fold(name));
        return it == firstSection.constEnd() ? nullptr : &sections[static_cast<size_t>(*it)];
    }
    const Key* key(const QString& sectionName, const QString& keyName) const {
        const Section* found = section(sectionName);
        if (!found)
            return nullptr;
        auto it = found->firstKey.constFind(fold(keyName));
        return it == found->firstKey.constEnd() ? nullptr : &found->keys[static_cast<size_t>(*it)];
    }
};

// A missing or unreadable file parses as empty with m_exists false, and a later setValue creates
// it.
IniFile::IniFile(const QString& path) : m_path(path), d(std::make_shared<Impl>()) {
    if (auto bytes = fileio::readFile(path)) {
        m_exists = true;
        m_raw = *bytes;
    }
    parse(m_raw);
}

// With no path, setValue and removeKey change only the bytes in memory, and save returns false.
IniFile IniFile::fromBytes(const QByteArray& bytes) {
    IniFile file;
    file.d = std::make_shared<Impl>();
    file.m_raw = bytes;
    file.parse(bytes);
    return file;
}

void IniFile::parse(const QByteArray& bytes) {
    Impl& impl = *d;
    // Resets every table, since parse runs again after each edit.
    impl = Impl();
    impl.utf8 = fileio::isValidUtf8(bytes);
    const char* data = bytes.constData();
    const qsizetype size = bytes.size();
    // Parsing skips the byte-order mark, but it stays in m_raw, so line offsets still count it.
    qsizetype position = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    // Unlike QString::fromUtf8 it keeps a U+FEFF that begins a line: a key may begin with it.
    QStringDecoder utf8(QStringConverter::Utf8,
                        QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    int currentSection = -1;
    while (position < size) {
        Impl::Line line;
        line.start = position;
        const char* newline =
            static_cast<const char*>(memchr(data + position, '\n', size_t(size - position)));
        line.next = newline ? (newline - data) + 1 : size;
        line.end = newline ? newline - data : size;
        // Only a CR right before the line feed, or at the very end, is cut; a CR inside the line
        // stays in its text.
        if (line.end > line.start && data[line.end - 1] == '\r')
            --line.end;
        position = line.next;
        const int lineIndex = static_cast<int>(impl.lines.size());
        impl.lines.push_back(line);

        const char* text = data + line.start;
        const qsizetype length = line.end - line.start;
        const QString decoded = impl.utf8 ? QString(utf8.decode(QByteArrayView(text, length)))
                                          : fileio::decodeWindows1252(text, length);
        const QString trimmed = decoded.trimmed();
        // A "[" line without "]" is no section header: the profile calls read it as a key line.
        const qsizetype close =
            trimmed.startsWith(QLatin1Char('[')) ? trimmed.lastIndexOf(QLatin1Char(']')) : -1;
        // "[]" gives a section with an empty name, and "[a]b" gives section "a", since everything
        // after the last "]" is dropped.
        if (close > 0) {
            Impl::Section section{trimmed.mid(1, close - 1).trimmed(), lineIndex, {}, {}};
            currentSection = static_cast<int>(impl.sections.size());
            impl.sections.push_back(std::move(section));
            continue;
        }
        // Lines before the first header hold no keys that can be looked up.
        if (currentSection < 0)
            continue;
        // The first "=" splits the line: "a=b=c" gives key "a" with value "b=c".
        const qsizetype equals = decoded.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        Impl::Section& section = impl.sections[static_cast<size_t>(currentSection)];
        Impl::Key key{lineIndex, decoded.left(equals).trimmed(), unquote(decoded.mid(equals + 1).trimmed())};
        const QString folded = key.name.toCaseFolded();
        if (!section.firstKey.contains(folded))
            section.firstKey.insert(folded, static_cast<int>(section.keys.size()));
        section.keys.push_back(std::move(key));
    }
    // The first of repeated sections wins, as with the profile calls.
    for (size_t i = 0; i < impl.sections.size(); ++i) {
        const QString folded = impl.sections[i].name.toCaseFolded();
        if (!impl.firstSection.contains(folded))
            impl.firstSection.insert(folded, static_cast<int>(i));
    }
}

bool IniFile::hasSection(const QString& section) const {
    return d->section(section) != nullptr;
}

bool IniFile::hasKey(const QString& section, const QString& key) const {
    return d->key(section, key) != nullptr;
}

QString IniFile::value(const QString& section, const QString& key, const QString& fallback) const {
    const Impl::Key* found = d->key(section, key);
    return found ? found->value : fallback;
}

QStringList IniFile::sections() const {
    QStringList result;
    for (size_t i = 0; i < d->sections.size(); ++i)
        if (d->firstSection.value(d->sections[i].name.toCaseFolded()) == static_cast<int>(i))
            result.append(d->sections[i].name);
    return result;
}

QStringList IniFile::keys(const QString& section) const {
    QStringList result;
    if (const Impl::Section* found = d->section(section))
        for (const Impl::Key& key : found->keys)
            result.append(key.name);
    return result;
}

// Returns false when the text is refused or the write fails, and in both cases the object keeps
// its previous contents.
bool IniFile::setValue(const QString& section, const QString& key, const QString& value) {
    if (carriesLineBreakOrNul(section) || carriesLineBreakOrNul(key) || carriesLineBreakOrNul(value))
        return false;
    const QString sectionName = section.trimmed();
    const QString keyName = key.trimmed();
    if (keyName.isEmpty())
        return false;

    QString sectionText = QLatin1Char('[') + sectionName + QLatin1Char(']');
    QString keyText = keyName + QLatin1Char('=') + value;
    QByteArray raw = m_raw;
    auto encode = [this](const QString& text) -> std::optional<QByteArray> {
        if (d->utf8)
            return text.toUtf8();
        return fileio::encodeWindows1252(text);
    };
    std::optional<QByteArray> keyBytes = encode(keyText);
    std::optional<QByteArray> sectionBytes = encode(sectionText);
    if (!keyBytes || !sectionBytes) {
        // A file in Windows-1252 that must take a character it cannot hold becomes UTF-8 as a whole,
        // rather than a mix of both that neither reading could undo.
        raw = windows1252ToUtf8(raw);
        // Parses the converted bytes so the line offsets used below match raw; utf8 becomes true
        // as a result.
        parse(raw);
        keyBytes = keyText.toUtf8();
        sectionBytes = sectionText.toUtf8();
    }

    const Impl::Section* found = d->section(sectionName);
    if (found) {
        auto keyIt = found->firstKey.constFind(keyName.toCaseFolded());
        if (keyIt != found->firstKey.constEnd()) {
            const Impl::Line& line =
                d->lines[static_cast<size_t>(found->keys[static_cast<size_t>(*keyIt)].line)];
            // Replaces only the text of the line, keeping its own line break.
            raw.replace(line.start, line.end - line.start, *keyBytes);
        } else {
            // A new key goes after the last key line of the first section of that name, or after
            // its header when it has none.
            const int after = found->keys.empty() ? found->headerLine : found->keys.back().line;
            const Impl::Line& line = d->lines[static_cast<size_t>(after)];
            QByteArray inserted = *keyBytes + "\r\n";
            // The last line of a file without a final line break, or ended by a lone CR.
            if (raw.at(line.next - 1) != '\n')
                inserted.prepend(line.next > line.end ? "\n" : "\r\n");
            raw.insert(line.next, inserted);
        }
    } else {
        const qsizetype bom = raw.startsWith("\xEF\xBB\xBF") ? 3 : 0;
        // A file holding only a byte-order mark gets no line break before the new section.
        if (raw.size() > bom && !raw.endsWith('\n'))
            raw.append(raw.endsWith('\r') ? "\n" : "\r\n");
        raw.append(*sectionBytes + "\r\n" + *keyBytes + "\r\n");
    }
    raw = keepingText(raw);

    if (!m_path.isEmpty() && !fileio::writeFileAtomic(m_path, raw)) {
        // Restores the tables, which the Windows-1252 conversion above may have rebuilt from bytes
        // that were never written.
        parse(m_raw);
        return false;
    }
    if (!m_path.isEmpty())
        m_exists = true;
    m_raw = raw;
    parse(m_raw);
    return true;
}

// A missing key counts as removed, and nothing is written. Only the first key of that name is
// removed, together with its line break.
bool IniFile::removeKey(const QString& section, const QString& key) {
    const Impl::Key* found = d->key(section, key);
    if (!found)
        return true;
    const Impl::Line& line = d->lines[static_cast<size_t>(found->line)];
    QByteArray raw = m_raw;
    raw.remove(line.start, line.next - line.start);
    raw = keepingText(raw);
    // The tables are untouched until the write succeeds, so a failed write leaves the object as it
    // was.
    if (!m_path.isEmpty() && !fileio::writeFileAtomic(m_path, raw))
        return false;
    m_raw = raw;
    parse(m_raw);
    return true;
}

QByteArray IniFile::keepingText(const QByteArray& raw) const {
    // Read back, Windows-1252 bytes that pass for UTF-8 would give other text ("\xC3\xA9" is two
    // characters there, one in UTF-8): such a file is written in UTF-8 as a whole.
    if (!d->utf8 && hasNonAscii(raw) && fileio::isValidUtf8(raw))
        return windows1252ToUtf8(raw);
    return raw;
}

// Writes m_raw unchanged, for instance after construction from a path that did not exist yet.
bool IniFile::save() {
    return !m_path.isEmpty() && fileio::writeFileAtomic(m_path, m_raw);
}

// Each call reads and parses the file anew, and write rewrites the whole file for one value.
QString IniFile::read(const QString& path, const QString& section, const QString& key) {
    return IniFile(path).value(section, key);
}

bool IniFile::write(const QString& path, const QString& section, const QString& key, const QString& value) {
    return IniFile(path).setValue(section, key, value);
}
