/*
 * Reads the project list of a version-4 installation and rebuilds each listed project as a new
 * clsProject with a fresh ID, reading nothing but old files. ImportV4Projects reads the numbered
 * slots of the list's "Accounts" section and refuses blank, repeated or unusable names. For each
 * remaining name, ReadProject fills the object from that project's "<name>.dat" ("Schedler", "URL"
 * and "Engine" sections), and LoadKeywords adds its Keywords.dat. A failure inside one project
 * skips and logs that project only, while a failure outside any project makes the whole import
 * return null. Every old file and folder is found through oldFile, so letter case in the old
 * installation does not matter.
 */
#include "projects/clsImportPreviousProjects.h"

#include "core/EngineCatalog.h"
#include "core/modCommon.h"
#include "core/modWinApi.h"
#include "platform/storage/FileIO.h"
#include "platform/storage/IniFile.h"
#include "platform/storage/Paths.h"
#include "platform/ui/UiServices.h"
#include "platform/vb/VbConvert.h"
#include "platform/vb/VbError.h"
#include "platform/vb/VbNumber.h"
#include "platform/vb/VbText.h"

#include <QMap>

namespace {

// Prefix of every log line that ImportV4Projects and ReadProject write, so the import's lines can
// be found in the log.
const QString kImportTag = QStringLiteral("clsImportPreviousProjects_ImportV4Projects_Error: ");

// Names checked as the project editor checks them; they also become path parts here.
QString nameProblem(const QString& name) {
    // An empty result means the name passes; callers skip and count the project whenever the text
    // is not empty.
    if (name.isEmpty())
        return QStringLiteral("the name is blank");
    // A name the path sanitiser would change is refused outright, because the name is joined into
    // the old project's folder path and its "<name>.dat" file name.
    if (!modCommon::IsValidFileName(name) || !modCommon::IsListFieldText(name) ||
        paths::sanitizeComponent(name) != name)
        return QStringLiteral("the name holds characters a project name cannot have");
    return QString();
}

// The values of the keys "1" to `count` of a section, in number order, present keys only: a
// count of two billion in a damaged file costs nothing.
QStringList numberedValues(const IniFile& ini, const QString& section, int count) {
    // A QMap keyed by the slot number keeps the values sorted by number whatever order the file
    // lists the keys in, so "10" comes after "2".
    QMap<int, QString> values;
    // Only keys actually in the section are visited, which is why a huge count costs nothing.
    for (const QString& key : ini.keys(section)) {
        bool ok = false;
        const int number = key.trimmed().toInt(&ok);
        // The round-trip check refuses forms such as "01" or "+1", and the first key for a number
        // wins. For example, keys "2", "1", "01", "3" with count 2 give the values of "1" then
        // "2".
        if (ok && number >= 1 && number <= count && QString::number(number) == key.trimmed() &&
            !values.contains(number))
            values.insert(number, ini.value(section, key));
    }
    // QMap::values returns the values in ascending key order.
    return values.values();
}

} // namespace

// Every old path goes through this case-insensitive lookup, because names in the old installation
// may differ in letter case from the ones written here.
QString clsImportPreviousProjects::oldFile(const QString& folder, const QString& name) const {
    return paths::findCaseInsensitive(folder, name);
}

ProjectCollectionPtr clsImportPreviousProjects::ImportV4Projects() {
    // The counters are reset so that ImportedCount and SkippedCount describe this call only.
    m_Imported = 0;
    m_Skipped = 0;
    auto result = std::make_shared<ProjectCollection>();
    // No folder is no list (rather than a "project.dat" in the current directory).
    const QString list =
        m_V4Folder.isEmpty() ? QString() : oldFile(m_V4Folder, QStringLiteral("project.dat"));
    // A missing list gives the information box and an empty collection, not null, so the caller
    // can tell "nothing to import" from "list unreadable".
    if (list.isEmpty() || !paths::fileExists(list)) {
        ui().MsgBox(
            QStringLiteral("The file:'") + paths::join(m_V4Folder, QStringLiteral("project.dat")) +
                QStringLiteral("' not found. Please make sure to select correct path where the projects been "
                               "imported from."),
            UiServices::vbInformation, QStringLiteral("Import Project"));
        return result;
    }
    try {
        // The list is read once up front so that a file that exists but cannot be read ends in the
        // outer catch: logged, with null returned.
        if (!fileio::readFile(list))
            throw vb::VbError(vb::ErrPathAccess);
        const IniFile accounts(list);
        const QString accountsSection = QStringLiteral("Accounts");
        // "Last" bounds the slot numbers read below; text that Val reads as 0 gives no slots and
        // an empty result.
        const int slotCount = vb::CLng(vb::Val(accounts.value(accountsSection, QStringLiteral("Last"))));
        const QString projectsFolder = oldFile(m_V4Folder, QStringLiteral("Projects"));
        // Slots come in number order, and the result keeps that order.
        for (const QString& slotName : numberedValues(accounts, accountsSection, slotCount)) {
            const QString name = vb::Trim(slotName);
            if (name.isEmpty() || result->Contains(name))
                continue; // empty slots and second slots of one name
            // An unusable name is logged and counted as skipped, never imported.
            const QString problem = nameProblem(name);
            if (!problem.isEmpty()) {
                modCommon::WriteLog(kImportTag + QStringLiteral("project '") + name +
                                    QStringLiteral("' skipped, ") + problem);
                ++m_Skipped;
                continue;
            }
            // The ID is set inside ReadProject, so the object has no ID until that succeeds.
            auto project = std::make_shared<clsProject>();
            project->setName(name);
            // Anything ReadProject throws skips only this project; the projects read before and
            // after it are kept.
            try {
                ReadProject(*project, oldFile(projectsFolder, name));
            } catch (const std::exception& e) {
                modCommon::WriteLog(kImportTag + vb::describe(e) + QStringLiteral(" (project '") + name +
                                    QStringLiteral("' skipped)"));
                ++m_Skipped;
                continue;
            }
            // The collection is keyed by name, which is what the Contains check above tests on
            // later slots.
            result->Add(project, name);
            ++m_Imported;
        }
    } catch (const std::exception& e) {
        modCommon::WriteLog(kImportTag + vb::describe(e));
        return nullptr;
    }
    return result;
}

// Fills `project` from "<name>.dat" in the old project folder. Any exception leaves the project
// half-filled, and the caller then drops it.
void clsImportPreviousProjects::ReadProject(clsProject& project, const QString& projectFolder) {
    const QString name = project.Name();
    const QString file = oldFile(projectFolder, name + QStringLiteral(".dat"));
    // A missing file reads as empty values; its empty "SchedlerEnable" then refuses the project.
    if (paths::fileExists(file) && !fileio::readFile(file))
        throw vb::VbError(vb::ErrPathAccess);
    const IniFile ini(file);
    auto value = [&ini](const char* section, const QString& key) {
        return ini.value(QString::fromLatin1(section), key);
    };
    auto schedule = [&](const char* key) { return value("Schedler", QString::fromLatin1(key)); };

    // Each import gets a new ID, so an imported project never reuses the old one.
    project.setID(modWinApi::CreateGUIDString());
    project.setLinksNum(vb::CInt(vb::Val(schedule("NumLink"))));
    // CBool throws on text it cannot read as a boolean, which skips the project.
    project.setSchedulerEnable(vb::CBool(schedule("SchedlerEnable")));
    project.setSentReport(modCommon::IsTrueText(schedule("SentReport")));
    // The old files carry no Google API settings, so the API is off and the token empty.
    project.setUsingGoogleAPI(0);
    project.setGoogleToken(QString());
    int32_t frequency = vb::CLng(vb::Val(schedule("Frequency")));
    // Only the steps 0 to 3 that NextScheduleDate knows are kept; anything else is logged and
    // becomes 0, weekly. For example, "7" becomes 0.
    if (frequency < 0 || frequency > 3) {
        modCommon::WriteLog(kImportTag + QStringLiteral("project '") + name +
                            QStringLiteral("': Frequency ") + QString::number(frequency) +
                            QStringLiteral(" is not a schedule step, weekly is used"));
        frequency = 0;
    }
    project.setFrequency(frequency);
    // A start date that does not parse becomes today, and a next lookup that does not parse
    // becomes the start date. Unlike scheduleDates in clsProject, a next date before the start is
    // kept as it stands.
    project.setStartDate(vb::ParseDate(schedule("StartDate")).value_or(vb::Today()));
    project.setStartTime(0);
    project.setNextLookup(vb::ParseDate(schedule("NextLookUp")).value_or(project.StartDate()));
    project.setReportTo(schedule("ReportTo"));
    project.setCC(schedule("CC"));
    project.setSubject(schedule("Subject"));
    // Both URL grouping and keyword grouping come from the single old key "KeywordURL".
    project.setReportGroupbyURL(modCommon::IsTrueText(schedule("KeywordURL")));
    project.setReportGroupbyKeyword(modCommon::IsTrueText(schedule("KeywordURL")));
    project.setReportGroupbyEngine(modCommon::IsTrueText(schedule("EngineSummary")));
    // The flag goes through its text form, because the setter takes text and converts it with
    // CBool.
    project.setRankingDetailReport(vb::BoolText(modCommon::IsTrueText(schedule("RankingDetail"))));
    project.setTopPosOnly(modCommon::IsTrueText(schedule("TopPosOnly")));

    auto urls = std::make_shared<URLCollection>();
    // "NumURL" bounds the numbered keys of the "URL" section, as "Last" does for the list.
    const int siteCount = vb::CLng(vb::Val(value("URL", QStringLiteral("NumURL"))));
    for (const QString& entry : numberedValues(ini, QStringLiteral("URL"), siteCount)) {
        if (entry.isEmpty())
            continue;
        // Each entry is "<url>|<flag>", split at the first bar. For example, "x|y|z" gives the URL
        // "x" and the flag text "y|z".
        const int bar = entry.indexOf(QLatin1Char('|'));
        // An entry without a bar throws, and the whole project is skipped, not just that entry.
        if (bar < 0)
            throw vb::VbError(vb::ErrInvalidCall);
        auto site = std::make_shared<clsURL>();
        site->setURL(entry.left(bar));
        // A competitor is stored as -1 and an own site as 0.
        site->setIsCompetitor(modCommon::IsTrueText(entry.mid(bar + 1)) ? -1 : 0);
        urls->Add(site, site->URL());
    }
    project.setURLs(urls);

    auto engines = std::make_shared<EngineCollection>();
    const int engineCount = vb::CLng(vb::Val(value("Engine", QStringLiteral("NumEngine"))));
    EngineCatalog* catalog = engineCatalog();
    // The engine table is needed only when engines are listed; a project without engines imports
    // even when no catalog is installed.
    if (engineCount > 0 && !catalog)
        throw vb::VbError(vb::ErrObjectNotSet);
    for (const QString& listed : numberedValues(ini, QStringLiteral("Engine"), engineCount)) {
        const QString engine = vb::Trim(listed);
        // Names the catalog does not know (index 0 or less) are dropped without a log line.
        if (!engine.isEmpty() && catalog->GetEngineIndex(engine) > 0)
            engines->Add(engine, engine);
    }
    project.setEngines(engines);

    // Keywords come from Keywords.dat in the same old project folder.
    project.setKeywords(LoadKeywords(projectFolder));
}

// Reads the old Keywords.dat, one keyword per line with fields split by ";". A missing or
// unreadable file gives an empty collection, never an exception.
KeywordCollectionPtr clsImportPreviousProjects::LoadKeywords(const QString& projectFolder) {
    auto keywords = std::make_shared<KeywordCollection>();
    const QString file = oldFile(projectFolder, QStringLiteral("Keywords.dat"));
    if (!paths::fileExists(file))
        return keywords;
    const auto text = fileio::readTextFile(file);
    if (!text) {
        modCommon::WriteLog(QStringLiteral("clsImportPreviousProjects_LoadKeywords_Error: ") +
                            vb::VbError(vb::ErrPathAccess).description());
        return keywords;
    }
    // Lines are split on LF, with a trailing CR removed, so CRLF and LF files read alike.
    for (QString line : text->split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const QStringList fields = line.split(QLatin1Char(';'));
        // A line whose first field is empty, such as ";1", carries no keyword and is skipped.
        if (fields[0].isEmpty())
            continue;
        if (const auto fault = modCommon::GetListFieldFault(fields[0]);
            fault != modCommon::ListFieldFault::None) {
            // The project's keyword list could not give it back as it stands.
            modCommon::WriteLog(QStringLiteral("clsImportPreviousProjects_LoadKeywords_Error: keyword '") +
                                fields[0] + QStringLiteral("' skipped, it ") +
                                modCommon::ListFieldFaultText(fault));
            continue;
        }
        // Optimize comes from Val of the second field: "rank;0" gives 0, while "rank;5" and a bare
        // "rank" give 1. Fields after the second are ignored.
        auto keyword = std::make_shared<clsKeyword>();
        keyword->setKeyword(fields[0]);
        // A line without ";" keeps its text as a keyword to look up.
        keyword->setOptimize(fields.size() < 2 || vb::Val(fields[1]) != 0 ? 1 : 0);
        try {
            keywords->Add(keyword, keyword->Keyword());
        } catch (const std::exception& e) {
            // One repeated keyword must not cost the keywords after it.
            modCommon::WriteLog(QStringLiteral("clsImportPreviousProjects_LoadKeywords_Error: ") +
                                vb::describe(e) + QStringLiteral(" ('") + keyword->Keyword() +
                                QStringLiteral("')"));
        }
    }
    // Keywords that could not be added have already been logged; the ones kept are in file order.
    return keywords;
}
