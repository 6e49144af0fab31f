/*
 * Builds and serves the engine table. loadEngineData clears it, then appends records that
 * EngineDataFile::Read parses from the engine data file and the working folder's custom engines
 * file. A hash maps each case-folded name to the first record with that name. Run-wide flags
 * (g_bEngineFileMissingTold, g_bEngineUpdateOffered, g_customOnlyStartLogged) keep the
 * missing-file message, the update window and the custom-only log entry to at most once per run.
 * Name lookups go through firstWithName and index lookups through the 1-based Record. EngineHolder
 * owns the shared table and installs whatever it holds as the engine catalog through
 * setEngineCatalog.
 */
#include "lookup/clsEngine.h"

#include "core/modCommon.h"
#include "core/modGlobals.h"
#include "lookup/EngineLoadWindows.h"
#include "platform/storage/FileIO.h"
#include "platform/storage/Paths.h"
#include "platform/ui/UiServices.h"
#include "platform/vb/VbError.h"
#include "platform/vb/VbText.h"

#include <exception>

EngineHolder g_oEngine;

namespace {

// Set through setEngineLoadWindows. While it is null, the splash and update windows are skipped.
EngineLoadWindows* g_loadWindows = nullptr;

const QString kMissingFileMessage = QStringLiteral(
    "Engine data file is not found. If this is the first time you run the program, you need to "
    "download the engine data file from our web site. ");
const QString kCorruptFileMessage = QStringLiteral("Engine data file is corrupted or missing, you need to "
                                                   "download the new engine data file from our web site "
                                                   "by clicking the 'File/Update Engine Data' menu item from "
                                                   "the main menu bar and follow the instructions on "
                                                   "the screen.");

// The start without the engine data file, on the user's own engines alone, is logged once a run.
bool g_customOnlyStartLogged = false;

void closeSplash() {
    if (g_loadWindows)
        g_loadWindows->CloseSplash();
}

} // namespace

EngineLoadWindows* engineLoadWindows() {
    return g_loadWindows;
}
void setEngineLoadWindows(EngineLoadWindows* windows) {
    g_loadWindows = windows;
}

// Uninstalls only when this table is the installed catalog, so destroying another table leaves the
// installed one in place.
clsEngine::~clsEngine() {
    if (engineCatalog() == this)
        setEngineCatalog(nullptr);
}

// Cleared together because the hash stores positions into m_records.
void clsEngine::clearTable() {
    m_records.clear();
    m_firstByName.clear();
}

void clsEngine::appendFile(const QString& path) {
    // An unreadable file is read as empty bytes.
    const QByteArray bytes = fileio::readFile(path).value_or(QByteArray());
    EngineDataFile::ReadResult read = EngineDataFile::Read(bytes, m_records);
    for (const QString& problem : read.problems)
        modCommon::WriteLog(QStringLiteral("clsEngine_LoadEngineFile error:  ") + problem);
    for (EngineRecord& record : read.engines) {
        // The same folding is applied in firstWithName, so any case of a name finds its entry.
        const QString key = record.Name.toCaseFolded();
        const auto first = m_firstByName.constFind(key);
        if (first != m_firstByName.constEnd()) {
            // Name lookups, weights and project lists go by name alone: the first engine serves it.
            modCommon::WriteLog(
                QStringLiteral("clsEngine_LoadEngineFile: engine \"%1\" of market \"%2\" has the "
                               "name of engine %3 of market \"%4\"; that engine is used by name")
                    .arg(record.Name, record.Market, QString::number(*first + 1),
                         m_records[static_cast<size_t>(*first)].Market));
        } else {
            // The size before push_back is the position the record is about to take.
            m_firstByName.insert(key, static_cast<int>(m_records.size()));
        }
        m_records.push_back(std::move(record));
    }
}

void clsEngine::showFailure() {
    closeSplash();
    ui().MsgBox(kCorruptFileMessage, UiServices::vbInformation, QStringLiteral("Error"));
}

void clsEngine::NoteEngineDataUpdateOffered() {
    g_bEngineUpdateOffered = true;
}

void clsEngine::ResetMissingFileNotice() {
    g_bEngineUpdateOffered = false;
    g_bEngineFileMissingTold = false;
    g_customOnlyStartLogged = false;
}

bool clsEngine::appendCustomFile(const QString& workingFolder) {
    // An empty working folder means there is no custom file to look for yet.
    if (workingFolder.isEmpty())
        return false;
    const QString customFile =
        paths::findCaseInsensitive(workingFolder, QLatin1String(EngineDataFile::kCustomEnginesFileName));
    if (!paths::fileExists(customFile))
        return false;
    appendFile(customFile);
    return true;
}

bool clsEngine::loadEngineData(const QString& engineDataFile, const QString& workingFolder) {
    try {
        clearTable();
        // appendCustomFile runs here only when the data file is missing. If that leaves records,
        // the table has only custom engines, so DefaultEngineNum is 0.
        if (!paths::fileExists(engineDataFile) && appendCustomFile(workingFolder) && !m_records.empty()) {
            // The user's own engines are enough to work with: nothing asks for the engine data file.
            m_DefaultEngineNum = 0;
            if (!g_customOnlyStartLogged) {
                g_customOnlyStartLogged = true;
                modCommon::WriteLog(QStringLiteral("clsEngine_loadEngineData: ") + engineDataFile +
                                    QStringLiteral(" is missing; only the custom engines are loaded"));
            }
            if (engineCatalog() == this)
                modGlobals::RefreshEngineWeights();
            return true;
        }
        bool tellMissing = false;
        if (!paths::fileExists(engineDataFile)) {
            tellMissing = !g_bEngineFileMissingTold;
            g_bEngineFileMissingTold = true;
            if (tellMissing) {
                closeSplash();
                ui().MsgBox(kMissingFileMessage, UiServices::vbInformation, QStringLiteral("Error"));
                if (g_loadWindows && !g_bEngineUpdateOffered) {
                    g_bEngineUpdateOffered = true;
                    g_loadWindows->ShowEngineDataUpdate();
                }
            }
        }
        // Rechecked after the message and update window, so a file that is present now is read.
        const bool stillMissing = !paths::fileExists(engineDataFile);
        if (!stillMissing)
            appendFile(engineDataFile);
        // Counts only data-file engines, taken before the custom ones are appended: 40 data
        // engines and 3 custom engines give DefaultEngineNum 40 and a count of 43.
        m_DefaultEngineNum = GetEngineCount();
        // A present file that yields no engine shows the failure message, and custom engines are
        // not loaded.
        if (m_records.empty() && !stillMissing) {
            showFailure();
            return false;
        }
        appendCustomFile(workingFolder);
        if (m_records.empty()) {
            // No engine data file and no custom engine: said once, the rest of the run stays quiet.
            if (tellMissing)
                showFailure();
            else
                modCommon::WriteLog(QStringLiteral("clsEngine_loadEngineData: no engine is known (") +
                                    engineDataFile + QStringLiteral(" is missing)"));
            return false;
        }
        // Engines new to the table (custom or newly downloaded) get their weight in the settings.
        if (engineCatalog() == this)
            modGlobals::RefreshEngineWeights();
        return true;
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("clsEngine_loadEngineData error:  ") + vb::describe(e));
        showFailure();
        return false;
    }
}

bool clsEngine::loadEngineData() {
    return loadEngineData(g_sEngineDataFile, g_sWorkingFolder);
}

int clsEngine::firstWithName(const QString& engineName) const {
    // Trimmed and case-folded, so "  Foo " finds "foo"; an unknown name gives -1.
    return m_firstByName.value(vb::Trim(engineName).toCaseFolded(), -1);
}

int clsEngine::GetEngineIndex(const QString& engineName) {
    // An unknown name gives 0.
    return firstWithName(engineName) + 1;
}

const EngineRecord& clsEngine::Record(int index) const {
    if (index < 1 || index > GetEngineCount())
        throw vb::VbError(vb::ErrSubscript);
    // Index 1 is m_records[0].
    return m_records[static_cast<size_t>(index - 1)];
}

QString clsEngine::GetPostString(int index, const QString& keyword) const {
    QString body = Record(index).PostString;
    body.replace(QStringLiteral("<KEYWORD>"), keyword, Qt::CaseInsensitive);
    // "q=<KEYWORD>&n=1" with "red car" gives "q=red%20car&n=1". Blanks in the record's own text
    // are encoded too.
    body.replace(QLatin1Char(' '), QStringLiteral("%20"));
    return body;
}

QString clsEngine::GetURL(const QString& engineName, const QString& keyword) {
    try {
        // An empty table throws; the catch logs it and returns "".
        if (m_records.empty())
            throw vb::VbError(vb::ErrSubscript);
        const int position = firstWithName(engineName);
        if (position < 0)
            return QString();
        const EngineRecord& record = m_records[static_cast<size_t>(position)];
        QString url = record.EngineURL + record.QueryKeyword1;
        const QString placeholder = QStringLiteral("<keyword>");
        // With "/s?" and "q=<keyword>&n=10" and keyword "tea", the result is "/s?q=tea&n=10".
        // QueryKeyword2 is then left out.
        if (url.contains(placeholder, Qt::CaseInsensitive))
            url.replace(placeholder, keyword, Qt::CaseInsensitive);
        else
            url += keyword + record.QueryKeyword2;
        return url;
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("clsEngine_GetURL error:  ") + vb::describe(e));
        return QString();
    }
}

std::optional<QString> clsEngine::EngineURL(const QString& engineName) {
    try {
        // An empty table is logged and gives no value, the same as an unknown name.
        if (m_records.empty())
            throw vb::VbError(vb::ErrSubscript);
        const int position = firstWithName(engineName);
        if (position < 0)
            return std::nullopt;
        const EngineRecord& record = m_records[static_cast<size_t>(position)];
        return record.EngineURL + record.QueryKeyword1 + record.QueryKeyword2;
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("clsEngine_GetURL error:  ") + vb::describe(e));
        return std::nullopt;
    }
}

vb::Collection<NameValuePtr> clsEngine::GetEnginesDefaultWeight() {
    vb::Collection<NameValuePtr> weights;
    for (const EngineRecord& record : m_records)
        if (!weights.Contains(record.Name))
            weights.Add(std::make_shared<clsNameValue>(record.Name, QString::number(record.Weight)),
                        record.Name);
    return weights;
}

vb::Collection<QString> clsEngine::GetEngineNameMarketCol() {
    vb::Collection<QString> names;
    for (const EngineRecord& record : m_records) {
        const QString name = vb::Trim(record.Name);
        // Trimmed names serve as keys, so names that differ only in blanks count as one.
        if (!names.Contains(name))
            names.Add(vb::Trim(record.Market) + QLatin1Char('|') + name, name);
    }
    return names;
}

bool clsEngine::IsEngineExist(const QString& market, const QString& engineName) {
    try {
        // Scans every record, not just the first per name, so a repeated name in another market is
        // found.
        for (const EngineRecord& record : m_records)
            if (vb::EqualsNoCase(record.Name, engineName) && vb::EqualsNoCase(record.Market, market))
                return true;
        return false;
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("IsEngineExist_Error: ") + vb::describe(e) +
                            QStringLiteral("\r\n"));
        return false;
    }
}

bool clsEngine::IsEngineExist(const QString& engineName) {
    return firstWithName(engineName) >= 0;
}

EngineHolder::~EngineHolder() {
    // Uninstalls the catalog and destroys the held table.
    reset();
}

EngineHolder& EngineHolder::operator=(std::unique_ptr<clsEngine> engine) {
    // Takes ownership of the table.
    reset(engine.release());
    return *this;
}

EngineHolder& EngineHolder::operator=(std::nullptr_t) {
    reset();
    return *this;
}

void EngineHolder::reset(clsEngine* engine) {
    // The new table is installed before the old one is destroyed. The catalog never points at a
    // destroyed table, and the old table's destructor finds another catalog installed and leaves
    // it alone.
    std::unique_ptr<clsEngine> previous = std::move(m_engine);
    m_engine.reset(engine);
    setEngineCatalog(engine);
    previous.reset();
}
