/*
 * Keeps the user's settings in the current user's registry area as text values, and converts them
 * to and from the member types of clsPreference. The constructor fills the engine weight table
 * from the engine catalog and builds the position weight table, and it must do so first: the
 * loaders only look up stored weights for names already in those tables. GetSettings reads every
 * value and falls back to a default per value. SaveSettings writes everything inside one
 * RegistryStore batch and commits only when every write succeeded. Secrets go through
 * protectedvalue: protected on save, unprotected on load.
 */
#include "core/clsPreference.h"

#include "core/EngineCatalog.h"
#include "core/RegistryAPI.h"
#include "core/modCommon.h"
#include "core/modGlobals.h"
#include "platform/storage/Paths.h"
#include "platform/storage/ProtectedValue.h"
#include "platform/storage/RegistryStore.h"
#include "platform/ui/UiServices.h"
#include "platform/vb/VbDate.h"
#include "platform/vb/VbError.h"
#include "platform/vb/VbNumber.h"

#include <functional>

namespace {

// The value type passed to every registry read and write here; every setting travels as text and
// the callers convert it.
constexpr int kString = 1;
const QString kCrLf = QStringLiteral("\r\n");

// The fallback is handed to RegistryAPI as the default value, and the result is taken as text
// whatever its stored type.
QString readText(const QString& keyPath, const QString& name, const QString& fallback) {
    return RegistryAPI::GetRegistryValue(RegistryRoot::CurrentUser, keyPath, name, kString,
                                         QVariant(fallback))
        .toString();
}

// Returns whether the value was stored; GetSettings ignores this result, while SaveSettings goes
// through writeOrThrow instead.
bool writeText(const QString& keyPath, const QString& name, const QString& value) {
    return RegistryAPI::SetRegistryValue(RegistryRoot::CurrentUser, keyPath, name, kString, QVariant(value));
}

// A value that was not stored fails the save it belongs to.
void writeOrThrow(const QString& keyPath, const QString& name, const QString& value) {
    if (!writeText(keyPath, name, value))
        throw vb::VbError(vb::ErrPathAccess);
}

// Creates the key; a key that is still missing afterwards means nothing could be stored.
void createKey(const QString& keyPath) {
    if (!RegistryAPI::CreateRegistryKey(RegistryRoot::CurrentUser, keyPath) &&
        !RegistryStore::keyExists(RegistryRoot::CurrentUser, keyPath))
        throw vb::VbError(vb::ErrPathAccess);
}

// A 16-bit setting: the text's numeric value, to the nearest whole number.
int toInteger(const QString& text) {
    // Converting through a double lets fractional text round, so "3.6" becomes 4. An exception
    // from either conversion reaches the caller; in GetSettings that is read's catch, which
    // assigns the fallback.
    return vb::CInt(vb::CDbl(text));
}

// "True" and "False" match in any letter case after trimming blanks; any other text counts as a
// number, so "-1" gives true and "0" gives false.
bool toBoolean(const QString& input) {
    const QString text = input.trimmed();
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    return vb::CDbl(text) != 0.0;
}

// Writes the words rather than digits, so toBoolean takes them back through its first two tests.
QString booleanText(bool value) {
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// A weight: the leading number of the text, "." as the decimal point.
QString weightText(const QString& text) {
    // Applied both on load and on save, so the tables and the registry hold only the numeric part:
    // "12abc" is read as 12.
    return vb::NumberText(vb::Val(text));
}

QString describeError(const std::exception& e) {
    return vb::describe(e);
}

// Secrets at rest. A secret that cannot be protected is never stored in the clear.
QString protectSecret(const QString& plain) {
    bool ok = false;
    const QString stored = protectedvalue::protect(plain, &ok);
    if (!ok)
        throw vb::VbError(vb::ErrPermissionDenied);
    return stored;
}

// True only when the candidate parses and the current text either does not parse or holds an
// earlier date. An empty or unparsable candidate gives false, so the date held in memory is kept.
bool isLaterDate(const QString& candidate, const QString& current) {
    const auto candidateDate = vb::ParseDate(candidate);
    if (!candidateDate)
        return false;
    const auto currentDate = vb::ParseDate(current);
    return !currentDate || *candidateDate > *currentDate;
}

} // namespace

// Engine weights may fail when no catalog data exists yet, so they are guarded. Position weights
// are built from constants and are set after them.
clsPreference::clsPreference() {
    try {
        InitEngineWeights();
    } catch (const std::exception& e) {
        // No engine table yet: the weights come with the next refresh.
        modCommon::WriteLog(QStringLiteral("clsPreference_Class_Initialize: ") + describeError(e));
    }
    m_PosWeight = InitPositionWeights();
}

// Three bands, then zero. Position 1 gets 100 and 3 gets 90, falling by 5. Position 4 gets 82 and
// 15 gets 60, falling by 2. Position 16 gets 50 and 40 gets 26, falling by 1. Positions 41 to 50
// get 0. The position text is both the item name and its key.
NameValueCollection clsPreference::InitPositionWeights() {
    NameValueCollection weights;
    for (int position = 1; position <= 50; ++position) {
        int weight = 0;
        if (position <= 3)
            weight = 100 - 5 * (position - 1);
        else if (position <= 15)
            weight = 82 - 2 * (position - 4);
        else if (position <= 40)
            weight = 66 - position;
        const QString name = QString::number(position);
        weights.Add(std::make_shared<clsNameValue>(name, QString::number(weight)), name);
    }
    return weights;
}

// Null items, unnamed items and repeated names are skipped, so the first entry for a name wins.
// Each item is a fresh copy, so later weight edits never reach the catalog's defaults. Without a
// catalog the table becomes empty.
void clsPreference::InitEngineWeights() {
    NameValueCollection weights;
    if (EngineCatalog* catalog = engineCatalog()) {
        const NameValueCollection defaults = catalog->GetEnginesDefaultWeight();
        for (const NameValuePtr& engine : defaults) {
            if (!engine || engine->Name().isEmpty() || weights.Contains(engine->Name()))
                continue;
            weights.Add(std::make_shared<clsNameValue>(engine->Name(), engine->Value()), engine->Name());
        }
    }
    m_EngineWeight = weights;
}

// InitEngineWeights replaces the table with new items, and LoadEngineWeights only changes those
// new items. Restoring the saved table therefore brings back the old weights unchanged. The error
// is logged, not passed on.
void clsPreference::RefreshEngineWeights() {
    try {
        NameValueCollection previous = m_EngineWeight;
        try {
            InitEngineWeights();
            LoadEngineWeights();
        } catch (...) {
            m_EngineWeight = previous;
            throw;
        }
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("clsPreference_RefreshEngineWeights: ") + describeError(e));
    }
}

// fail shows a message box only for the first error of this call and logs every error, so one bad
// registry area produces a single box.
void clsPreference::GetSettings() {
    bool reported = false;
    auto fail = [&](const std::exception& e) {
        const QString description = describeError(e);
        if (!reported) {
            reported = true;
            ui().MsgBox(description, UiServices::vbOKOnly, QStringLiteral("GetSetting Preference"));
        }
        modCommon::WriteLog(QStringLiteral("clsPreference_Getsetting") + description);
    };
    // One unreadable value gets its default; the values after it are still read.
    auto read = [&](const char* name, const QString& fallback,
                    const std::function<void(const QString&)>& assign) {
        try {
            assign(readText(g_sRegPreference, QLatin1String(name), fallback));
        } catch (const std::exception& e) {
            fail(e);
            // The fallback assignment is guarded too, because converting the fallback may throw as
            // well. In that case the member keeps whatever value it held before.
            try {
                assign(fallback);
            } catch (const std::exception&) {
            }
        }
    };
    auto readString = [&](const char* name, const QString& fallback, QString& member) {
        read(name, fallback, [&](const QString& text) { member = text; });
    };
    auto readInteger = [&](const char* name, const QString& fallback, int& member) {
        read(name, fallback, [&](const QString& text) { member = toInteger(text); });
    };
    // Undoes protectSecret from SaveSettings; an empty fallback is passed through the same
    // unprotect step.
    auto readSecret = [&](const char* name, QString& member) {
        read(name, QString(), [&](const QString& text) { member = protectedvalue::unprotect(text); });
    };

    try {
        const QString version = QStringLiteral("%1.%2.%3")
                                    .arg(modGlobals::VersionMajor())
                                    .arg(modGlobals::VersionMinor())
                                    .arg(modGlobals::VersionRevision());
        // The version is written only when it differs, and its write result is ignored. If the key
        // cannot exist, createKey throws; fail reports it, and the reads below still run with
        // their defaults.
        if (readText(g_sRegPreference, QStringLiteral("Version"), QString()) != version) {
            createKey(g_sRegPreference);
            writeText(g_sRegPreference, QStringLiteral("Version"), version);
        }
        // Created again because the version branch above may have been skipped; Location is
        // refreshed on every load.
        createKey(g_sRegPreference);
        writeText(g_sRegPreference, QStringLiteral("Location"), paths::programFolder());
    } catch (const std::exception& e) {
        fail(e);
    }

    readInteger("AccessType", QStringLiteral("1"), m_AccessType);
    readString("Proxy", QString(), m_Proxy);
    readString("Port", QStringLiteral("8080"), m_Port);
    readString("TimeOut", QStringLiteral("30"), m_TimeOut);
    // The same constant the header exposes, so an unstored delay and the displayed default agree.
    readString("TimeDelay", QLatin1String(kDefaultTimeDelay), m_TimeDelay);
    readInteger("ConnectionsRanking", QStringLiteral("3"), m_ConnectionsRanking);
    readString("SMTPServer", QString(), m_SMTPServer);
    readString("SMTPPort", QStringLiteral("25"), m_SMTPPort);
    readString("ConfirmConnection", QStringLiteral("1"), m_ConfirmConnection);
    readString("MaxListing", QStringLiteral("100"), m_MaxListing);
    readInteger("Authentication", QStringLiteral("0"), m_SMTPAuthenticate);
    readString("Auth_Username", QString(), m_HTTPUserName);
    readSecret("Auth_Password", m_HTTPPassword);
    // An empty stored folder is replaced at once, so m_WorkingFolder is never left empty by a
    // successful read.
    read("WorkingFolder", QString(), [&](const QString& text) {
        m_WorkingFolder = text.isEmpty() ? paths::defaultWorkingFolder() : text;
    });
    readString("SMTPUsername", QString(), m_SMTPUserName);
    readSecret("SMTPPassword", m_SMTPPassword);
    readString("ReporterName", QString(), m_ReporterName);
    readString("CompanyName", QString(), m_CompanyName);
    readString("Email", QString(), m_Email);
    readString("WebSite", QString(), m_WebSite);
    readString("LogoURL", QString(), m_LogoURL);
    readString("LogoPosition", QStringLiteral("Top"), m_LogoPosition);
    // The key text must match the one written in SaveSettings, or the switch would always load its
    // default of true.
    read("SchedlerEnable", QStringLiteral("True"),
         [&](const QString& text) { m_SchedulerEnable = toBoolean(text); });
    readInteger("UpdateEngineData", QStringLiteral("0"), m_UpdateEngineData);
    readInteger("HideIcon", QStringLiteral("1"), m_HideIcon);
    // A missing date is set to today and written back immediately, so the first load already
    // records a date.
    read("LastUpdate", QString(), [&](const QString& text) {
        m_LastUpdate = text;
        if (m_LastUpdate.isEmpty()) {
            m_LastUpdate = vb::ShortDate(vb::Today());
            writeText(g_sRegPreference, QStringLiteral("LastUpdate"), m_LastUpdate);
        }
    });
    readString("VendorServerURL", QString(), m_VendorServerURL);
    readString("EngineDataServer", QString(), m_EngineDataServer);
    readString("KeywordToolHost", QString(), m_KeywordToolHost);
    readString("KeywordToolEmail", QString(), m_KeywordToolEmail);
    readSecret("KeywordToolPassword", m_KeywordToolPassword);
    readString("KeywordToolDeveloperToken", QString(), m_KeywordToolDeveloperToken);
    readSecret("KeywordToolApplicationToken", m_KeywordToolApplicationToken);

    // Separate guards, so a failure in the engine table does not keep the position weights from
    // loading.
    try {
        LoadEngineWeights();
    } catch (const std::exception& e) {
        fail(e);
    }
    try {
        LoadPositionWeights();
    } catch (const std::exception& e) {
        fail(e);
    }
}

// Each item's current value is the fallback, so an engine with no stored weight keeps its default.
// The item name is the registry value name.
void clsPreference::LoadEngineWeights() {
    for (NameValuePtr& item : m_EngineWeight) {
        if (!item)
            continue;
        item->setValue(weightText(readText(g_sRegEngineWeight, item->Name(), item->Value())));
    }
}

void clsPreference::LoadPositionWeights() {
    for (NameValuePtr& item : m_PosWeight) {
        if (!item)
            continue;
        item->setValue(weightText(readText(g_sRegPositionWeight, item->Name(), item->Value())));
    }
}

bool clsPreference::SaveSettings() {
    // Progress markers; on failure they are logged after the error to show how far the save got.
    QString trace = QStringLiteral("Begin") + kCrLf;
    try {
        // One rewrite of the settings file for the whole save, and no half-saved settings.
        RegistryStore::Batch batch(RegistryRoot::CurrentUser);
        auto write = [](const char* name, const QString& value) {
            writeOrThrow(g_sRegPreference, QLatin1String(name), value);
        };
        createKey(g_sRegPreference);
        write("Location", paths::programFolder());
        write("WorkingFolder", m_WorkingFolder);
        trace += QStringLiteral("after CreateRegistryKey") + kCrLf;

        write("AccessType", QString::number(m_AccessType));
        write("Proxy", m_Proxy);
        write("Port", m_Port);
        write("TimeOut", m_TimeOut);
        write("TimeDelay", m_TimeDelay);
        write("ConnectionsRanking", QString::number(m_ConnectionsRanking));
        trace += QStringLiteral("Log1") + kCrLf;
        write("ConfirmConnection", m_ConfirmConnection);
        write("SMTPServer", m_SMTPServer);
        write("SMTPPort", m_SMTPPort);
        write("Auth_Username", m_HTTPUserName);
        write("Auth_Password", protectSecret(m_HTTPPassword));
        write("SMTPUsername", m_SMTPUserName);
        write("SMTPPassword", protectSecret(m_SMTPPassword));
        write("Authentication", QString::number(m_SMTPAuthenticate));
        trace += QStringLiteral("Log2") + kCrLf;
        write("MaxListing", m_MaxListing);
        write("ReporterName", m_ReporterName);
        write("CompanyName", m_CompanyName);
        write("Email", m_Email);
        trace += QStringLiteral("Log3") + kCrLf;
        write("WebSite", m_WebSite);
        write("LogoURL", m_LogoURL);
        write("LogoPosition", m_LogoPosition);
        write("SchedlerEnable", booleanText(m_SchedulerEnable));
        write("UpdateEngineData", QString::number(m_UpdateEngineData));
        write("HideIcon", QString::number(m_HideIcon));
        // The engine data update writes "LastUpdate" itself; an older date held here must not undo it.
        const QString storedLastUpdate = readText(g_sRegPreference, QStringLiteral("LastUpdate"), QString());
        if (isLaterDate(storedLastUpdate, m_LastUpdate))
            m_LastUpdate = storedLastUpdate;
        write("LastUpdate", m_LastUpdate);
        write("VendorServerURL", m_VendorServerURL);
        write("EngineDataServer", m_EngineDataServer);
        write("KeywordToolHost", m_KeywordToolHost);
        write("KeywordToolEmail", m_KeywordToolEmail);
        write("KeywordToolPassword", protectSecret(m_KeywordToolPassword));
        write("KeywordToolDeveloperToken", m_KeywordToolDeveloperToken);
        write("KeywordToolApplicationToken", protectSecret(m_KeywordToolApplicationToken));

        // Both weight saves run before the test, so the position weights are attempted even when
        // the engine weights fail.
        const bool engineWeightsStored = SaveEngineWeight();
        const bool positionWeightsStored = SavePositionWeight();
        // Through short-circuiting, commit is called only after both weight tables were written,
        // and a false from any of the three turns into the same error.
        if (!engineWeightsStored || !positionWeightsStored || !batch.commit())
            throw vb::VbError(vb::ErrPathAccess);
        return true;
    } catch (const std::exception& e) {
        const QString description = describeError(e);
        modCommon::WriteLog(QStringLiteral("clsPreference_SaveSettings: ") + description + kCrLf + trace +
                            kCrLf + QStringLiteral("SaveSettings End"));
        ui().MsgBox(description, UiServices::vbOKOnly, QStringLiteral("SaveSetting Preference"));
        return false;
    }
}

namespace {
// Errors are caught here and turned into false, and SaveSettings then raises a single error for
// the whole save. Null items are skipped, and each weight is normalized by weightText before
// writing.
bool saveWeights(const QString& keyPath, const NameValueCollection& weights) {
    try {
        createKey(keyPath);
        for (const NameValuePtr& item : weights) {
            if (item)
                writeOrThrow(keyPath, item->Name(), weightText(item->Value()));
        }
        return true;
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("clsPreference_SaveEngineWeight: ") + describeError(e));
        return false;
    }
}
} // namespace

bool clsPreference::SaveEngineWeight() {
    return saveWeights(g_sRegEngineWeight, m_EngineWeight);
}

bool clsPreference::SavePositionWeight() {
    return saveWeights(g_sRegPositionWeight, m_PosWeight);
}

// The result is cached in m_WorkingFolder, so later calls skip the registry until the member is
// emptied again.
QString clsPreference::GetWorkingPath() {
    if (m_WorkingFolder.isEmpty()) {
        m_WorkingFolder = readText(g_sRegPreference, QStringLiteral("WorkingFolder"), QString());
        if (m_WorkingFolder.isEmpty())
            m_WorkingFolder = paths::defaultWorkingFolder();
    }
    return m_WorkingFolder;
}
