#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

// INI files with the semantics of the Windows profile calls. Reading: section and key names are
// trimmed and compared without regard to case, the first match wins, lines without "=" are
// ignored, the value is trimmed and stripped of one pair of enclosing quotes. Writing keeps every
// other byte of the file, replaces the first matching key in place, appends a new key after the
// section's last entry and a new section at the end, uses CRLF, and replaces the file atomically.
// A Windows-1252 file stays so, unless its new bytes would read back as other text (a character
// it cannot hold, or bytes that pass for UTF-8): then the whole file is written in UTF-8.
class IniFile {
public:
    // Loads the file now; a missing file is an empty one.
    explicit IniFile(const QString& path);
    static IniFile fromBytes(const QByteArray& bytes); // parse only, never saved

    const QString& path() const { return m_path; }
    // The file's bytes with every change so far (for a file made with fromBytes and written by
    // its owner in one go).
    const QByteArray& bytes() const { return m_raw; }
    bool exists() const { return m_exists; }

    bool hasSection(const QString& section) const;
    bool hasKey(const QString& section, const QString& key) const;
    // The value of the first matching key; `fallback` when the section or key is missing.
    QString value(const QString& section, const QString& key, const QString& fallback = QString()) const;
    QStringList sections() const;                   // in file order, first spelling
    QStringList keys(const QString& section) const; // in file order

    // Sets the key in memory and writes the file at once; false when the write failed or a name
    // or value carries CR, LF or NUL (nothing is written then).
    bool setValue(const QString& section, const QString& key, const QString& value);
    // Removes a key (no file change when absent).
    bool removeKey(const QString& section, const QString& key);

    // One-shot helpers over a fresh read of the file.
    static QString read(const QString& path, const QString& section, const QString& key);
    static bool write(const QString& path, const QString& section, const QString& key, const QString& value);

private:
    IniFile() = default;
    void parse(const QByteArray& bytes);
    bool save();
    // The bytes to write so that a later read gives the text this file holds.
    QByteArray keepingText(const QByteArray& raw) const;

    QString m_path;
    bool m_exists = false;
    QByteArray m_raw; // file bytes as read, kept to preserve every other byte
    struct Impl;
    std::shared_ptr<Impl> d;
};
