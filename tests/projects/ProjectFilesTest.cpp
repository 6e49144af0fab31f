/*
 * Tests how clsProject stores a project in Projects/<ID> under the work folder. Setting.dat is an
 * INI [Setting] section; URL.dat, Keywords.dat and Engine.dat are lines with #|# between fields;
 * there is also notes.dat and a Ranking.vdb copied from the program folder. The fixture puts that
 * template in place, and filledProject() builds a project with every setting set. The tests pin
 * the exact file layouts, round trips through SaveSettings and GetSettings, and defaults and log
 * lines for bad or missing values. They also cover the all-or-nothing save, NextLookup stepping,
 * which IDs may name a folder, PopulateURLs and DeleteInvalidEngine.
 */
#include "ProjectFixture.h"

#include "platform/storage/IniFile.h"
#include "platform/vb/VbError.h"
#include "projects/ListViewModel.h"
#include "projects/clsProject.h"

#include <QDir>
#include <QFile>

namespace {

// 32 hexadecimal characters, the only ID form that OnlyHexadecimalIDsNameAFolder shows GetPath
// accepting.
const QString kID = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");

std::shared_ptr<clsURL> site(const QString& url, int16_t competitor) {
    auto item = std::make_shared<clsURL>();
    item->setURL(url);
    item->setIsCompetitor(competitor);
    return item;
}

// Optimize defaults to 1, the value keyword lines carry in the expected files.
std::shared_ptr<clsKeyword> keyword(const QString& text, int16_t optimize = 1) {
    auto item = std::make_shared<clsKeyword>();
    item->setKeyword(text);
    item->setOptimize(optimize);
    return item;
}

class ProjectFiles : public ProjectFixture {
protected:
    void SetUp() override {
        ProjectFixture::SetUp();
        // SaveSettings copies this template into the project folder and fails without it, so every
        // test starts with one present.
        tree.writeFile(tree.programFolder() + QStringLiteral("/Ranking.vdb"), "template");
    }

    QString folder() const { return work(QStringLiteral("Projects/") + kID); }
    QByteArray projectBytes(const QString& name) const {
        return tree.readFile(folder() + QLatin1Char('/') + name);
    }
    void writeSetting(const QByteArray& body) const {
        tree.writeFile(folder() + QStringLiteral("/Setting.dat"), "[Setting]\r\n" + body);
    }

    // A project as the editor leaves it before its first save.
    std::unique_ptr<clsProject> filledProject() const {
        auto project = std::make_unique<clsProject>();
        project->setID(kID);
        project->setName(QStringLiteral("Shoes"));
        project->URLs()->Add(site(QStringLiteral("a.com"), 0), QStringLiteral("a.com"));
        project->URLs()->Add(site(QStringLiteral("b.com"), 1), QStringLiteral("b.com"));
        project->Keywords()->Add(keyword(QStringLiteral("red shoes")), QStringLiteral("red shoes"));
        project->Engines()->Add(QStringLiteral("Google"), QStringLiteral("Google"));
        project->Engines()->Add(QStringLiteral("Yahoo"), QStringLiteral("Yahoo"));
        project->setStartDate(vb::DateSerial(2024, 3, 5));
        project->setStartTime(vb::TimeSerial(14, 30, 0));
        project->setNextLookup(vb::DateSerial(2024, 3, 12));
        project->setLastLookup(vb::DateSerial(2024, 3, 1));
        project->setFrequency(2);
        project->setSchedulerEnable(true);
        project->setLinksNum(50);
        project->setReportTo(QStringLiteral("boss@example.com"));
        project->setSubject(QStringLiteral("Rankings"));
        // The message mixes CRLF, a lone LF and a backslash before "n", and the round-trip test
        // needs all three back exactly.
        project->setMessage(QStringLiteral("Hello,\r\nsee C:\\new files\nBye"));
        project->setCC(QStringLiteral("me@example.com"));
        project->setReportGroupbyURL(true);
        project->setDateCompareEngine(true);
        project->setRankingDetailReport(QStringLiteral("True"));
        project->setUsingGoogleAPI(1);
        project->setGoogleToken(QStringLiteral("secret-token"));
        project->setShowNoPosKW(true);
        project->setDontSaveResultData(1);
        project->setNotes(QStringLiteral("first line\r\nsecond line\r\n"));
        return project;
    }
};

TEST_F(ProjectFiles, SaveWritesTheFileLayouts) {
    auto project = filledProject();
    ASSERT_TRUE(project->SaveSettings());

    // URL.dat, Engine.dat and notes.dat get one more CRLF after their last line, while
    // Keywords.dat gets none. The template is copied byte for byte.
    EXPECT_EQ(projectBytes(QStringLiteral("URL.dat")), QByteArray("a.com#|#0\r\nb.com#|#1\r\n\r\n"));
    EXPECT_EQ(projectBytes(QStringLiteral("Keywords.dat")), QByteArray("red shoes#|#1\r\n"));
    EXPECT_EQ(projectBytes(QStringLiteral("Engine.dat")), QByteArray("Google\r\nYahoo\r\n\r\n"));
    EXPECT_EQ(projectBytes(QStringLiteral("notes.dat")), QByteArray("first line\r\nsecond line\r\n\r\n"));
    EXPECT_EQ(projectBytes(QStringLiteral("Ranking.vdb")), QByteArray("template"));

    // Splitting at LF and taking the text before "=" collects the keys in the order SaveSettings
    // writes them. MessageEscaped comes last.
    const QList<QByteArray> lines = projectBytes(QStringLiteral("Setting.dat")).split('\n');
    QStringList keys;
    for (const QByteArray& line : lines)
        if (line.contains('='))
            keys << QString::fromUtf8(line.left(line.indexOf('=')));
    EXPECT_EQ(lines.first().trimmed(), QByteArray("[Setting]"));
    EXPECT_EQ(keys, (QStringList{"Name",
                                 "SchedlerEnable",
                                 "Frequency",
                                 "LastLookup",
                                 "StartDate",
                                 "StartTime",
                                 "NextLookup",
                                 "SentReport",
                                 "ReportGroupbyEngine",
                                 "TopPosOnly",
                                 "RankingDetail",
                                 "ReportGroupbyURL",
                                 "ReportGroupbyKeyword",
                                 "DateCompareKeyword",
                                 "DateCompareEngine",
                                 "ReportTo",
                                 "Subject",
                                 "Message",
                                 "CC",
                                 "NumLink",
                                 "UsingGoogleApi",
                                 "GoogleToken",
                                 "ShowNoPosKW",
                                 "DontSaveResultData",
                                 "MessageEscaped"}));

    const QString file = folder() + QStringLiteral("/Setting.dat");
    auto read = [&](const char* key) {
        return IniFile::read(file, QStringLiteral("Setting"), QString::fromLatin1(key));
    };
    // Dates are written as Month,DD YYYY, times as hh:mm:ss with am/pm, and booleans as True. The
    // token's key has a value, but the token's own text never appears in the file.
    EXPECT_EQ(read("StartDate"), QStringLiteral("March,05 2024"));
    EXPECT_EQ(read("StartTime"), QStringLiteral("02:30:00 pm"));
    EXPECT_EQ(read("SchedlerEnable"), QStringLiteral("True"));
    EXPECT_EQ(read("RankingDetail"), QStringLiteral("True"));
    EXPECT_EQ(read("NumLink"), QStringLiteral("50"));
    EXPECT_FALSE(read("GoogleToken").isEmpty());
    EXPECT_FALSE(projectBytes(QStringLiteral("Setting.dat")).contains("secret-token"));
}

TEST_F(ProjectFiles, SavedProjectLoadsBackUnchanged) {
    auto saved = filledProject();
    ASSERT_TRUE(saved->SaveSettings());
    // Notes survive any number of save and load cycles.
    for (int round = 0; round < 3; ++round) {
        clsProject loaded;
        loaded.setID(kID);
        loaded.GetSettings();
        EXPECT_EQ(loaded.Notes(), saved->Notes());
        ASSERT_TRUE(loaded.SaveSettings());
    }

    clsProject loaded;
    loaded.setID(kID);
    loaded.GetSettings();
    EXPECT_EQ(loaded.Name(), QStringLiteral("Shoes"));
    EXPECT_EQ(loaded.StartDate(), vb::DateSerial(2024, 3, 5));
    // Start times compare as GeneralDate text rather than as doubles, so a tiny fraction-of-day
    // difference does not fail the test.
    EXPECT_EQ(vb::GeneralDate(loaded.StartTime()), vb::GeneralDate(vb::TimeSerial(14, 30, 0)));
    EXPECT_EQ(loaded.NextLookup(), vb::DateSerial(2024, 3, 12));
    EXPECT_EQ(loaded.LastLookup(), vb::DateSerial(2024, 3, 1));
    EXPECT_EQ(loaded.Frequency(), 2);
    EXPECT_TRUE(loaded.SchedulerEnable());
    EXPECT_EQ(loaded.LinksNum(), 50);
    EXPECT_EQ(loaded.Message(), saved->Message()); // line breaks and backslashes round-trip
    EXPECT_EQ(loaded.GoogleToken(), QStringLiteral("secret-token"));
    EXPECT_EQ(loaded.RankingDetailReport(), QStringLiteral("True"));
    EXPECT_TRUE(loaded.ReportGroupbyURL() && loaded.DateCompareEngine() && loaded.ShowNoPosKW());
    EXPECT_FALSE(loaded.ReportGroupbyKeyword() || loaded.SentReport() || loaded.TopPosOnly());
    EXPECT_EQ(loaded.UsingGoogleAPI(), 1);
    EXPECT_EQ(loaded.DontSaveResultData(), 1);
    ASSERT_EQ(loaded.URLs()->Count(), 2);
    EXPECT_EQ(loaded.URLs()->Item(2)->URL(), QStringLiteral("b.com"));
    EXPECT_EQ(loaded.URLs()->Item(2)->IsCompetitor(), 1);
    ASSERT_EQ(loaded.Keywords()->Count(), 1);
    EXPECT_EQ(loaded.Keywords()->Item(1)->Keyword(), QStringLiteral("red shoes"));
    EXPECT_EQ(loaded.Engines()->Count(), 2);
}

TEST_F(ProjectFiles, ScheduleDatesFollowTheLoadRules) {
    struct Case {
        const char* start;
        const char* next;
        const char* last;
        const char* time;
        vb::Date wantStart, wantNext, wantLast, wantTime;
    };
    const vb::Date today = vb::DateSerial(2024, 6, 15);
    const vb::Date march5 = vb::DateSerial(2024, 3, 5);
    // Each case shows one load rule. An empty or unreadable LastLookUp takes the start date. A
    // NextLookUp before the start, or unreadable, is raised to the start. An unreadable time such
    // as "noon" gives 0. An unreadable StartDate takes today, the fixture's date, and the other
    // dates then follow it.
    const Case cases[] = {
        {"March,05 2024", "March,05 2024", "", "10:00:00 am", march5, march5, march5,
         vb::TimeSerial(10, 0, 0)},
        {"March,05 2024", "February,01 2024", "junk", "", march5, march5, march5, 0},
        {"March,05 2024", "April,05 2024", "March,01 2024", "noon", march5, vb::DateSerial(2024, 4, 5),
         vb::DateSerial(2024, 3, 1), 0},
        {"not a date", "nope", "nope", "11:15:00 pm", today, today, today, vb::TimeSerial(23, 15, 0)},
    };
    for (const Case& c : cases) {
        writeSetting(QByteArray("SchedlerEnable=False\r\nStartDate=") + c.start + "\r\nNextLookUp=" + c.next +
                     "\r\nLastLookUp=" + c.last + "\r\nStartTime=" + c.time + "\r\n");
        clsProject project;
        project.setID(kID);
        project.GetSettings();
        EXPECT_EQ(project.StartDate(), c.wantStart) << c.start;
        EXPECT_EQ(project.NextLookup(), c.wantNext) << c.next;
        EXPECT_EQ(project.LastLookup(), c.wantLast) << c.last;
        EXPECT_NEAR(project.StartTime(), c.wantTime, 1e-6) << c.time;

        // The stored date alone, read into nothing of a project that has dates of its own.
        auto shown = filledProject();
        std::optional<vb::Date> stored;
        // Called with true, ReadStoredNextLookup fills only the optional from the file; every
        // field filledProject set must stay as it was.
        EXPECT_TRUE(shown->ReadStoredNextLookup(stored, true));
        EXPECT_EQ(stored, std::optional<vb::Date>(c.wantNext)) << c.next;
        EXPECT_EQ(shown->NextLookup(), vb::DateSerial(2024, 3, 12));
        EXPECT_EQ(shown->StartDate(), vb::DateSerial(2024, 3, 5));
        EXPECT_EQ(shown->LastLookup(), vb::DateSerial(2024, 3, 1));
        EXPECT_EQ(shown->Name(), QStringLiteral("Shoes"));
    }
}

TEST_F(ProjectFiles, BadSettingValuesTakeDefaultsAndTheListsStillLoad) {
    // Frequency 9 is out of range and NumLink 99999 overflows. Both fall back to 0, replacing the
    // 7 set beforehand, and the log gets a type mismatch and an overflow. The missing
    // SchedlerEnable reads as false, notes lose their trailing CRLF, and the list files still
    // load.
    writeSetting("Name=Shoes\r\nFrequency=9\r\nNumLink=99999\r\nMessage=hi\r\n");
    tree.writeFile(folder() + QStringLiteral("/URL.dat"), "a.com#|#0\r\n\r\n");
    tree.writeFile(folder() + QStringLiteral("/Engine.dat"), "Google\r\n\r\n");
    tree.writeFile(folder() + QStringLiteral("/Keywords.dat"), "red shoes#|#1\r\n");
    tree.writeFile(folder() + QStringLiteral("/notes.dat"), "note\r\n");

    clsProject project;
    project.setID(kID);
    project.setLinksNum(7);
    project.GetSettings();
    EXPECT_EQ(project.Name(), QStringLiteral("Shoes"));
    EXPECT_FALSE(project.SchedulerEnable());
    EXPECT_EQ(project.Frequency(), 0);
    EXPECT_EQ(project.LinksNum(), 0);
    EXPECT_EQ(project.Message(), QStringLiteral("hi"));
    EXPECT_EQ(project.Notes(), QStringLiteral("note"));
    EXPECT_EQ(project.URLs()->Count(), 1);
    EXPECT_EQ(project.Engines()->Count(), 1);
    EXPECT_EQ(project.Keywords()->Count(), 1);
    EXPECT_TRUE(log().contains(QStringLiteral("clsProject_Getsettings error: Type mismatch")))
        << log().toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("clsProject_Getsettings error: Overflow")));
}

TEST_F(ProjectFiles, PlainTokenOfAnEarlierVersionIsReadAndStoredProtected) {
    // A token stored as plain text still loads; saving rewrites it protected, and it loads back as
    // the same value.
    writeSetting("SchedlerEnable=True\r\nGoogleToken=plain-key\r\n");
    clsProject project;
    project.setID(kID);
    project.GetSettings();
    EXPECT_EQ(project.GoogleToken(), QStringLiteral("plain-key"));
    ASSERT_TRUE(project.SaveSettings());
    EXPECT_FALSE(projectBytes(QStringLiteral("Setting.dat")).contains("plain-key"));
    clsProject again;
    again.setID(kID);
    again.GetSettings();
    EXPECT_EQ(again.GoogleToken(), QStringLiteral("plain-key"));
}

TEST_F(ProjectFiles, TokenThatCannotBeProtectedKeepsTheStoredOneAndFailsTheSave) {
    writeSetting("SchedlerEnable=True\r\nGoogleToken=stored-before\r\n");
    const QByteArray before = projectBytes(QStringLiteral("Setting.dat"));
    // A folder where the key file belongs: no key can be made, so nothing can be protected.
    ASSERT_TRUE(QDir().mkpath(tree.vendorConfigFolder() + QStringLiteral("/protect.key")));
    auto project = filledProject();
    EXPECT_FALSE(project->SaveSettings());
    // A failed save changes no file.
    EXPECT_EQ(projectBytes(QStringLiteral("Setting.dat")), before);
    // Keywords.dat did not exist before the save, and the failed save must not create it.
    EXPECT_FALSE(QFile::exists(folder() + QStringLiteral("/Keywords.dat")));
    EXPECT_TRUE(log().contains(QStringLiteral("clsProject_SaveSettings: "))) << log().toStdString();
}

TEST_F(ProjectFiles, AFileThatCannotBeReplacedLeavesEveryProjectFileAsItWas) {
    auto project = filledProject();
    ASSERT_TRUE(project->SaveSettings());
    // These are the baseline bytes compared after each failed save. Keywords.dat is not among
    // them: in its own round it is the blocked file, and in the URL.dat round it is not checked.
    const QStringList files{"Setting.dat", "notes.dat", "Engine.dat", "URL.dat"};
    QList<QByteArray> before;
    for (const QString& file : files)
        before.append(projectBytes(file));
    // Each list file in turn cannot be written (a folder stands where it belongs): no other file
    // changes either, whether it comes before or after that one in the save.
    for (const char* blocked : {"Keywords.dat", "URL.dat"}) {
        const QString blockedFile = folder() + QLatin1Char('/') + QString::fromLatin1(blocked);
        const QByteArray blockedBytes = tree.readFile(blockedFile);
        ASSERT_TRUE(QFile::remove(blockedFile));
        ASSERT_TRUE(QDir().mkpath(blockedFile));
        // Name, notes and a new engine are changed so that any write would differ from the
        // baseline in Setting.dat, notes.dat or Engine.dat.
        project->setName(QStringLiteral("Boots"));
        project->setNotes(QStringLiteral("changed"));
        project->Engines()->Add(QStringLiteral("MSN"), QStringLiteral("MSN"));
        EXPECT_FALSE(project->SaveSettings()) << blocked;
        for (int i = 0; i < files.size(); ++i) {
            if (files[i] == QLatin1String(blocked))
                continue;
            EXPECT_EQ(projectBytes(files[i]), before[i]) << blocked << " / " << files[i].toStdString();
        }
        // Files ending in .saving are the save's staging files, and none may remain after a failed
        // save.
        EXPECT_EQ(QDir(folder()).entryList({QStringLiteral("*.saving")}, QDir::AllEntries), QStringList())
            << blocked;
        // The blocked file gets its original bytes back, and the engine and name are undone, so
        // the next round starts from the saved state.
        ASSERT_TRUE(QDir(blockedFile).removeRecursively());
        tree.writeFile(blockedFile, blockedBytes);
        project->Engines()->Remove(QStringLiteral("MSN"));
        project->setName(QStringLiteral("Shoes"));
    }
    // The log must say no project file changed, and a reload still sees the saved name Shoes.
    EXPECT_TRUE(log().contains(QStringLiteral("no project file was changed"))) << log().toStdString();
    clsProject reloaded;
    reloaded.setID(kID);
    reloaded.GetSettings();
    EXPECT_EQ(reloaded.Name(), QStringLiteral("Shoes"));
}

TEST_F(ProjectFiles, MissingSettingFileLoadsNothing) {
    // Without Setting.dat, GetSettings loads no list file even though URL.dat exists, and logs the
    // missing path. ReadStoredNextLookup still succeeds but empties the optional, which is preset
    // to 1.0 so the reset is visible.
    tree.writeFile(folder() + QStringLiteral("/URL.dat"), "a.com#|#0\r\n\r\n");
    clsProject project;
    project.setID(kID);
    project.GetSettings();
    EXPECT_EQ(project.URLs()->Count(), 0);
    EXPECT_TRUE(log().contains(QStringLiteral("clsProject_Getsettings: Project path '") + folder() +
                               QStringLiteral("/Setting.dat' not found.")));
    std::optional<vb::Date> stored = 1.0;
    EXPECT_TRUE(project.ReadStoredNextLookup(stored, true));
    EXPECT_FALSE(stored);
}

TEST_F(ProjectFiles, UnreadableListLinesCostOnlyThemselvesAndTheUserIsToldOnce) {
    writeSetting("Name=Shoes\r\nSchedlerEnable=True\r\n");
    // The expected counts show how each kind of bad line is handled. A line without a separator, a
    // line with three fields, empty lines and case-only repeats (A.COM, google, Red Shoes) are
    // dropped. The engine "Retired Engine" is dropped as one the project does not accept. A site
    // whose flag overflows is kept as an own site, and a keyword whose value overflows keeps the
    // default 1. However many lines fail, the user sees one box titled Open Project that names the
    // project.
    tree.writeFile(folder() + QStringLiteral("/URL.dat"),
                   "a.com#|#0\r\nno separator\r\nx#|#1#|#2\r\n\r\nb.com#|#-1\r\nA.COM#|#1\r\n"
                   "big.com#|#99999\r\nc.com#|#1\r\n\r\n");
    tree.writeFile(folder() + QStringLiteral("/Engine.dat"),
                   "Google\r\nRetired Engine\r\n\r\ngoogle\r\nyahoo\r\n\r\n");
    tree.writeFile(folder() + QStringLiteral("/Keywords.dat"),
                   "red shoes#|#1\r\nRed Shoes#|#0\r\nbad line\r\nblue shoes#|#99999\r\ntwo#|#0\r\n");

    clsProject project;
    project.setID(kID);
    project.GetSettings();
    ASSERT_EQ(project.URLs()->Count(), 4);
    EXPECT_EQ(project.URLs()->Item(2)->IsCompetitor(), -1);
    EXPECT_EQ(project.URLs()->Item(3)->URL(), QStringLiteral("big.com"));
    EXPECT_EQ(project.URLs()->Item(3)->IsCompetitor(), 0); // an unreadable flag: an own site
    EXPECT_EQ(project.URLs()->Item(4)->URL(), QStringLiteral("c.com"));
    EXPECT_EQ(project.Engines()->Count(), 2);
    ASSERT_EQ(project.Keywords()->Count(), 3);
    EXPECT_EQ(project.Keywords()->Item(1)->Optimize(), 1);
    EXPECT_EQ(project.Keywords()->Item(2)->Keyword(), QStringLiteral("blue shoes"));
    EXPECT_EQ(project.Keywords()->Item(2)->Optimize(), 1); // its default
    EXPECT_EQ(project.Keywords()->Item(3)->Optimize(), 0);
    for (const char* line :
         {"clsProject_LoadURLs error: Type mismatch (URL.dat: \"no separator\")",
          "clsProject_LoadURLs error: This key is already associated with an element of this "
          "collection (URL.dat: \"A.COM#|#1\")",
          "clsProject_LoadURLs error: Overflow (URL.dat: \"big.com#|#99999\")",
          "clsProject_LoadEngines error: This key is already associated",
          "clsProject_LoadKeywords error: This key is already associated with an element of "
          "this collection (Keywords.dat: \"Red Shoes#|#0\")",
          "clsProject_LoadKeywords error: Overflow (Keywords.dat: \"blue shoes#|#99999\")"})
        EXPECT_TRUE(log().contains(QString::fromUtf8(line))) << line << "\n" << log().toStdString();
    const auto boxes = messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Open Project"));
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("\"Shoes\"")));

    // The next save loses nothing but the repeats and the lines that could not be read.
    ASSERT_TRUE(project.SaveSettings());
    EXPECT_EQ(projectBytes(QStringLiteral("URL.dat")),
              QByteArray("a.com#|#0\r\nb.com#|#-1\r\nbig.com#|#0\r\nc.com#|#1\r\n\r\n"));
    EXPECT_EQ(projectBytes(QStringLiteral("Engine.dat")), QByteArray("Google\r\nyahoo\r\n\r\n"));
    EXPECT_EQ(projectBytes(QStringLiteral("Keywords.dat")),
              QByteArray("red shoes#|#1\r\nblue shoes#|#1\r\ntwo#|#0\r\n"));

    // Clean files load without a word.
    clsProject again;
    again.setID(kID);
    again.GetSettings();
    // The count is still the one box from the first load.
    EXPECT_EQ(messageBoxes().size(), 1u);
}

TEST_F(ProjectFiles, ReloadingKeywordsSkipsRepeatsAndTellsTheUser) {
    // LoadKeywords called on its own also drops the case-only repeat One and shows one box.
    writeSetting("SchedlerEnable=True\r\n");
    tree.writeFile(folder() + QStringLiteral("/Keywords.dat"), "one#|#1\r\nOne#|#1\r\nthree#|#1\r\n");
    clsProject project;
    project.setID(kID);
    project.LoadKeywords();
    ASSERT_EQ(project.Keywords()->Count(), 2);
    EXPECT_EQ(project.Keywords()->Item(2)->Keyword(), QStringLiteral("three"));
    EXPECT_EQ(messageBoxes().size(), 1u);
}

TEST_F(ProjectFiles, AMessageOfAnEarlierReleaseReadsAsPlainText) {
    // Written by the earlier release: backslashes are text, not escapes.
    writeSetting("SchedlerEnable=True\r\nMessage=See C:\\new\\reports and \\\\server\r\n");
    clsProject project;
    project.setID(kID);
    project.GetSettings();
    // Without the MessageEscaped key the value is taken as written, doubled backslashes included.
    EXPECT_EQ(project.Message(), QStringLiteral("See C:\\new\\reports and \\\\server"));
    // Saved by this version it is marked, and comes back the same, line breaks included.
    project.setMessage(project.Message() + QStringLiteral("\r\nBye"));
    ASSERT_TRUE(project.SaveSettings());
    EXPECT_TRUE(projectBytes(QStringLiteral("Setting.dat")).contains("MessageEscaped=True\r\n"));
    clsProject again;
    again.setID(kID);
    again.GetSettings();
    EXPECT_EQ(again.Message(), QStringLiteral("See C:\\new\\reports and \\\\server\r\nBye"));
}

TEST_F(ProjectFiles, NextLookupStepsByFrequencyAndWritesOnlyThatKey) {
    struct Case {
        vb::Date from;
        int32_t frequency;
        vb::Date want;
    };
    // SetNextLookupDate stores the given date as LastLookup and sets NextLookup one step later by
    // Frequency: 0 gives one week, 1 two weeks, 2 one month and 3 three months, and other values
    // fall back to one week. A month step keeps the day where the target month has it and
    // otherwise takes the month's last day. For example, a 31st plus one month lands on the 29th
    // of February in 2024 and the 28th in 2023.
    const Case cases[] = {
        {vb::DateSerial(2024, 1, 31), 2, vb::DateSerial(2024, 2, 29)},
        {vb::DateSerial(2023, 1, 31), 2, vb::DateSerial(2023, 2, 28)},
        {vb::DateSerial(2023, 11, 30), 3, vb::DateSerial(2024, 2, 29)},
        {vb::DateSerial(2024, 1, 31), 0, vb::DateSerial(2024, 2, 7)},
        {vb::DateSerial(2024, 12, 25), 1, vb::DateSerial(2025, 1, 8)},
        {vb::DateSerial(2024, 1, 31), 7, vb::DateSerial(2024, 2, 7)}, // never 0: that is due at every tick
    };
    for (const Case& c : cases) {
        auto project = filledProject();
        ASSERT_TRUE(project->SaveSettings());
        const QByteArray before = projectBytes(QStringLiteral("Setting.dat"));
        project->setFrequency(c.frequency);
        ASSERT_TRUE(project->SetNextLookupDate(c.from));
        EXPECT_EQ(project->LastLookup(), c.from);
        EXPECT_EQ(project->NextLookup(), c.want) << vb::ShortDate(c.from).toStdString() << " " << c.frequency;

        // Only the NextLookup line may differ from the saved file. LastLookup changes in memory
        // but is not rewritten there.
        QByteArray expected = before;
        expected.replace("NextLookup=March,12 2024",
                         "NextLookup=" + clsProject::FormatINIDate(c.want).toUtf8());
        EXPECT_EQ(projectBytes(QStringLiteral("Setting.dat")), expected);
    }
}

TEST_F(ProjectFiles, FolderOfAnEarlierReleaseMovesUnderProjects) {
    // GetPath moves a project folder lying directly under the work folder into Projects/<ID>; the
    // old folder is gone and settings load from the new place. When both folders exist, GetPath
    // returns the Projects one and leaves the other alone.
    tree.writeFile(work(kID + QStringLiteral("/Setting.dat")),
                   "[Setting]\r\nName=Old\r\nSchedlerEnable=0\r\n");
    clsProject project;
    project.setID(kID);
    EXPECT_EQ(project.GetPath(), folder());
    EXPECT_FALSE(QDir(work(kID)).exists());
    project.GetSettings();
    EXPECT_EQ(project.Name(), QStringLiteral("Old"));

    // With both folders present the old one stays and the new one is used.
    const QString otherID = QStringLiteral("FEDCBA9876543210FEDCBA9876543210");
    tree.writeFile(work(otherID + QStringLiteral("/old.txt")), "old");
    tree.writeFile(work(QStringLiteral("Projects/") + otherID + QStringLiteral("/new.txt")), "new");
    clsProject other;
    other.setID(otherID);
    EXPECT_EQ(other.GetPath(), work(QStringLiteral("Projects/") + otherID));
    EXPECT_TRUE(QFile::exists(work(otherID + QStringLiteral("/old.txt"))));
}

TEST_F(ProjectFiles, OnlyHexadecimalIDsNameAFolder) {
    // An empty ID, a path-climbing one, 31 hex digits, and 32 characters ending in the non-hex G
    // each give an empty path and a failed save. A GetPath error is logged, and nothing is created
    // under Projects or outside the tree.
    for (const char* id :
         {"", "../../etc", "0123456789ABCDEF0123456789ABCDE", "0123456789ABCDEF0123456789ABCDEG"}) {
        clsProject project;
        project.setID(QString::fromLatin1(id));
        EXPECT_EQ(project.GetPath(), QString()) << id;
        EXPECT_FALSE(project.SaveSettings());
    }
    EXPECT_TRUE(log().contains(QStringLiteral("clsProject_GetPath_Error: ")));
    EXPECT_EQ(QDir(work(QStringLiteral("Projects"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList());
    EXPECT_FALSE(QFile::exists(tree.root() + QStringLiteral("/etc")));
}

TEST_F(ProjectFiles, DatabaseTemplateIsCopiedOnceAndItsAbsenceStopsTheListFiles) {
    // An existing Ranking.vdb in the project folder is kept rather than overwritten by the
    // template. Once the template is gone, saving a new project fails before writing any file and
    // shows one exclamation box titled Create Project.
    tree.writeFile(folder() + QStringLiteral("/Ranking.vdb"), "project data");
    clsProject project;
    project.setID(kID);
    EXPECT_TRUE(project.CreateDBFile());
    EXPECT_EQ(projectBytes(QStringLiteral("Ranking.vdb")), QByteArray("project data"));

    QFile::remove(tree.programFolder() + QStringLiteral("/Ranking.vdb"));
    const QString otherID = QStringLiteral("FEDCBA9876543210FEDCBA9876543210");
    auto fresh = filledProject();
    fresh->setID(otherID);
    EXPECT_FALSE(fresh->SaveSettings());
    const QString otherFolder = work(QStringLiteral("Projects/") + otherID);
    // Nothing of a project that cannot have its database is written.
    EXPECT_FALSE(QFile::exists(otherFolder + QStringLiteral("/Setting.dat")));
    EXPECT_FALSE(QFile::exists(otherFolder + QStringLiteral("/notes.dat")));
    EXPECT_FALSE(QFile::exists(otherFolder + QStringLiteral("/Keywords.dat")));
    EXPECT_FALSE(QFile::exists(otherFolder + QStringLiteral("/URL.dat")));
    ASSERT_EQ(messageBoxes().size(), 1);
    EXPECT_EQ(
        messageBoxes().front().text,
        QStringLiteral("The file Ranking.vdb is missing. Please re-install the full version and try again."));
    EXPECT_EQ(messageBoxes().front().title, QStringLiteral("Create Project"));
    EXPECT_EQ(messageBoxes().front().flags, UiServices::vbExclamation);
}

TEST_F(ProjectFiles, SitesFillTheListWithIconsAndColours) {
    // PopulateURLs clears the list first, which removes the stale row. It then adds one row per
    // site keyed by its URL: own sites get the Normal icon and colour 49152, and a competitor flag
    // of -1 gets Competitor and 255. OWN.com is not added.
    clsProject project;
    project.URLs()->Add(site(QStringLiteral("own.com"), 0), QStringLiteral("own.com"));
    project.URLs()->Add(site(QStringLiteral("rival.com"), -1), QStringLiteral("rival.com"));
    project.URLs()->Add(site(QStringLiteral("OWN.com"), 1)); // no key: its list key is taken
    ListViewModel list;
    list.Add(QStringLiteral("stale"), QStringLiteral("stale"));
    project.PopulateURLs(&list);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.item(1).Text, QStringLiteral("own.com"));
    EXPECT_EQ(list.item(1).SmallIcon, QStringLiteral("Normal"));
    EXPECT_EQ(list.item(1).ForeColor, 49152u);
    EXPECT_EQ(list.item(2).Key, QStringLiteral("rival.com"));
    EXPECT_EQ(list.item(2).SmallIcon, QStringLiteral("Competitor"));
    EXPECT_EQ(list.item(2).ForeColor, 255u);
    project.PopulateURLs(nullptr); // logged, no crash
}

TEST_F(ProjectFiles, InvalidEnginesAreDroppedInMemory) {
    // DeleteInvalidEngine removes every name it does not accept, including adjacent ones at the
    // start and one between kept entries. The kept engines stay in their order.
    clsProject project;
    for (const char* name : {"Old1", "Old2", "Google", "Old3", "MSN"})
        project.Engines()->Add(QString::fromLatin1(name), QString::fromLatin1(name));
    project.DeleteInvalidEngine();
    ASSERT_EQ(project.Engines()->Count(), 2);
    EXPECT_EQ(project.Engines()->Item(1), QStringLiteral("Google"));
    EXPECT_EQ(project.Engines()->Item(2), QStringLiteral("MSN"));
}

} // namespace
