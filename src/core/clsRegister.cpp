/*
 * Loads installation settings from the local-machine registry key g_sRegSetting and from a dealer
 * INI file in the Windows folder, and keeps a monthly unit counter there. GetSettings runs four
 * loading steps in a fixed order, each guarded so an exception is logged and the next step still
 * runs, then ApplyDefaults fills dealer fields from the maker defaults. The counter is stored
 * together with its month and year: RollOverMonth zeroes it when that pair is not the current one,
 * and SetGoogleAPIQuota writes all three back together. The maker defaults are one static object
 * shared by every instance.
 */
#include "core/clsRegister.h"

#include "core/RegistryAPI.h"
#include "core/modCommon.h"
#include "core/modGlobals.h"
#include "platform/storage/IniFile.h"
#include "platform/storage/Paths.h"
#include "platform/vb/VbDate.h"
#include "platform/vb/VbError.h"
#include "platform/vb/VbNumber.h"

#include <cmath>
#include <limits>

namespace {

constexpr int kString = 1;

// Built on first use and shared by every clsRegister. setMakerDefaults overwrites it, so
// ApplyDefaults in any later GetSettings uses the new values, while fields already filled stay as
// they were.
clsRegister::MakerDefaults& makerDefaultsStore() {
    static clsRegister::MakerDefaults defaults;
    return defaults;
}

QString readMachineText(const QString& name, const QString& fallback) {
    return RegistryAPI::GetRegistryValue(RegistryRoot::LocalMachine, g_sRegSetting, name, kString,
                                         QVariant(fallback))
        .toString();
}

void writeMachineText(const QString& name, const QString& value) {
    RegistryAPI::SetRegistryValue(RegistryRoot::LocalMachine, g_sRegSetting, name, kString, QVariant(value));
}

QDate today() {
    return vb::toQDate(vb::Today());
}

void fillIfEmpty(QString& member, const QString& fallback) {
    if (member.isEmpty())
        member = fallback;
}

} // namespace

const clsRegister::MakerDefaults& clsRegister::makerDefaults() {
    return makerDefaultsStore();
}

void clsRegister::setMakerDefaults(const MakerDefaults& defaults) {
    makerDefaultsStore() = defaults;
}

void clsRegister::GetSettings() {
    // Each step stands alone: a failing one is logged, and the built-in profile still applies.
    auto step = [](const char* label, auto&& work) {
        try {
            work();
        } catch (const std::exception& e) {
            // The description is followed by a CRLF and the step label, such as "get unit
            // counter", so the failing step can be told apart.
            modCommon::WriteLog(QStringLiteral("clsRegester_GetSeting: ") + vb::describe(e) +
                                QStringLiteral("\r\n") + QLatin1String(label));
        }
    };
    // Cleared before loading so that a profile named by an earlier call cannot stop ApplyDefaults
    // from replacing the fields when the INI file is now gone or unnamed.
    m_ProfileNamed = false;
    step("check first start", [this] { MarkFirstStart(); });
    step("get installation identity", [this] { LoadIdentity(); });
    step("get unit counter", [this] { LoadUnitCounter(); });
    step("get dealer profile setting", [this] { LoadDealerProfile(); });
    // Runs outside the guarded steps and after all of them, because it depends on m_ProfileNamed
    // as LoadDealerProfile left it. It also runs when every step threw.
    ApplyDefaults();
}

void clsRegister::MarkFirstStart() {
    const QString recorded = readMachineText(QStringLiteral("FirstStart"), QString());
    m_FirstTime = recorded.isEmpty();
    if (m_FirstTime) {
        RegistryAPI::CreateRegistryKey(RegistryRoot::LocalMachine, g_sRegSetting);
        writeMachineText(QStringLiteral("FirstStart"), vb::ShortDate(vb::Today()));
    }
}

void clsRegister::LoadIdentity() {
    m_CustomerID = readMachineText(QStringLiteral("SN"), QString());
    m_UserName = readMachineText(QStringLiteral("UserName"), QString());
}

void clsRegister::LoadUnitCounter() {
    // The month falls back to "0", which matches no real month, so RollOverMonth treats a missing
    // stamp as stale.
    m_UnitMonth = readMachineText(QStringLiteral("LQM"), QStringLiteral("0"));
    m_UnitYear = readMachineText(QStringLiteral("LQY"), QString());
    m_UnitCounter = vb::CLng(vb::Val(readMachineText(QStringLiteral("GAQ"), QStringLiteral("0"))));
    // The rollover happens at load time, so UnitCount already reads 0 for a count from an earlier
    // month before any quota call.
    RollOverMonth();
}

void clsRegister::RollOverMonth() {
    const QDate now = today();
    // For example, stored month "3" with today in month 4 makes sameMonth false, so the count
    // drops to 0. Stored month "4" with year "" in month 4 keeps the count, whatever year it came
    // from.
    const bool sameMonth = vb::Val(m_UnitMonth) == now.month();
    // A count stored without its year (by an earlier version) is taken by its month alone.
    const bool sameYear = m_UnitYear.trimmed().isEmpty() || vb::Val(m_UnitYear) == now.year();
    if (!sameMonth || !sameYear)
        m_UnitCounter = 0;
    m_UnitMonth = QString::number(now.month());
    m_UnitYear = QString::number(now.year());
}

void clsRegister::LoadDealerProfile() {
    const QString windowsFolder = modCommon::GetWindowsFolder();
    if (windowsFolder.isEmpty())
        return;
    const QString path = paths::findCaseInsensitive(windowsFolder, QStringLiteral("trelvane.ini"));
    if (!paths::fileExists(path))
        return;
    const IniFile profile(path);
    const QString section = QStringLiteral("Dealer");
    m_DealerID = profile.value(section, QStringLiteral("Code"));
    m_Dealername = profile.value(section, QStringLiteral("Name"));
    m_DealerEmail = profile.value(section, QStringLiteral("Email"));
    m_DealerURL = profile.value(section, QStringLiteral("Home"));
    m_UpdateURL = profile.value(section, QStringLiteral("UpdateURL"));
    m_SupportURL = profile.value(section, QStringLiteral("SupportURL"));
    m_TutorialPage = profile.value(section, QStringLiteral("TutorialPage"));
    m_QuorvaneURL = profile.value(section, QStringLiteral("QuorvaneURL"));
    m_PDFLocation = profile.value(section, QStringLiteral("PDFLocation"));
    // A profile counts only when its Name is set. One that gives codes and links but no name is
    // replaced field by field with the maker's values.
    m_ProfileNamed = !m_Dealername.isEmpty();
}

void clsRegister::ApplyDefaults() {
    const MakerDefaults& maker = makerDefaults();
    // With a named profile, the dealer's ID, name, e-mail and statistics link stay as read even
    // when empty; only the link fields below are filled.
    if (!m_ProfileNamed) {
        m_DealerID = maker.dealerID;
        m_Dealername = maker.companyName;
        m_DealerEmail = maker.salesEmail;
        m_DealerURL = maker.homePage;
        m_UpdateURL = maker.upgradePage;
        m_SupportURL = maker.supportPage;
        m_TutorialPage = maker.tutorialPage;
        m_QuorvaneURL = maker.statisticsSite;
        m_PDFLocation = maker.userGuide;
    }
    // The home link falls back to the product page here, not to the home page used for an unnamed
    // profile.
    fillIfEmpty(m_DealerURL, maker.productPage);
    fillIfEmpty(m_UpdateURL, maker.upgradePage);
    fillIfEmpty(m_SupportURL, maker.supportPage);
    fillIfEmpty(m_TutorialPage, maker.tutorialPage);
    fillIfEmpty(m_PDFLocation, maker.userGuide);
}

bool clsRegister::isExceedQuota() {
    // Rolled over first, so the first check in a new month sees 0 and returns false. At exactly
    // 2000 units it already returns true.
    RollOverMonth();
    return m_UnitCounter >= kMonthlyUnitLimit;
}

void clsRegister::SetGoogleAPIQuota(int32_t n) {
    RollOverMonth();
    // Summed in 64 bits so the range test itself cannot overflow, and n may be negative. On
    // overflow nothing is stored or written, though RollOverMonth may already have reset the count
    // in memory.
    const int64_t sum = static_cast<int64_t>(m_UnitCounter) + n;
    if (sum > std::numeric_limits<int32_t>::max() || sum < std::numeric_limits<int32_t>::min())
        throw vb::VbError(vb::ErrOverflow);
    m_UnitCounter = static_cast<int32_t>(sum);
    RegistryAPI::CreateRegistryKey(RegistryRoot::LocalMachine, g_sRegSetting);
    // The count is written together with its month and year, so a later LoadUnitCounter compares
    // it against the month it was counted in.
    writeMachineText(QStringLiteral("GAQ"), QString::number(m_UnitCounter));
    writeMachineText(QStringLiteral("LQM"), m_UnitMonth);
    writeMachineText(QStringLiteral("LQY"), m_UnitYear);
}
