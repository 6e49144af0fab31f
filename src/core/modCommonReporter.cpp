/*
 * Builds the reporter used in problem reports from the shared settings and dealer objects. Each
 * text setting falls back to the dealer's value, or to the program title for the name, when the
 * setting is empty. Both shared objects must exist first. Otherwise, as on any exception, the
 * failure is logged and a null pointer returned.
 */
#include "core/clsPreference.h"
#include "core/clsRegister.h"
#include "core/modCommon.h"
#include "core/modGlobals.h"
#include "platform/vb/VbError.h"

namespace modCommon {

ReporterPtr SetReporter() {
    try {
        if (!g_oPreference || !g_oRegister)
            throw vb::VbError(91);
        auto reporter = std::make_shared<clsReporter>();
        // A setting counts as given when it is not "" (blanks count as given).
        const auto either = [](const QString& setting, const QString& fallback) {
            // Only an exactly empty setting falls back; the fallback itself may also be empty, in
            // which case the field is set to "".
            return setting.isEmpty() ? fallback : setting;
        };
        reporter->setCompany(either(g_oPreference->CompanyName(), g_oRegister->Dealername()));
        reporter->setName(either(g_oPreference->ReporterName(), modGlobals::AppTitle()));
        reporter->setEmail(either(g_oPreference->Email(), g_oRegister->DealerEmail()));
        // The web site and tutorial page go through AddHTTPToURL, while the logo URL and position
        // are copied from the settings unchanged.
        reporter->setURL(AddHTTPToURL(either(g_oPreference->WebSite(), g_oRegister->DealerURL())));
        reporter->setLogoPosition(g_oPreference->LogoPosition());
        reporter->setLogoURL(g_oPreference->LogoURL());
        reporter->setTutorialPage(AddHTTPToURL(g_oRegister->TutorialPage()));
        return reporter;
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("SetReporter_Error") + vb::describe(e));
        return nullptr;
    }
}

} // namespace modCommon
