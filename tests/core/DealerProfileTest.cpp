/*
 * Checks how clsRegister::GetSettings builds a dealer profile, an installation identity and a unit
 * counter from a profile file in the tree's Windows folder and from LocalMachine settings. It also
 * checks how SetGoogleAPIQuota and isExceedQuota update that counter and judge it. Each test first
 * stores its inputs through the fixture's helpers, then creates a fresh clsRegister and calls
 * GetSettings before reading it, so each object sees the stored state of that moment. The counter
 * cases assume that the fixture's clock falls in month 3 of the year they store as current.
 */
#include "SettingsFixture.h"

#include "core/clsRegister.h"
#include "platform/vb/VbError.h"

#include <limits>

class DealerProfileTest : public SettingsTest {
protected:
    // Replaces the whole profile file. The path is joined to windowsFolder() without a separator,
    // so that folder is expected to end in one.
    void writeProfile(const QByteArray& text) {
        tree.writeFile(tree.windowsFolder() + QStringLiteral("trelvane.ini"), text);
    }
    // Stores the unit count under GAQ and its month under LQM. A null year leaves any earlier LQY
    // in place, so a caller that wants no year must delete it first.
    static void putCounter(const QString& units, const QString& month, const QString& year = QString()) {
        put(RegistryRoot::LocalMachine, g_sRegSetting, QStringLiteral("GAQ"), units);
        put(RegistryRoot::LocalMachine, g_sRegSetting, QStringLiteral("LQM"), month);
        if (!year.isNull())
            put(RegistryRoot::LocalMachine, g_sRegSetting, QStringLiteral("LQY"), year);
    }
    // Reads a value back from the same settings key, to see what SetGoogleAPIQuota wrote.
    static QString storedSetting(const QString& name) {
        return stored(RegistryRoot::LocalMachine, g_sRegSetting, name);
    }
};

// With no profile file, every dealer field takes the maker default, and nothing is logged.
TEST_F(DealerProfileTest, NoProfileGivesTheMakerDefaults) {
    clsRegister dealer;
    dealer.GetSettings();
    const auto& maker = clsRegister::makerDefaults();
    EXPECT_EQ(dealer.DealerID(), QStringLiteral("QXJ"));
    EXPECT_EQ(dealer.Dealername(), maker.companyName);
    EXPECT_TRUE(dealer.Dealername().contains(QStringLiteral("Orlenwood")));
    EXPECT_EQ(dealer.DealerEmail(), maker.salesEmail);
    EXPECT_EQ(dealer.DealerURL(), maker.homePage);
    EXPECT_EQ(dealer.UpdateURL(), maker.upgradePage);
    EXPECT_EQ(dealer.SupportURL(), maker.supportPage);
    EXPECT_EQ(dealer.TutorialPage(), maker.tutorialPage);
    EXPECT_EQ(dealer.QuorvaneURL(), maker.statisticsSite);
    EXPECT_EQ(dealer.PDFLocation(), maker.userGuide);
    EXPECT_TRUE(tree.errorLog().isEmpty());
}

// The section is read whether it is written as dealer or Dealer. In a named profile an empty Home
// becomes the maker's product page, not the home page. The empty Email stays empty, and so does
// the absent statistics site. The absent support page and user guide still take the maker's
// values.
TEST_F(DealerProfileTest, NamedProfileKeepsItsValuesAndFillsEmptyPages) {
    writeProfile(
        "[dealer]\r\nCode=AC1\r\nName=Acme\r\nHome=\r\nEmail=\r\nTutorialPage=http://acme.example/t\r\n");
    clsRegister dealer;
    dealer.GetSettings();
    const auto& maker = clsRegister::makerDefaults();
    EXPECT_EQ(dealer.DealerID(), QStringLiteral("AC1"));
    EXPECT_EQ(dealer.Dealername(), QStringLiteral("Acme"));
    EXPECT_EQ(dealer.DealerURL(), maker.productPage);
    EXPECT_NE(dealer.DealerURL(), maker.homePage);
    EXPECT_EQ(dealer.DealerEmail(), QString());
    EXPECT_EQ(dealer.QuorvaneURL(), QString());
    EXPECT_EQ(dealer.TutorialPage(), QStringLiteral("http://acme.example/t"));
    EXPECT_EQ(dealer.SupportURL(), maker.supportPage);
    EXPECT_EQ(dealer.PDFLocation(), maker.userGuide);
}

// A profile without a Name is dropped as a whole: its Code and Home are ignored and the maker
// defaults apply.
TEST_F(DealerProfileTest, ProfileWithoutANameIsIgnored) {
    writeProfile("[Dealer]\r\nCode=AC1\r\nHome=http://acme.example\r\n");
    clsRegister dealer;
    dealer.GetSettings();
    EXPECT_EQ(dealer.DealerID(), QStringLiteral("QXJ"));
    EXPECT_EQ(dealer.DealerURL(), clsRegister::makerDefaults().homePage);
}

// The first GetSettings in a fresh tree reports a first start and records it, so a later object in
// the same tree does not.
TEST_F(DealerProfileTest, FirstStartIsRecordedOnce) {
    clsRegister first;
    first.GetSettings();
    EXPECT_TRUE(first.FirstTime());
    clsRegister second;
    second.GetSettings();
    EXPECT_FALSE(second.FirstTime());
}

// Customer ID and user name come from the SN and UserName settings and are empty when those are
// absent.
TEST_F(DealerProfileTest, InstallationIdentity) {
    clsRegister anonymous;
    anonymous.GetSettings();
    EXPECT_EQ(anonymous.CustomerID(), QString());
    EXPECT_EQ(anonymous.UserName(), QString());

    put(RegistryRoot::LocalMachine, g_sRegSetting, QStringLiteral("SN"), QStringLiteral("C-1234"));
    put(RegistryRoot::LocalMachine, g_sRegSetting, QStringLiteral("UserName"), QStringLiteral("Ann Lee"));
    clsRegister named;
    named.GetSettings();
    EXPECT_EQ(named.CustomerID(), QStringLiteral("C-1234"));
    EXPECT_EQ(named.UserName(), QStringLiteral("Ann Lee"));
}

// A stored count applies only when its month matches the clock's and its year matches or is
// absent; otherwise the count reads as 0. No case reaches the limit, so isExceedQuota stays false
// in each.
TEST_F(DealerProfileTest, StoredCountCountsOnlyForTheSameMonthAndYear) {
    struct Case {
        const char* month;
        const char* year; // nullptr: stored without a year
        int32_t expected;
    };
    const Case cases[] = {
        {"3", "2026", 1999}, {"3", nullptr, 1999}, {"3", "2025", 0}, {"2", "2026", 0}, {"0", nullptr, 0},
    };
    for (const Case& c : cases) {
        // Clears the year left by an earlier case, since putCounter keeps it when given no year.
        RegistryStore::deleteValue(RegistryRoot::LocalMachine, g_sRegSetting, QStringLiteral("LQY"));
        putCounter(QStringLiteral("1999"), QLatin1String(c.month),
                   c.year ? QLatin1String(c.year) : QString());
        clsRegister dealer;
        dealer.GetSettings();
        EXPECT_EQ(dealer.UnitCount(), c.expected) << c.month << "/" << (c.year ? c.year : "-");
        EXPECT_FALSE(dealer.isExceedQuota());
    }
}

// A stored 1999 is under the limit; adding 1 makes 2000, which isExceedQuota reports as exceeded.
// SetGoogleAPIQuota writes the count, month and year back together.
TEST_F(DealerProfileTest, UnitsReachTheLimitAndAreStored) {
    putCounter(QStringLiteral("1999"), QStringLiteral("3"), QStringLiteral("2026"));
    clsRegister dealer;
    dealer.GetSettings();
    EXPECT_FALSE(dealer.isExceedQuota());
    dealer.SetGoogleAPIQuota(1);
    EXPECT_TRUE(dealer.isExceedQuota());
    EXPECT_EQ(storedSetting(QStringLiteral("GAQ")), QStringLiteral("2000"));
    EXPECT_EQ(storedSetting(QStringLiteral("LQM")), QStringLiteral("3"));
    EXPECT_EQ(storedSetting(QStringLiteral("LQY")), QStringLiteral("2026"));

    // The next month starts again, also within one run.
    vb::setClock([] { return QDateTime(QDate(2026, 4, 1), QTime(0, 0, 1), Qt::UTC); });
    EXPECT_FALSE(dealer.isExceedQuota());
    // After the clock moves on, the added 5 is stored on its own, not on top of 2000, together
    // with the new month 4.
    dealer.SetGoogleAPIQuota(5);
    EXPECT_EQ(storedSetting(QStringLiteral("GAQ")), QStringLiteral("5"));
    EXPECT_EQ(storedSetting(QStringLiteral("LQM")), QStringLiteral("4"));
}

// Adding the largest int32_t to a stored 10 leaves the 32-bit range. SetGoogleAPIQuota then raises
// the VB overflow error and keeps both the count in memory and the stored GAQ at 10.
TEST_F(DealerProfileTest, CountBeyondThirtyTwoBitsIsAnOverflow) {
    putCounter(QStringLiteral("10"), QStringLiteral("3"), QStringLiteral("2026"));
    clsRegister dealer;
    dealer.GetSettings();
    try {
        dealer.SetGoogleAPIQuota(std::numeric_limits<int32_t>::max());
        FAIL() << "overflow accepted";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.number(), vb::ErrOverflow);
    }
    EXPECT_EQ(dealer.UnitCount(), 10);
    EXPECT_EQ(storedSetting(QStringLiteral("GAQ")), QStringLiteral("10"));
}

// A stored count too large for 32 bits makes reading the counter fail. GetSettings logs the
// overflow with its context and still loads the profile, and the absent Home again becomes the
// product page.
TEST_F(DealerProfileTest, UnreadableCountIsLoggedAndTheProfileStillLoads) {
    putCounter(QStringLiteral("99999999999"), QStringLiteral("3"), QStringLiteral("2026"));
    writeProfile("[Dealer]\r\nName=Acme\r\n");
    clsRegister dealer;
    dealer.GetSettings();
    EXPECT_EQ(dealer.Dealername(), QStringLiteral("Acme"));
    EXPECT_EQ(dealer.DealerURL(), clsRegister::makerDefaults().productPage);
    EXPECT_TRUE(tree.errorLog().contains("clsRegester_GetSeting: Overflow\r\nget unit counter\r\n"));
}
