/*
 * Tests modCommon::SetReporter. It builds a reporter from the global preference object and uses a
 * fixed default name and the register's dealer details when a setting is empty. Logo settings are
 * copied unchanged into each new reporter. A missing preference object gives null plus a log line.
 */
#include "ReportFixture.h"

namespace {

class ReporterTest : public ReportFixture {};

} // namespace

TEST_F(ReporterTest, EachFieldFallsBackWhenItsSettingIsEmpty) {
    const struct {
        const char* what;
        const char* name;
        const char* company;
        const char* email;
        const char* site;
        const char* dealerURL;
        const char* expectName;
        const char* expectCompany;
        const char* expectEmail;
        const char* expectURL;
    } cases[] = {
        {"all from the settings", "Pat", "Pat Ltd", "pat@x.com", "www.pat.com", "www.orlenwood.com", "Pat",
         "Pat Ltd", "pat@x.com", "http://www.pat.com"},
        {"all fall back", "", "", "", "", "www.orlenwood.com", "Veltrosa", "Orlenwood Software",
         "sales@orlenwood.com", "http://www.orlenwood.com"},
        {"no site anywhere", "", "", "", "", "", "Veltrosa", "Orlenwood Software", "sales@orlenwood.com",
         "http://"},
        {"site trimmed, scheme added", "", "", "", "www.pat.com ", "", "Veltrosa", "Orlenwood Software",
         "sales@orlenwood.com", "http://www.pat.com"},
        {"upper-case scheme kept", "", "", "", "HTTPS://Pat.com", "", "Veltrosa", "Orlenwood Software",
         "sales@orlenwood.com", "HTTPS://Pat.com"},
        {"blanks count as given", " ", " ", " ", "", "", " ", " ", " ", "http://"},
    };
    // Each case overwrites every setting it reads, so no case depends on the one before.
    for (const auto& c : cases) {
        g_oPreference->setReporterName(QString::fromUtf8(c.name));
        g_oPreference->setCompanyName(QString::fromUtf8(c.company));
        g_oPreference->setEmail(QString::fromUtf8(c.email));
        g_oPreference->setWebSite(QString::fromUtf8(c.site));
        g_oRegister->setDealerURL(QString::fromUtf8(c.dealerURL));
        const ReporterPtr reporter = modCommon::SetReporter();
        ASSERT_TRUE(reporter) << c.what;
        EXPECT_EQ(reporter->Name().toStdString(), c.expectName) << c.what;
        EXPECT_EQ(reporter->Company().toStdString(), c.expectCompany) << c.what;
        EXPECT_EQ(reporter->Email().toStdString(), c.expectEmail) << c.what;
        EXPECT_EQ(reporter->URL().toStdString(), c.expectURL) << c.what;
    }
}

TEST_F(ReporterTest, LogoSettingsPassUnchangedAndAChangeReachesTheNextReport) {
    g_oPreference->setLogoURL(QStringLiteral("http://x.com/logo.gif"));
    g_oPreference->setLogoPosition(QStringLiteral("Top&Bottom"));
    const ReporterPtr first = modCommon::SetReporter();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->LogoURL(), QStringLiteral("http://x.com/logo.gif"));
    EXPECT_EQ(first->LogoPosition(), QStringLiteral("Top&Bottom"));

    g_oPreference->setLogoURL(QString());
    const ReporterPtr second = modCommon::SetReporter();
    EXPECT_EQ(second->LogoURL(), QString());
    // The first reporter still holds the old logo URL, so a reporter keeps what it was built with.
    EXPECT_EQ(first->LogoURL(), QStringLiteral("http://x.com/logo.gif"))
        << "an identity is never changed afterwards";
}

TEST_F(ReporterTest, MissingSettingsGiveNoReporterAndALogLine) {
    // Resetting the preference pointer makes SetReporter return null and log its name with the
    // error text.
    g_oPreference.reset();
    EXPECT_EQ(modCommon::SetReporter(), nullptr);
    EXPECT_TRUE(
        log().contains(QLatin1String("SetReporter_ErrorObject variable or With block variable not set")));
}
