/*
 * Keeps the engine builder's list of custom engines in memory. Load walks the file's Markets list,
 * each market's numbered list and each listed engine's section. Add, Rename and Remove then edit
 * that list, with CheckName deciding which names are allowed, and Save hands the whole list to
 * EngineDataFile to write. Names are stored trimmed and compared without regard to case through
 * IndexOf, which Load, Find, Remove and the name checks share. An engine table set through
 * setEngineTable adds its default engines' names to those counted as taken.
 */
#include "lookup/EngineBuilderModel.h"

#include "core/modCommon.h"
#include "lookup/clsEngine.h"
#include "platform/storage/FileIO.h"
#include "platform/storage/IniFile.h"
#include "platform/storage/Paths.h"
#include "platform/vb/VbText.h"

namespace {

// The fields the builder edits, read from an engine's section.
struct BuilderKey {
    const char* key;
    QString EngineRecord::*field;
};

// Only these keys are read. Fields outside this table, such as LoginURL and the numbers, keep
// their defaults after Load, and Save never writes them back.
const BuilderKey kBuilderKeys[] = {
    {"EngineKey", &EngineRecord::EngineKey},
    {"EngineURL", &EngineRecord::EngineURL},
    {"SearchURL", &EngineRecord::SearchURL},
    {"QueryKeyword1", &EngineRecord::QueryKeyword1},
    {"QueryKeyword2", &EngineRecord::QueryKeyword2},
    {"PostString", &EngineRecord::PostString},
    {"SubmitMethod", &EngineRecord::SubmitMethod},
    {"ResultStartString", &EngineRecord::ResultStartString},
    {"ResultEndString", &EngineRecord::ResultEndString},
    {"Sectionstart", &EngineRecord::Sectionstart},
    {"SectionEnd", &EngineRecord::SectionEnd},
    {"NextPage1", &EngineRecord::NextPage1},
    {"NextPage2", &EngineRecord::NextPage2},
    {"NextPage3", &EngineRecord::NextPage3},
    {"NextPage4", &EngineRecord::NextPage4},
    {"beginTitle", &EngineRecord::beginTitle},
    {"endTitle", &EngineRecord::endTitle},
    {"beginURL", &EngineRecord::beginURL},
    {"endURL", &EngineRecord::endURL},
    {"beginMatches", &EngineRecord::beginMatches},
    {"endMatches", &EngineRecord::endMatches},
};

// The walk stops at the first empty value, so keys "1" and "3" with no "2" yield only the value of
// "1".
QStringList numberedList(const IniFile& ini, const QString& section) {
    QStringList values;
    for (int number = 1;; ++number) {
        const QString value = ini.value(section, QString::number(number));
        if (value.isEmpty())
            return values;
        values.append(value);
    }
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

EngineBuilderModel::LoadResult EngineBuilderModel::Load(const QString& path) {
    LoadResult result;
    // The list is emptied first. A missing file therefore gives an empty list with complete still
    // true, while an unreadable one gives an empty list with complete false.
    m_engines.clear();
    if (!paths::fileExists(path))
        return result;
    const std::optional<QByteArray> bytes = fileio::readFile(path);
    if (!bytes) {
        result.complete = false;
        return result;
    }
    const IniFile ini = IniFile::fromBytes(*bytes);
    for (const QString& market : numberedList(ini, QStringLiteral("Markets"))) {
        for (const QString& listedName : numberedList(ini, market)) {
            const QString name = vb::Trim(listedName);
            // The name is checked against every engine loaded so far, under any market, so a
            // repeat under another market is skipped as well.
            if (IndexOf(name) >= 0) {
                result.skipped.append(QStringLiteral("engine \"%1\" listed again under market \"%2\" skipped")
                                          .arg(name, market));
                continue;
            }
            EngineRecord record;
            record.Market = market;
            record.Name = name;
            for (const BuilderKey& key : kBuilderKeys)
                record.*key.field = vb::Trim(ini.value(listedName, QLatin1String(key.key)));
            m_engines.push_back(std::move(record));
        }
    }
    return result;
}

QStringList EngineBuilderModel::Markets() const {
    return EngineDataFile::CustomEngineMarkets(m_engines);
}

int EngineBuilderModel::IndexOf(const QString& name) const {
    for (size_t i = 0; i < m_engines.size(); ++i)
        if (sameName(m_engines[i].Name, name))
            return static_cast<int>(i);
    return -1;
}

EngineRecord* EngineBuilderModel::Find(const QString& name) {
    const int index = IndexOf(name);
    return index < 0 ? nullptr : &m_engines[static_cast<size_t>(index)];
}

bool EngineBuilderModel::IsValidName(const QString& name) {
    if (vb::Trim(name).isEmpty())
        return false;
    // These characters are checked on the untrimmed name, so a bracket next to blanks is refused
    // too.
    for (const QChar c : name)
        if (c == QLatin1Char('[') || c == QLatin1Char(']') || c == QLatin1Char('=') ||
            c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0))
            return false;
    return true;
}

bool EngineBuilderModel::IsEngineNameUsed(const QString& name, const QString& except) const {
    if (name.isEmpty())
        return false;
    if (m_table) {
        const int index = m_table->GetEngineIndex(name);
        // Only indexes from 1 to DefaultEngineNum count as taken; other engines the table knows
        // are not counted.
        if (index >= 1 && index <= m_table->DefaultEngineNum())
            return true;
    }
    for (const EngineRecord& engine : m_engines)
        if (sameName(engine.Name, name) && !(!except.isEmpty() && sameName(engine.Name, except)))
            return true;
    return false;
}

EngineBuilderModel::NameCheck EngineBuilderModel::CheckName(const QString& name,
                                                            const QString& except) const {
    if (!IsValidName(name))
        return NameCheck::Invalid;
    // Reserved is checked before Taken, so a name that is both reports Reserved.
    if (!EngineDataFile::EngineNameRefusal(name, Markets()).isEmpty())
        return NameCheck::Reserved;
    return IsEngineNameUsed(vb::Trim(name), except) ? NameCheck::Taken : NameCheck::Free;
}

bool EngineBuilderModel::Add(const QString& name) {
    if (CheckName(name) != NameCheck::Free)
        return false;
    EngineRecord record;
    record.Name = vb::Trim(name);
    m_engines.push_back(std::move(record));
    return true;
}

bool EngineBuilderModel::Rename(const QString& oldName, const QString& newName) {
    EngineRecord* record = Find(oldName);
    // The old name is passed as `except`, so a rename that only changes letter case counts as
    // free.
    if (!record || CheckName(newName, oldName) != NameCheck::Free)
        return false;
    record->Name = vb::Trim(newName);
    return true;
}

bool EngineBuilderModel::Remove(const QString& name) {
    const int index = IndexOf(name);
    if (index < 0)
        return false;
    m_engines.erase(m_engines.begin() + index);
    return true;
}

bool EngineBuilderModel::Save(const QString& path) const {
    return EngineDataFile::SaveCustomEngines(path, m_engines);
}

QString EngineBuilderModel::EngineKeyFor(const QString& url) {
    return modCommon::GetHostFromURL(vb::Trim(url)).remove(QStringLiteral("www."), Qt::CaseInsensitive);
}

bool EngineBuilderModel::AppendsKeyword(const EngineRecord& engine) {
    const QString placeholder = QStringLiteral("<keyword>");
    // The keyword is appended only when neither field holds "<keyword>", matched in any letter
    // case.
    return !engine.EngineURL.contains(placeholder, Qt::CaseInsensitive) &&
           !engine.QueryKeyword1.contains(placeholder, Qt::CaseInsensitive);
}
