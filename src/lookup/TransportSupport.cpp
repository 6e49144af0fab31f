/*
 * Reads the transports' connection settings from the current user's preference key and turns them
 * into what a request needs: timer and pacing intervals capped at about a minute, the proxy
 * setting of an HttpControl, an error number and text for log lines, and the POST test. Read fills
 * the settings object in place, and the free functions take plain arguments and keep no state of
 * their own.
 */
#include "lookup/TransportSupport.h"

#include "core/RegistryAPI.h"
#include "core/clsPreference.h"
#include "core/modGlobals.h"
#include "platform/net/HttpControl.h"
#include "platform/storage/ProtectedValue.h"
#include "platform/ui/UiServices.h"
#include "platform/vb/VbError.h"
#include "platform/vb/VbNumber.h"
#include "platform/vb/VbText.h"

#include <limits>

namespace {

QString preferenceValue(const QString& name, const QString& defaultText) {
    return RegistryAPI::GetRegistryString(RegistryRoot::CurrentUser, g_sRegPreference, name, defaultText);
}

} // namespace

void TransportConnectionSettings::Read(bool withTimeDelay, TimeOutWidth timeOutWidth) {
    AccessType = vb::CInt(vb::CDbl(preferenceValue(QStringLiteral("AccessType"), QStringLiteral("1"))));
    Proxy = preferenceValue(QStringLiteral("Proxy"), QString());
    Port = preferenceValue(QStringLiteral("Port"), QStringLiteral("8080"));
    const double timeOut = vb::CDbl(preferenceValue(QStringLiteral("TimeOut"), QStringLiteral("30")));
    // The same stored seconds become an Integer or a Long as the caller asks, so "45" reads as 45
    // either way.
    TimeOut = timeOutWidth == TimeOutWidth::Integer ? vb::CInt(timeOut) : vb::CLng(timeOut);
    if (withTimeDelay)
        TimeDelay = vb::CLng(vb::Val(
            preferenceValue(QStringLiteral("TimeDelay"), QLatin1String(clsPreference::kDefaultTimeDelay))));
    UserName = preferenceValue(QStringLiteral("Auth_Username"), QString());
    // The password is kept protected in the registry and is unprotected only here, after the plain
    // values are read.
    Password = protectedvalue::unprotect(preferenceValue(QStringLiteral("Auth_Password"), QString()));
}

namespace transport {

int TimeOutMilliseconds(long seconds) {
    const long long ms = static_cast<long long>(seconds) * 1000;
    if (ms > std::numeric_limits<int32_t>::max() || ms < std::numeric_limits<int32_t>::min())
        throw vb::VbError(vb::ErrOverflow);
    // Only values above 62 s drop to one minute: 62 gives 62000 ms, 63 gives 60000 ms, and 0 or a
    // negative count passes through unchanged.
    return ms > 62000 ? 60000 : static_cast<int>(ms);
}

int DelayMilliseconds(long seconds) {
    const long long ms = static_cast<long long>(seconds) * 1000;
    if (ms > std::numeric_limits<int32_t>::max() || ms < std::numeric_limits<int32_t>::min())
        throw vb::VbError(vb::ErrOverflow);
    // Capped at exactly one minute: 90 s gives 60000 ms, 45 s gives 45000 ms.
    return ms > 60000 ? 60000 : static_cast<int>(ms);
}

void ApplyProxy(HttpControl& control, int accessType, const QString& proxy, const QString& port,
                const QString& userName, const QString& password) {
    if (accessType == 2 && !proxy.isEmpty()) {
        // Both parts are trimmed before joining, so " proxy.local " and "8080" become
        // "proxy.local:8080".
        control.SetProxy(vb::Trim(proxy) + QLatin1Char(':') + vb::Trim(port));
        if (!password.isEmpty() && !userName.isEmpty()) {
            control.SetProxyPassword(password);
            control.SetProxyUserName(userName);
        }
    } else {
        control.SetProxy(QString());
    }
}

int ErrorNumber(const std::exception& e) {
    if (auto vbError = dynamic_cast<const vb::VbError*>(&e))
        return vbError->number();
    // Errors other than vb::VbError carry no number and log as 0, e.g. "0 - description".
    return 0;
}

QString NumberAndDescription(const std::exception& e) {
    return QString::number(ErrorNumber(e)) + QStringLiteral(" - ") + vb::describe(e);
}

void ResetMousePointer() {
    ui().SetBusy(false);
}

bool IsPost(const QString& method) {
    return vb::EqualsNoCase(method, QStringLiteral("POST"));
}

} // namespace transport
