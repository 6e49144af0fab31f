#pragma once

#include "lookup/EngineDataFile.h"

#include <QString>
#include <QStringList>
#include <vector>

class clsEngine;

// The engine builder's list of custom engines ("Engines.dat" in the working folder): read, checked
// names, add, rename, delete and the atomic save. Names compare without regard to case.
class EngineBuilderModel {
public:
    struct LoadResult {
        // False when the file exists but could not be read: it must not be rewritten from this list.
        bool complete = true;
        // One line per listed engine that was skipped because its name was read before.
        QStringList skipped;
    };

    // Reserved: the name reads as the market list or a market in the file (its fields would be lost).
    enum class NameCheck { Free, Invalid, Taken, Reserved };

    // Reads the file as the engine table walks it: markets, each market's list, each engine's
    // section. A name listed again is skipped (the first listing is kept).
    LoadResult Load(const QString& path);

    const std::vector<EngineRecord>& Engines() const { return m_engines; }
    // The builder's five markets, then those other engines were read under.
    QStringList Markets() const;
    int Count() const { return static_cast<int>(m_engines.size()); }
    // -1 when no engine has this name.
    int IndexOf(const QString& name) const;
    EngineRecord* Find(const QString& name);

    // Refused: empty names and names with "[", "]", "=", CR, LF or NUL (they would break the file).
    static bool IsValidName(const QString& name);
    // Taken by an engine of the engine data file (of `table`, when given) or by a listed engine
    // other than `except` (a rename may change only the letter case of its own name).
    bool IsEngineNameUsed(const QString& name, const QString& except = QString()) const;
    NameCheck CheckName(const QString& name, const QString& except = QString()) const;

    // The engine table whose engine data file names are taken (nullptr: none).
    void setEngineTable(clsEngine* table) { m_table = table; }

    // Appends an engine with only a name; false unless the name is free.
    bool Add(const QString& name);
    // Renames an engine; false unless the new name is free.
    bool Rename(const QString& oldName, const QString& newName);
    bool Remove(const QString& name);

    // The Engine Key for an engine whose pages live at `url`: its host without any "www.", so the
    // engine's own links are skipped and every other site is kept. "" when `url` names no host.
    static QString EngineKeyFor(const QString& url);
    // True when the lookup appends the keyword after the query string, because neither the Engine
    // URL nor the Query String marks its place with "<keyword>".
    static bool AppendsKeyword(const EngineRecord& engine);

    // Writes the whole list atomically in the custom engines layout; false when the write failed.
    bool Save(const QString& path) const;

private:
    std::vector<EngineRecord> m_engines;
    clsEngine* m_table = nullptr;
};
