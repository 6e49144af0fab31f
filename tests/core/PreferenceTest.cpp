/*
 * Exercises clsPreference against a per-test registry store kept in files of a temporary tree.
 * GetSettings fills every field from the Preference, EngineWeight and PositionWeight keys and
 * falls back to a default wherever a value is missing or unreadable. SaveSettings writes
 * everything back, and a save that fails leaves the store as it was. Engine weights follow the
 * engine table installed by the fixture, and position weights start from a built-in list of fifty.
 * Load and save errors each show one message box through the recording UI and write a trace to the
 * error log. The later tests cover where logs and projects go, how key paths are built, and how
 * fast the store reads many values.
 */
#include "SettingsFixture.h"

#include "core/clsPreference.h"
#include "core/modCommon.h"
#include "platform/storage/Paths.h"
#include "platform/storage/ProtectedValue.h"
#include "support/FileSizeLimit.h"
#include "support/ReadOnlyFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

namespace {

// Looks a weight up by name and dereferences the result without a check, so the key must be
// present. Tests pass names such as google in another case, so lookups ignore case.
QString weightOf(const NameValueCollection& weights, const QString& key) {
    return weights.Item(key)->Value();
}

} // namespace

TEST_F(SettingsTest, EmptyStoreGivesEveryDefaultAndRecordsVersionLocationAndLastUpdate) {
    clsPreference preference;
    // The store is empty here, so every field below shows its built-in default.
    preference.GetSettings();

    EXPECT_EQ(preference.AccessType(), 1);
    EXPECT_EQ(preference.Proxy(), QString());
    EXPECT_EQ(preference.Port(), QStringLiteral("8080"));
    EXPECT_EQ(preference.TimeOut(), QStringLiteral("30"));
    EXPECT_EQ(preference.TimeDelay(), QStringLiteral("5"));
    EXPECT_EQ(preference.ConnectionsRanking(), 3);
    EXPECT_EQ(preference.ConfirmConnection(), QStringLiteral("1"));
    EXPECT_EQ(preference.SMTPPort(), QStringLiteral("25"));
    EXPECT_EQ(preference.SMTPAuthenticate(), 0);
    EXPECT_EQ(preference.MaxListing(), QStringLiteral("100"));
    EXPECT_EQ(preference.LogoPosition(), QStringLiteral("Top"));
    EXPECT_TRUE(preference.SchedulerEnable());
    EXPECT_EQ(preference.UpdateEngineData(), 0);
    EXPECT_EQ(preference.HideIcon(), 1);
    // With no stored folder, the working folder is the user data folder. The fixture's
    // windowsFolder gives that folder with one trailing slash, and chopped(1) drops the slash.
    EXPECT_EQ(preference.WorkingFolder(), tree.windowsFolder().chopped(1));
    // LastUpdate defaults to the day of the fixture's fixed clock, written month/day/year without
    // leading zeros.
    EXPECT_EQ(preference.LastUpdate(), QStringLiteral("3/15/2026"));
    EXPECT_EQ(preference.VendorServerURL(), QString());
    EXPECT_EQ(preference.KeywordToolHost(), QString());

    // The default engine weights are copied from the fixture's two-entry engine table.
    ASSERT_EQ(preference.EngineWeight().Count(), 2);
    EXPECT_EQ(weightOf(preference.EngineWeight(), QStringLiteral("google")), QStringLiteral("10"));
    EXPECT_EQ(weightOf(preference.EngineWeight(), QStringLiteral("Yahoo! / Web")), QStringLiteral("8"));
    // Fifty position weights are built whatever the engine table holds.
    EXPECT_EQ(preference.PosWeight().Count(), 50);

    const QString version = storedPreference(QStringLiteral("Version"));
    // Major and minor are pinned. The revision may be any number from 0 to 99, because of the
    // optional first digit.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^5\\.0\\.[1-9]?[0-9]$")).match(version).hasMatch())
        << version.toStdString();
    EXPECT_EQ(storedPreference(QStringLiteral("Location")), tree.programFolder());
    EXPECT_EQ(storedPreference(QStringLiteral("LastUpdate")), QStringLiteral("3/15/2026"));
    // Nothing else is written before the first save.
    EXPECT_EQ(storedPreference(QStringLiteral("AccessType")), QStringLiteral("<missing>"));
    EXPECT_TRUE(fakeUi.calls.empty());
}

TEST_F(SettingsTest, BuiltInPositionWeights) {
    const NameValueCollection weights = clsPreference::InitPositionWeights();
    ASSERT_EQ(weights.Count(), 50);
    // Built-in weights fall unevenly: 100, 95 and 90 for the first three, 82 at 4, 60 at 15, 50 at
    // 16, 26 at 40, and 0 from 41 to 50.
    const std::pair<int, int> cases[] = {{1, 100}, {2, 95},  {3, 90}, {4, 82}, {15, 60},
                                         {16, 50}, {40, 26}, {41, 0}, {50, 0}};
    for (const auto& [position, weight] : cases) {
        // Item accepts a 1-based position as well as a name. Both lookups must return the same
        // shared pointer, so each entry is named by its position's decimal text.
        const NameValuePtr item = weights.Item(position);
        EXPECT_EQ(item->Name(), QString::number(position));
        EXPECT_EQ(item->Value().toInt(), weight) << "position " << position;
        EXPECT_EQ(weights.Item(QString::number(position)), item);
    }
}

TEST_F(SettingsTest, StoredWeightsTakeTheirLeadingNumber) {
    // Only the leading number is kept. "2.5abc" gives 2.5, and the empty value for position 2
    // gives 0.
    put(RegistryRoot::CurrentUser, g_sRegPositionWeight, QStringLiteral("1"), QStringLiteral("2.5abc"));
    put(RegistryRoot::CurrentUser, g_sRegPositionWeight, QStringLiteral("2"), QString());
    // The stored name differs in case from the table's entry yet still sets that weight, and the
    // table's own spelling is kept. The leading space before 12.75 is skipped.
    put(RegistryRoot::CurrentUser, g_sRegEngineWeight, QStringLiteral("yahoo! / web"),
        QStringLiteral(" 12.75"));
    // This engine is not in the table, so it never enters the collection. The save below must
    // still leave its stored value untouched.
    put(RegistryRoot::CurrentUser, g_sRegEngineWeight, QStringLiteral("Gone Engine"), QStringLiteral("99"));

    clsPreference preference;
    preference.GetSettings();

    EXPECT_EQ(weightOf(preference.PosWeight(), QStringLiteral("1")), QStringLiteral("2.5"));
    EXPECT_EQ(weightOf(preference.PosWeight(), QStringLiteral("2")), QStringLiteral("0"));
    // Position 3 has nothing stored, so it keeps its built-in 90.
    EXPECT_EQ(weightOf(preference.PosWeight(), QStringLiteral("3")), QStringLiteral("90"));
    EXPECT_EQ(weightOf(preference.EngineWeight(), QStringLiteral("Yahoo! / Web")), QStringLiteral("12.75"));
    EXPECT_EQ(weightOf(preference.EngineWeight(), QStringLiteral("Google")), QStringLiteral("10"));
    EXPECT_FALSE(preference.EngineWeight().Contains(QStringLiteral("Gone Engine")));
    // An engine that left the table keeps its stored weight.
    preference.SaveSettings();
    EXPECT_EQ(stored(RegistryRoot::CurrentUser, g_sRegEngineWeight, QStringLiteral("Gone Engine")),
              QStringLiteral("99"));
}

TEST_F(SettingsTest, UnreadableValueGetsItsDefaultAndTheRestStillLoads) {
    // AccessType cannot be converted, so it keeps its default of 1. Every value after it is still
    // read, so one bad value does not stop the load.
    putPreference(QStringLiteral("AccessType"), QStringLiteral("abc"));
    putPreference(QStringLiteral("Proxy"), QStringLiteral("proxy.local"));
    putPreference(QStringLiteral("ConnectionsRanking"), QStringLiteral("7"));
    // The key name is used exactly as it is spelled in the store.
    putPreference(QStringLiteral("SchedlerEnable"), QStringLiteral("false"));
    putPreference(QStringLiteral("HideIcon"), QStringLiteral("0"));
    // A stored position weight is loaded next to the preference values, over the built-in 90 for
    // position 5.
    put(RegistryRoot::CurrentUser, g_sRegPositionWeight, QStringLiteral("5"), QStringLiteral("7"));

    clsPreference preference;
    preference.GetSettings();

    EXPECT_EQ(preference.AccessType(), 1);
    EXPECT_EQ(preference.Proxy(), QStringLiteral("proxy.local"));
    EXPECT_EQ(preference.ConnectionsRanking(), 7);
    EXPECT_FALSE(preference.SchedulerEnable());
    EXPECT_EQ(preference.HideIcon(), 0);
    EXPECT_EQ(weightOf(preference.PosWeight(), QStringLiteral("5")), QStringLiteral("7"));

    // The single failed conversion gives exactly one message box, titled after the load step. The
    // log entry joins the procedure name and the error text with no separator.
    ASSERT_EQ(fakeUi.calls.size(), 1);
    EXPECT_EQ(fakeUi.calls[0].title, QStringLiteral("GetSetting Preference"));
    EXPECT_EQ(fakeUi.calls[0].text, QStringLiteral("Type mismatch"));
    EXPECT_TRUE(tree.errorLog().contains("clsPreference_GetsettingType mismatch\r\n"));
}

TEST_F(SettingsTest, ConversionsOfNumbersAndSwitches) {
    // The stored 2.5 gives 2 rather than 3.
    putPreference(QStringLiteral("ConnectionsRanking"), QStringLiteral("2.5")); // halves to even
    // 40000 cannot be held in 16 bits, so the conversion fails and HideIcon keeps its default of
    // 1.
    putPreference(QStringLiteral("HideIcon"), QStringLiteral("40000"));         // beyond 16 bits
    // Switch values are read without regard to case.
    putPreference(QStringLiteral("SchedlerEnable"), QStringLiteral("TRUE"));
    // An empty UpdateEngineData also fails to convert and keeps 0. With HideIcon, that makes the
    // two log entries counted below.
    putPreference(QStringLiteral("UpdateEngineData"), QString());

    clsPreference preference;
    preference.GetSettings();

    EXPECT_EQ(preference.ConnectionsRanking(), 2);
    EXPECT_EQ(preference.HideIcon(), 1);
    EXPECT_TRUE(preference.SchedulerEnable());
    EXPECT_EQ(preference.UpdateEngineData(), 0);
    const QString log = QString::fromUtf8(tree.errorLog());
    EXPECT_EQ(log.count(QStringLiteral("clsPreference_Getsetting")), 2) << log.toStdString();
    // Two failures in one load still show only one message box.
    EXPECT_EQ(fakeUi.calls.size(), 1);
}

TEST_F(SettingsTest, SaveAndLoadRoundTripWithProtectedSecrets) {
    clsPreference preference;
    // GetSettings comes first, so each setter changes a loaded value rather than an empty object.
    preference.GetSettings();
    preference.setAccessType(2);
    preference.setProxy(QStringLiteral("proxy.example"));
    preference.setPort(QStringLiteral("3128"));
    preference.setHTTPUserName(QStringLiteral("proxyuser"));
    preference.setHTTPPassword(QStringLiteral("pr0xy-secret"));
    preference.setSMTPServer(QStringLiteral("mail.example"));
    preference.setSMTPAuthenticate(1);
    preference.setSMTPUserName(QStringLiteral("mailer"));
    preference.setSMTPPassword(QStringLiteral("smtp-secret"));
    preference.setReporterName(QStringLiteral("Ann"));
    preference.setLogoPosition(QStringLiteral("Top&Bottom"));
    preference.setSchedulerEnable(false);
    preference.setConnectionsRanking(9);
    preference.setWorkingFolder(tree.workingFolder());
    preference.setVendorServerURL(QStringLiteral("https://vendor.example"));
    preference.setKeywordToolPassword(QStringLiteral("kw-secret"));
    preference.setKeywordToolApplicationToken(QStringLiteral("app-token"));
    preference.setKeywordToolDeveloperToken(QStringLiteral("dev-token"));
    preference.EngineWeight().Item(QStringLiteral("Google"))->setValue(QStringLiteral("12.5"));
    preference.PosWeight().Item(QStringLiteral("50"))->setValue(QStringLiteral("3"));
    // All changes reach the store through this one save, and the empty UI record shows it
    // succeeded silently.
    preference.SaveSettings();
    EXPECT_TRUE(fakeUi.calls.empty());

    // The switch is stored as the text False, with a capital first letter.
    EXPECT_EQ(storedPreference(QStringLiteral("SchedlerEnable")), QStringLiteral("False"));
    EXPECT_EQ(storedPreference(QStringLiteral("AccessType")), QStringLiteral("2"));
    EXPECT_EQ(stored(RegistryRoot::CurrentUser, g_sRegEngineWeight, QStringLiteral("Google")),
              QStringLiteral("12.5"));
    // These four stored values must be in protected form.
    for (const char* secret :
         {"Auth_Password", "SMTPPassword", "KeywordToolPassword", "KeywordToolApplicationToken"})
        EXPECT_TRUE(protectedvalue::isProtected(storedPreference(QLatin1String(secret)))) << secret;
    // The raw store file is searched as well, so none of the four plaintexts may appear anywhere
    // in it.
    const QByteArray file = tree.readFile(RegistryStore::filePath(RegistryRoot::CurrentUser));
    for (const char* secret : {"pr0xy-secret", "smtp-secret", "kw-secret", "app-token"})
        EXPECT_FALSE(file.contains(secret)) << secret;

    // A new object reads only from the store, so every value below proves the save and the
    // unprotect step on load.
    clsPreference reloaded;
    reloaded.GetSettings();
    EXPECT_EQ(reloaded.AccessType(), 2);
    EXPECT_EQ(reloaded.Proxy(), QStringLiteral("proxy.example"));
    EXPECT_EQ(reloaded.Port(), QStringLiteral("3128"));
    EXPECT_EQ(reloaded.HTTPUserName(), QStringLiteral("proxyuser"));
    EXPECT_EQ(reloaded.HTTPPassword(), QStringLiteral("pr0xy-secret"));
    EXPECT_EQ(reloaded.SMTPAuthenticate(), 1);
    EXPECT_EQ(reloaded.SMTPPassword(), QStringLiteral("smtp-secret"));
    EXPECT_EQ(reloaded.LogoPosition(), QStringLiteral("Top&Bottom"));
    EXPECT_FALSE(reloaded.SchedulerEnable());
    EXPECT_EQ(reloaded.ConnectionsRanking(), 9);
    EXPECT_EQ(reloaded.WorkingFolder(), tree.workingFolder());
    EXPECT_EQ(reloaded.VendorServerURL(), QStringLiteral("https://vendor.example"));
    EXPECT_EQ(reloaded.KeywordToolPassword(), QStringLiteral("kw-secret"));
    EXPECT_EQ(reloaded.KeywordToolApplicationToken(), QStringLiteral("app-token"));
    EXPECT_EQ(reloaded.KeywordToolDeveloperToken(), QStringLiteral("dev-token"));
    // The lower-case name finds the Google entry, whose saved 12.5 came back.
    EXPECT_EQ(weightOf(reloaded.EngineWeight(), QStringLiteral("google")), QStringLiteral("12.5"));
    EXPECT_EQ(weightOf(reloaded.PosWeight(), QStringLiteral("50")), QStringLiteral("3"));
}

TEST_F(SettingsTest, PlainPasswordOfAnEarlierVersionIsReadAndProtectedAtTheNextSave) {
    // The password is stored as plain text, not in protected form, and is still read as the
    // password.
    putPreference(QStringLiteral("Auth_Password"), QStringLiteral("legacy-plain"));
    clsPreference preference;
    preference.GetSettings();
    EXPECT_EQ(preference.HTTPPassword(), QStringLiteral("legacy-plain"));

    // Saving writes it back in protected form, and unprotect returns the same text.
    preference.SaveSettings();
    const QString saved = storedPreference(QStringLiteral("Auth_Password"));
    EXPECT_TRUE(protectedvalue::isProtected(saved));
    EXPECT_EQ(protectedvalue::unprotect(saved), QStringLiteral("legacy-plain"));
}

TEST_F(SettingsTest, SaveKeepsALaterLastUpdateWrittenDuringTheRun) {
    // The stored date is loaded first and becomes the object's LastUpdate.
    putPreference(QStringLiteral("LastUpdate"), QStringLiteral("1/2/2026"));
    clsPreference preference;
    preference.GetSettings();
    EXPECT_EQ(preference.LastUpdate(), QStringLiteral("1/2/2026"));

    // The engine data update records a new download meanwhile.
    putPreference(QStringLiteral("LastUpdate"), QStringLiteral("3/15/2026"));
    // The store now holds a later date than the object. The save keeps the stored one and copies
    // it back into the object, as the two checks show.
    preference.SaveSettings();
    EXPECT_EQ(storedPreference(QStringLiteral("LastUpdate")), QStringLiteral("3/15/2026"));
    EXPECT_EQ(preference.LastUpdate(), QStringLiteral("3/15/2026"));

    // A date set in memory that is later than the stored one is still written.
    preference.setLastUpdate(QStringLiteral("3/20/2026"));
    // This time memory holds the later date, so it replaces the stored one.
    preference.SaveSettings();
    EXPECT_EQ(storedPreference(QStringLiteral("LastUpdate")), QStringLiteral("3/20/2026"));
}

TEST_F(SettingsTest, VersionIsRewrittenOnlyWhenItChangedAndLocationAtEveryLoad) {
    putPreference(QStringLiteral("Version"), QStringLiteral("4.9.1"));
    putPreference(QStringLiteral("Location"), QStringLiteral("/old/place"));
    clsPreference preference;
    // Loading alone, with no save, must rewrite the stale Version and Location.
    preference.GetSettings();
    // The expected text uses the same three version parts the program uses, so the old stored
    // version must have been replaced. Location is set to the current program folder.
    const QString current = QStringLiteral("%1.%2.%3")
                                .arg(modGlobals::VersionMajor())
                                .arg(modGlobals::VersionMinor())
                                .arg(modGlobals::VersionRevision());
    EXPECT_EQ(storedPreference(QStringLiteral("Version")), current);
    EXPECT_EQ(storedPreference(QStringLiteral("Location")), tree.programFolder());
}

TEST_F(SettingsTest, EngineWeightsFollowTheEngineTable) {
    put(RegistryRoot::CurrentUser, g_sRegEngineWeight, QStringLiteral("Custom Engine"),
        QStringLiteral("4.5"));
    // RefreshEngineWeights works on the global preference object, so the test puts one there
    // instead of using a local object.
    g_oPreference = std::make_unique<clsPreference>();
    g_oPreference->GetSettings();
    // The fixture's two-engine table applies at first. The stored Custom Engine weight is not
    // loaded, because that engine is not yet in the table.
    ASSERT_EQ(g_oPreference->EngineWeight().Count(), 2);

    // Custom engines loaded later: a stored weight, a default, and a name listed twice.
    catalog.engines = {{QStringLiteral("Google"), QStringLiteral("10")},
                       {QStringLiteral("Custom Engine"), QStringLiteral("1")},
                       {QStringLiteral("Brand New"), QStringLiteral("6")},
                       {QStringLiteral("GOOGLE"), QStringLiteral("2")}};
    // After the refresh the collection follows the new table. Google stays first at 10, and Custom
    // Engine takes its stored 4.5 over the default 1. Brand New takes its default 6, and the
    // second listing, GOOGLE, is dropped as a duplicate. Yahoo! / Web, no longer listed, is
    // removed, which leaves 3 entries.
    modGlobals::RefreshEngineWeights();

    const NameValueCollection& weights = g_oPreference->EngineWeight();
    ASSERT_EQ(weights.Count(), 3);
    EXPECT_EQ(weights.Item(1)->Name(), QStringLiteral("Google"));
    EXPECT_EQ(weights.Item(1)->Value(), QStringLiteral("10"));
    EXPECT_EQ(weightOf(weights, QStringLiteral("Custom Engine")), QStringLiteral("4.5"));
    EXPECT_EQ(weightOf(weights, QStringLiteral("Brand New")), QStringLiteral("6"));
    EXPECT_FALSE(weights.Contains(QStringLiteral("Yahoo! / Web")));
}

TEST_F(SettingsTest, NoEngineTableStillGivesACollection) {
    // With no engine table the engine weights are an empty collection, not a missing one. No error
    // is shown, and the position weights are still built.
    setEngineCatalog(nullptr);
    clsPreference preference;
    preference.GetSettings();
    EXPECT_EQ(preference.EngineWeight().Count(), 0);
    EXPECT_EQ(preference.PosWeight().Count(), 50);
    EXPECT_TRUE(fakeUi.calls.empty());
}

TEST_F(SettingsTest, WorkingPathFallsBackToTheStoredFolderThenTheUserDataFolder) {
    clsPreference preference;
    // GetWorkingPath works on an object that has not loaded anything. With nothing stored it gives
    // the user data folder without its trailing slash.
    EXPECT_EQ(preference.GetWorkingPath(), tree.windowsFolder().chopped(1));

    clsPreference second;
    // The folder is stored after the second object was created, and GetWorkingPath still finds it,
    // so the call reads the store itself.
    putPreference(QStringLiteral("WorkingFolder"), tree.workingFolder());
    EXPECT_EQ(second.GetWorkingPath(), tree.workingFolder());
    // GetWorkingPath also sets the object's WorkingFolder field.
    EXPECT_EQ(second.WorkingFolder(), tree.workingFolder());
}

// The error log stays in the program folder while it can be written; the projects live in the
// user's data folder, so a rebuilt or removed program folder takes none with it, unless the program
// folder holds a project list already: those projects are not hidden.
TEST_F(SettingsTest, LogsStayInAWritableProgramFolderAndProjectsGoToTheUserDataFolder) {
    const QString userData = tree.windowsFolder().chopped(1);
    const QString program = tree.programFolder();
    struct Case {
        bool readOnly;
        bool projectList;
        QString log;
        QString working;
    };
    // Four cases are checked. A writable program folder keeps the log, and it holds the projects
    // only when a project list is already there. A read-only program folder sends both the log and
    // the projects to the user data folder, even when a project list exists.
    const Case cases[] = {
        {false, false, program, userData},
        {false, true, program, program},
        {true, false, userData, userData},
        {true, true, userData, userData},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.readOnly ? "read-only" : "writable") +
                                  (c.projectList ? ", with a project list" : "");
        // Writing or removing project.dat sets the case's second condition before the folder can
        // be made read-only.
        if (c.projectList)
            tree.writeFile(program + QStringLiteral("/project.dat"),
                           "A#|#0123456789ABCDEF0123456789ABCDEF\r\n");
        else
            QFile::remove(program + QStringLiteral("/project.dat"));
        // The guard keeps the folder read-only for its lifetime, and holds() reports whether
        // writes are really refused. If they are not, the case cannot be tested and the test is
        // skipped.
        std::optional<ReadOnlyFolder> guard;
        if (c.readOnly) {
            guard.emplace(program);
            if (!guard->holds())
                GTEST_SKIP() << "this system lets the test write into a read-only folder";
        }
        paths::setProgramFolder(program); // decide afresh
        // Closing the log makes the next WriteLog open Error.log in the newly chosen folder rather
        // than in the one used before.
        modCommon::CloseLog();
        // paths::dataFolder is where the log goes, so it must equal the case's log folder.
        EXPECT_EQ(paths::dataFolder(), c.log) << label;
        clsPreference preference;
        EXPECT_EQ(preference.GetWorkingPath(), c.working) << label;
        // Writing an entry and finding it at the end of the chosen file shows the log really
        // moved.
        modCommon::WriteLog(QStringLiteral("entry"));
        EXPECT_TRUE(tree.readFile(c.log + QStringLiteral("/Error.log")).endsWith("entry\r\n")) << label;
        modCommon::CloseLog();
    }
    // Deciding whether the folder is writable must leave no .write-test file behind.
    EXPECT_FALSE(QFile::exists(program + QStringLiteral("/.write-test")));
}

TEST_F(SettingsTest, WorkingFolderIsResolvedAndCreated) {
    // GetWorkingFolder reads the global preference object, so one is installed first.
    g_oPreference = std::make_unique<clsPreference>();
    struct Case {
        QString setting;
        QString expected;
        bool created;
    };
    const QString fresh = tree.path(QStringLiteral("fresh"));
    // A trailing slash is removed from the result, and a missing folder whose parent exists is
    // created. A missing parent gives an empty result and logs Path not found, and nothing is
    // created.
    const Case cases[] = {
        {tree.workingFolder() + QStringLiteral("/"), tree.workingFolder(), true},
        {fresh, fresh, true},
        {tree.path(QStringLiteral("no/such/parent")), QString(), false},
    };
    for (const Case& c : cases) {
        g_oPreference->setWorkingFolder(c.setting);
        EXPECT_EQ(modCommon::GetWorkingFolder(), c.expected) << c.setting.toStdString();
        EXPECT_EQ(QDir(c.setting).exists(), c.created) << c.setting.toStdString();
    }
    EXPECT_TRUE(tree.errorLog().contains("modCommon_GetWorkingFolder_Error: Path not found\r\n"));

    // With no global preference object, GetWorkingFolder returns empty and logs the object-not-set
    // error instead of failing.
    g_oPreference.reset();
    EXPECT_EQ(modCommon::GetWorkingFolder(), QString());
    EXPECT_TRUE(tree.errorLog().contains(
        "modCommon_GetWorkingFolder_Error: Object variable or With block variable not set\r\n"));
}

TEST_F(SettingsTest, StartupPathsAreBuiltFromTheProductKey) {
    // Each key path is the product key and one sub-key joined by a backslash. The engine data file
    // sits directly in the user data folder, whose path already ends with a slash.
    EXPECT_EQ(g_sRegPreference, QStringLiteral("Software\\Orlenwood\\Veltrosa V5\\Preference"));
    EXPECT_EQ(g_sRegEngineWeight, QStringLiteral("Software\\Orlenwood\\Veltrosa V5\\EngineWeight"));
    EXPECT_EQ(g_sRegPositionWeight, QStringLiteral("Software\\Orlenwood\\Veltrosa V5\\PositionWeight"));
    EXPECT_EQ(g_sRegSetting, QStringLiteral("Software\\Orlenwood\\Veltrosa V5\\Setting"));
    EXPECT_EQ(g_sEngineDataFile, tree.windowsFolder() + QStringLiteral("vlteng4.dat"));
}

TEST_F(SettingsTest, SaveThatCannotStoreAnythingIsReportedNotSilent) {
    clsPreference preference;
    preference.GetSettings();
    // A folder where the current user's store file should be: no key can be created.
    const QString storeFile = RegistryStore::filePath(RegistryRoot::CurrentUser);
    QFile::remove(storeFile);
    ASSERT_TRUE(QDir().mkpath(storeFile));

    // A password is set only to check, at the end, that it never reaches the log.
    preference.setHTTPPassword(QStringLiteral("never-logged"));
    // SaveSettings returns false when nothing could be stored, and it shows exactly one message
    // box with the error text.
    EXPECT_FALSE(preference.SaveSettings());

    const auto boxes = fakeUi.callsOf(QStringLiteral("MsgBox"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("SaveSetting Preference"));
    EXPECT_EQ(boxes[0].text, QStringLiteral("Path/File access error"));
    const QByteArray log = tree.errorLog();
    // The save is written at its end: the trace shows every step passed.
    EXPECT_TRUE(
        log.contains("clsPreference_SaveSettings: Path/File access error\r\nBegin\r\nafter CreateRegistryKey"
                     "\r\nLog1\r\nLog2\r\nLog3\r\n\r\nSaveSettings End\r\n"))
        << log.toStdString();
    // The pending password must not appear in the step trace.
    EXPECT_FALSE(log.contains("never-logged"));
}

TEST_F(SettingsTest, ASaveThatFailsPartWayStoresNothingAndSaysSo) {
    clsPreference preference;
    preference.GetSettings();
    // A first full save fills the store, so the bytes read next are a complete baseline.
    ASSERT_TRUE(preference.SaveSettings());
    const QString storeFile = RegistryStore::filePath(RegistryRoot::CurrentUser);
    const QByteArray before = tree.readFile(storeFile);

    preference.setProxy(QStringLiteral("proxy.example"));
    // A 2000-character name makes the new store too large for the 200-byte margin, while the
    // shorter values alone would fit.
    preference.setReporterName(QString(2000, QLatin1Char('r')));
    preference.EngineWeight().Item(QStringLiteral("Google"))->setValue(QStringLiteral("12"));
    bool saved = true;
    {
        // The store can grow a little, not by the long name: the first values would fit.
        FileSizeLimit limit(static_cast<rlim_t>(before.size()) + 200);
        // The limit lasts only for this block. After the block, the same save can write without
        // it.
        ASSERT_TRUE(limit.active());
        saved = preference.SaveSettings();
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(tree.readFile(storeFile), before); // all of the save or none of it
    // Proxy would have been written before the long name, yet it is absent, so nothing from the
    // failed save was stored.
    EXPECT_EQ(stored(RegistryRoot::CurrentUser, g_sRegPreference, QStringLiteral("Proxy")), QString());
    const auto boxes = fakeUi.callsOf(QStringLiteral("MsgBox"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("SaveSetting Preference"));
    EXPECT_TRUE(tree.errorLog().contains("clsPreference_SaveSettings: Path/File access error"));

    // Once the store can be written again, the same save lands whole.
    ASSERT_TRUE(preference.SaveSettings());
    EXPECT_EQ(stored(RegistryRoot::CurrentUser, g_sRegPreference, QStringLiteral("Proxy")),
              QStringLiteral("proxy.example"));
    EXPECT_EQ(stored(RegistryRoot::CurrentUser, g_sRegEngineWeight, QStringLiteral("Google")),
              QStringLiteral("12"));
}

TEST_F(SettingsTest, ManySettingsAreReadFromOneParseOfTheStore) {
    // Thousands of stored values (old engine weights pile up): each read must not parse the file.
    RegistryAPI::CreateRegistryKey(RegistryRoot::CurrentUser, g_sRegEngineWeight);
    {
        // The batch gathers the 5000 writes, and commit stores them together. The ASSERT stops the
        // test if they were not stored.
        RegistryStore::Batch batch(RegistryRoot::CurrentUser);
        for (int i = 0; i < 5000; ++i)
            RegistryAPI::SetRegistryValue(RegistryRoot::CurrentUser, g_sRegEngineWeight,
                                          QStringLiteral("Old engine %1").arg(i), 1,
                                          QStringLiteral("%1").arg(i));
        ASSERT_TRUE(batch.commit());
    }
    QElapsedTimer timer;
    timer.start();
    // Names are read back in another case, so the lookups ignore case. The 5000 reads must finish
    // in under 5000 ms.
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(RegistryAPI::GetRegistryString(RegistryRoot::CurrentUser, g_sRegEngineWeight,
                                                 QStringLiteral("old ENGINE %1").arg(i)),
                  QString::number(i));
    EXPECT_LT(timer.elapsed(), 5000) << "reading 5000 values took " << timer.elapsed() << " ms";
}
