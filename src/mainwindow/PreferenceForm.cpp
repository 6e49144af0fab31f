/*
 * Moves the preferences between the settings object and a plain Fields value, checks a Fields
 * value as a whole, and judges single weight-grid edits. Load reads every setting into Fields:
 * stored numbers and flags become text and booleans, and the weight collections become name/value
 * rows. VerifyForm walks its checks in a fixed order and returns only the first failure, with the
 * title, tab, field and grid row to show. Commit writes the fields back, filling in defaults for
 * an empty SMTP port and time delay, and it changes only the weights whose names the collection
 * already holds.
 */
#include "mainwindow/PreferenceForm.h"

#include "core/clsPreference.h"
#include "lookup/EngineDataUpdate.h"
#include "platform/storage/Paths.h"
#include "platform/ui/UiServices.h"
#include "platform/vb/VbNumber.h"

#include <QFileInfo>
#include <cmath>

namespace PreferenceForm {

namespace {

// Message-box titles. Most problems use the first one; the working-folder and weight-range
// problems use the second.
const QString kPreference = QStringLiteral("Preference");
const QString kConfiguration = QStringLiteral("Configuration");

// Builds a Problem from Latin-1 literals. The row stays -1 except for weight-grid problems, where
// it is the 0-based index into the checked rows vector.
Problem problem(const char* message, int icon, const QString& title, Tab tab, const char* focus,
                int row = -1) {
    return Problem{QString::fromLatin1(message), icon, title, tab, QString::fromLatin1(focus), row};
}

// Tests only the range, on whatever vb::Val reads from the text. Whether the text is a number at
// all is not tested here, which is why the position-grid edit check adds its own IsNumeric test.
bool inWeightRange(const QString& text) {
    const double value = vb::Val(text);
    return value >= 0 && value <= 1000;
}

// Connections are held in 16 bits; 0 leaves the count to the lookup (five).
bool isConnectionCount(const QString& text) {
    // Non-numeric text fails before CDbl is called on it.
    if (!vb::IsNumeric(text))
        return false;
    const double value = vb::CDbl(text);
    // Accepts whole numbers in the 16-bit range only. "5" passes, "5.5" fails the floor test,
    // "40000" fails the upper bound and "-1" fails the lower one.
    return value >= 0 && value <= 32767 && std::floor(value) == value;
}

// Keeps the collection's order and skips null items, so a row index counts the non-null items
// only; this is the row a weight Problem reports.
std::vector<WeightRow> rowsOf(const NameValueCollection& weights) {
    std::vector<WeightRow> rows;
    for (const NameValuePtr& item : weights)
        if (item)
            rows.push_back({item->Name(), item->Value()});
    return rows;
}

// Writes each typed value back under its name, normalized through Val and NumberText (for example
// "007" is stored as NumberText's text for 7). A row whose name the collection lacks is skipped,
// so nothing is ever added.
void commitWeights(const std::vector<WeightRow>& rows, NameValueCollection& weights) {
    for (const WeightRow& row : rows) {
        if (!weights.Contains(row.name))
            continue;
        if (const NameValuePtr& item = weights.Item(row.name))
            item->setValue(vb::NumberText(vb::Val(row.value)));
    }
}

} // namespace

Fields Load(const clsPreference& preference) {
    Fields f;
    // Any stored access type other than 2 shows as 1 (Direct), including the Default option's 0.
    f.accessType = preference.AccessType() == 2 ? 2 : 1;
    // Proxy and port are read only for the proxy option, so otherwise they stay empty in the
    // dialog.
    if (f.accessType == 2) {
        f.proxy = preference.Proxy();
        f.port = preference.Port();
    }
    f.httpUserName = preference.HTTPUserName();
    f.httpPassword = preference.HTTPPassword();
    f.smtpServer = preference.SMTPServer();
    f.smtpPort = preference.SMTPPort();
    f.smtpAuthenticate = preference.SMTPAuthenticate() != 0;
    f.smtpUserName = preference.SMTPUserName();
    f.smtpPassword = preference.SMTPPassword();
    f.reporterName = preference.ReporterName();
    f.companyName = preference.CompanyName();
    f.reporterEmail = preference.Email();
    f.reporterWeb = preference.WebSite();
    f.logoURL = preference.LogoURL();
    // Only the exact texts "Top", "Bottom" and "Top&Bottom" tick boxes; any other stored text
    // leaves both boxes unticked.
    const QString& logo = preference.LogoPosition();
    f.logoTop = logo == QLatin1String("Top") || logo == QLatin1String("Top&Bottom");
    f.logoBottom = logo == QLatin1String("Bottom") || logo == QLatin1String("Top&Bottom");
    f.schedulerEnable = preference.SchedulerEnable();
    f.updateEngineData = preference.UpdateEngineData() != 0;
    f.hideIcon = preference.HideIcon() != 0;
    f.timeOut = preference.TimeOut();
    f.timeDelay = preference.TimeDelay();
    // The connection count travels as text so that the dialog can edit it; isConnectionCount
    // checks it again before saving.
    f.connectionsRanking = QString::number(preference.ConnectionsRanking());
    // ConfirmConnection is stored as text, and any nonzero reading counts as ticked, so "1" and
    // "2" both load as true.
    f.confirmConnection = vb::Val(preference.ConfirmConnection()) != 0;
    f.folder = preference.WorkingFolder();
    f.engineDataServer = preference.EngineDataServer();
    f.keywordToolHost = preference.KeywordToolHost();
    f.vendorServerURL = preference.VendorServerURL();
    f.engineWeights = rowsOf(preference.EngineWeight());
    f.positionWeights = rowsOf(preference.PosWeight());
    return f;
}

QString StoredProxy(const QString& typed) {
    for (const QLatin1String scheme : {QLatin1String("http://"), QLatin1String("https://")})
        if (typed.startsWith(scheme, Qt::CaseInsensitive))
            return typed.mid(scheme.size());
    return typed;
}

// The order of the checks decides which message the user sees first. The checks read the Fields
// and nothing else, except that the folder check looks at the file system.
std::optional<Problem> VerifyForm(const Fields& f) {
    constexpr int critical = UiServices::vbCritical;
    constexpr int information = UiServices::vbInformation;
    const bool proxy = f.accessType == 2;
    if (proxy && StoredProxy(f.proxy.trimmed()).trimmed().isEmpty())
        return problem("Invalid Proxy Server address.", critical, kPreference, TabServer, "txtProxy");
    // The port must be numeric only when the proxy option is chosen; with the other options it is
    // never looked at.
    if (proxy && !vb::IsNumeric(f.port))
        return problem("Invalid Proxy Port Number.", critical, kPreference, TabServer, "txtPort");
    // An empty SMTP port is allowed, because Commit stores "25" in its place.
    if (!f.smtpPort.isEmpty() && !vb::IsNumeric(f.smtpPort))
        return problem("InVaid SMTP Port number.", critical, kPreference, TabMailServer, "txtSMTPPort");
    // User name and password are required only while authentication is ticked. These two use the
    // information icon, not the critical one.
    if (f.smtpAuthenticate && f.smtpUserName.isEmpty())
        return problem("Please enter a user name for SMTP server.", information, kPreference, TabMailServer,
                       "txtSMTPUserName");
    if (f.smtpAuthenticate && f.smtpPassword.isEmpty())
        return problem("Please enter a password for SMTP server.", information, kPreference, TabMailServer,
                       "txtSMTPPassword");
    // Unlike the delay below, the time-out has no exemption for empty text. Commit stores "0" for
    // an empty delay.
    if (!vb::IsNumeric(f.timeOut))
        return problem("Invaid Time out Valid.", critical, kPreference, TabOption, "txtTimeOut");
    if (!f.timeDelay.isEmpty() && !vb::IsNumeric(f.timeDelay))
        return problem("Invalid Time Delay Valid.", critical, kPreference, TabOption, "txtTimeDelay");
    if (!isConnectionCount(f.connectionsRanking))
        return problem(
            "Invalid number of connections. Please enter a whole number from 0 to 32767 (0 makes five "
            "connections).",
            critical, kPreference, TabOption, "txtConnectionsRanking");
    // The folder must name an existing directory at the moment of checking. A path to a file, or
    // to nothing, fails.
    if (f.folder.isEmpty() || !QFileInfo(f.folder).isDir())
        return problem("Invalid path name. Please specify a correct path and try again.", information,
                       kConfiguration, TabOption, "txtFolder");
    // A blank engine data server is allowed. Any other text must give DownloadAddress a non-empty
    // address.
    if (!f.engineDataServer.trimmed().isEmpty() &&
        EngineDataUpdate::DownloadAddress(f.engineDataServer).isEmpty())
        return problem(
            "Invalid engine data server address. Please enter a host name, or an address that starts "
            "with http:// or https://.",
            critical, kPreference, TabOption, "txtEngineDataServer");
    // The engine grid is checked before the position grid, and in each grid the first row out of
    // range is reported.
    for (size_t row = 0; row < f.engineWeights.size(); ++row)
        if (!inWeightRange(f.engineWeights[row].value))
            return problem(kValueRangeMessage, information, kConfiguration, TabScore, "grdEngineWeight",
                           static_cast<int>(row));
    for (size_t row = 0; row < f.positionWeights.size(); ++row)
        if (!inWeightRange(f.positionWeights[row].value))
            return problem(kValueRangeMessage, information, kConfiguration, TabScore, "grdPosWeight",
                           static_cast<int>(row));
    return std::nullopt;
}

// VerifyForm must have passed first. For instance, the connection count is converted with CInt
// here without a range check of its own.
void Commit(const Fields& f, clsPreference& p) {
    if (f.accessType == 2) {
        p.setAccessType(2);
        // The proxy is stored without its scheme, and the port exactly as typed.
        p.setProxy(StoredProxy(f.proxy));
        p.setPort(f.port);
    } else {
        // With any other option, the stored proxy and port are left as they were.
        p.setAccessType(1);
    }
    p.setHTTPUserName(f.httpUserName);
    p.setHTTPPassword(f.httpPassword);
    p.setSMTPServer(f.smtpServer);
    // An empty SMTP port is saved as the default "25".
    p.setSMTPPort(f.smtpPort.isEmpty() ? QStringLiteral("25") : f.smtpPort);
    p.setSMTPAuthenticate(f.smtpAuthenticate ? 1 : 0);
    p.setSMTPUserName(f.smtpUserName);
    p.setSMTPPassword(f.smtpPassword);
    p.setReporterName(f.reporterName);
    p.setCompanyName(f.companyName);
    p.setEmail(f.reporterEmail);
    p.setWebSite(f.reporterWeb);
    p.setLogoURL(f.logoURL);
    // When neither box is ticked, "Bottom" is stored, so the next Load shows the bottom box
    // ticked.
    p.setLogoPosition(f.logoTop && f.logoBottom ? QStringLiteral("Top&Bottom")
                      : f.logoTop               ? QStringLiteral("Top")
                                                : QStringLiteral("Bottom"));
    p.setSchedulerEnable(f.schedulerEnable);
    p.setUpdateEngineData(f.updateEngineData ? 1 : 0);
    p.setHideIcon(f.hideIcon ? 1 : 0);
    p.setTimeOut(f.timeOut);
    // An empty delay is stored as "0", which is why VerifyForm lets it pass.
    p.setTimeDelay(f.timeDelay.isEmpty() ? QStringLiteral("0") : f.timeDelay);
    // The text is read with Val and then narrowed with CInt; "12" becomes 12. VerifyForm has
    // already limited it to 0..32767.
    p.setConnectionsRanking(vb::CInt(vb::Val(f.connectionsRanking)));
    p.setWorkingFolder(f.folder);
    p.setConfirmConnection(f.confirmConnection ? QStringLiteral("1") : QStringLiteral("0"));
    // The three host fields are stored trimmed, so surrounding spaces typed into them are dropped.
    p.setEngineDataServer(f.engineDataServer.trimmed());
    p.setKeywordToolHost(f.keywordToolHost.trimmed());
    p.setVendorServerURL(f.vendorServerURL.trimmed());
    // Only the values change. Names that are missing from the collection are ignored by
    // commitWeights.
    commitWeights(f.engineWeights, p.EngineWeight());
    commitWeights(f.positionWeights, p.PosWeight());
}

// Only the ASCII digits are accepted, with no sign, point or separator, so a typed engine weight
// is always a non-negative whole number.
bool IsEngineWeightCharacter(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The only check is the range; key filtering already kept out anything that is not a digit.
std::vector<QString> EngineWeightEditMessages(const QString& text) {
    if (!inWeightRange(text))
        return {QString::fromLatin1(kValueRangeMessage)};
    return {};
}

// Both messages can be returned, in order. "2000" gets only the value message; non-numeric text
// gets the number message, plus the value message only if Val reads it as out of range.
std::vector<QString> PositionWeightEditMessages(const QString& text) {
    std::vector<QString> messages;
    if (!vb::IsNumeric(text))
        messages.push_back(QString::fromLatin1(kNumberRangeMessage));
    if (!inWeightRange(text))
        messages.push_back(QString::fromLatin1(kValueRangeMessage));
    return messages;
}

} // namespace PreferenceForm
