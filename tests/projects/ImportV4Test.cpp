/*
 * Checks clsImportPreviousProjects::ImportV4Projects on a v4 folder built in the test tree. In
 * that folder, project.dat lists account names under [Accounts] by slot up to Last, and each name
 * has Projects/<name>/<name>.dat with [Schedler], [URL] and [Engine] sections, plus an optional
 * Keywords.dat. import() runs one importer and records its imported and skipped counts. The tests
 * pin which values carry over, how bad names, lines and values are skipped or defaulted, that
 * imported keywords survive a save and reload, and that every run makes new IDs.
 */
#include "ProjectFixture.h"

#include "projects/clsImportPreviousProjects.h"
#include "support/ListFieldNames.h"

#include <QSet>

namespace {

class ImportV4 : public ProjectFixture {
protected:
    QString v4() const { return tree.path(QStringLiteral("v4")); }
    void write(const QString& relative, const QByteArray& bytes) const {
        tree.writeFile(v4() + QLatin1Char('/') + relative, bytes);
    }
    void writeProject(const QString& name, const QByteArray& ini) const {
        write(QStringLiteral("Projects/") + name + QLatin1Char('/') + name + QStringLiteral(".dat"), ini);
    }
    ProjectCollectionPtr import() {
        clsImportPreviousProjects importer;
        importer.setV4Folder(v4());
        auto result = importer.ImportV4Projects();
        imported = importer.ImportedCount();
        skipped = importer.SkippedCount();
        return result;
    }
    // Both start at -1 so a count that was never read cannot pass as 0.
    int imported = -1;
    int skipped = -1;
};

TEST_F(ImportV4, ReadsProjectsWithNewIDsAndSkipsTheBrokenOne) {
    // A damaged slot count must not make the import walk two billion empty slots.
    write(QStringLiteral("project.dat"),
          "[Accounts]\r\nLast=2000000000\r\n1=Alpha\r\n2=\r\n3=  Alpha \r\n4=Broken\r\n5=Beta\r\n");
    // Slot 2 is empty and slot 3 repeats Alpha with blanks; neither adds a project or counts as
    // skipped. Broken, whose file has no SchedlerEnable, is the one skipped, and a Type mismatch
    // is logged.
    writeProject(
        QStringLiteral("Alpha"),
        "[Schedler]\r\nNumLink=30\r\nSchedlerEnable=True\r\nSentReport=-1\r\nFrequency=1\r\n"
        "StartDate=3/5/2024\r\nNextLookUp=junk\r\nReportTo=a@b.c\r\nCC=c@d.e\r\nSubject=Weekly\r\n"
        "KeywordURL=True\r\nEngineSummary=False\r\nRankingDetail=-1\r\nTopPosOnly=true\r\n"
        "[URL]\r\nNumURL=6\r\n1=own.com|0\r\n2=rival.com|True\r\n3=other.com|-1\r\n4=\r\n5=one.com|1\r\n"
        "6=no.com|False\r\n"
        "[Engine]\r\nNumEngine=3\r\n1= Google \r\n2=Gone Engine\r\n3=MSN\r\n");
    // Written by the old version in Windows-1252: "café" with 0xE9.
    write(QStringLiteral("Projects/Alpha/Keywords.dat"),
          "caf\xe9;1\r\nhalf;0.5\r\nzero;0\r\ntext;abc\r\n;1\r\n\r\nsame;1\r\nSAME;1\r\nafter;1;extra\r\n");
    writeProject(QStringLiteral("Broken"), "[Schedler]\r\nNumLink=10\r\n");
    writeProject(QStringLiteral("Beta"),
                 "[Schedler]\r\nSchedlerEnable=0\r\n[URL]\r\nNumURL=0\r\n1=x.com|0\r\n");

    auto projects = import();
    ASSERT_TRUE(projects);
    EXPECT_EQ(imported, 2);
    EXPECT_EQ(skipped, 1);
    ASSERT_EQ(projects->Count(), 2);
    EXPECT_TRUE(
        log().contains(QStringLiteral("clsImportPreviousProjects_ImportV4Projects_Error: Type mismatch")));

    // The lowercase alpha finds Alpha, so lookup by name ignores case.
    const clsProject& alpha = *projects->Item(QStringLiteral("alpha"));
    EXPECT_TRUE(clsProject::IsValidProjectID(alpha.ID()));
    EXPECT_EQ(alpha.LinksNum(), 30);
    // SentReport=-1 and TopPosOnly=true both read as true. The junk NextLookUp falls back to
    // StartDate, and the missing start time and last lookup are 0.
    EXPECT_TRUE(alpha.SchedulerEnable() && alpha.SentReport() && alpha.TopPosOnly());
    EXPECT_EQ(alpha.Frequency(), 1);
    EXPECT_EQ(alpha.StartDate(), vb::DateSerial(2024, 3, 5));
    EXPECT_EQ(alpha.NextLookup(), alpha.StartDate());
    EXPECT_EQ(alpha.StartTime(), 0.0);
    EXPECT_EQ(alpha.LastLookup(), 0.0);
    // KeywordURL=True turns on grouping by both URL and keyword, and EngineSummary=False leaves
    // grouping by engine off.
    EXPECT_TRUE(alpha.ReportGroupbyURL() && alpha.ReportGroupbyKeyword());
    EXPECT_FALSE(alpha.ReportGroupbyEngine());
    EXPECT_EQ(alpha.RankingDetailReport(), QStringLiteral("True"));
    EXPECT_EQ(alpha.Subject(), QStringLiteral("Weekly"));

    QStringList sites;
    for (const URLPtr& site : *alpha.URLs())
        sites << site->URL() + QLatin1Char('=') + QString::number(site->IsCompetitor());
    // Only True or -1 make a competitor, stored as -1; a flag of 1 or False gives an own site (0).
    // Slot 4 is empty and adds nothing.
    EXPECT_EQ(sites, (QStringList{"own.com=0", "rival.com=-1", "other.com=-1", "one.com=0", "no.com=0"}));

    // Engine names are trimmed, "Gone Engine" is dropped as an engine the project does not accept,
    // and Item indexes from 1.
    ASSERT_EQ(alpha.Engines()->Count(), 2);
    EXPECT_EQ(alpha.Engines()->Item(1), QStringLiteral("Google"));
    EXPECT_EQ(alpha.Engines()->Item(2), QStringLiteral("MSN"));

    QStringList keywords;
    for (const KeywordPtr& keyword : *alpha.Keywords())
        keywords << keyword->Keyword() + QLatin1Char('=') + QString::number(keyword->Optimize());
    EXPECT_EQ(keywords,
              (QStringList{QStringLiteral("café=1"), "half=1", "zero=0", "text=0", "same=1", "after=1"}));
    EXPECT_TRUE(log().contains(QStringLiteral("clsImportPreviousProjects_LoadKeywords_Error: ")));

    const clsProject& beta = *projects->Item(QStringLiteral("Beta"));
    EXPECT_EQ(beta.URLs()->Count(), 0);
    EXPECT_EQ(beta.Engines()->Count(), 0);
    EXPECT_EQ(beta.Keywords()->Count(), 0);
    EXPECT_NE(beta.ID(), alpha.ID());
}

TEST_F(ImportV4, ImportedKeywordsReadBackUnchangedFromTheKeywordFile) {
    write(QStringLiteral("project.dat"), "[Accounts]\r\nLast=1\r\n1=Alpha\r\n");
    writeProject(QStringLiteral("Alpha"), "[Schedler]\r\nSchedlerEnable=True\r\n");
    QByteArray lines;
    QStringList expected;
    // Each kListFieldNames text is written with optimize 1. After SaveKeywords and a fresh
    // LoadKeywords by ID, only the storable ones remain, in file order.
    for (const ListFieldName& name : kListFieldNames) {
        lines += QByteArray(name.text) + ";1\r\n";
        if (name.storable)
            expected << QString::fromLatin1(name.text) + QStringLiteral("=1");
    }
    write(QStringLiteral("Projects/Alpha/Keywords.dat"), lines);

    auto projects = import();
    ASSERT_TRUE(projects);
    ASSERT_EQ(projects->Count(), 1);
    const ProjectPtr alpha = projects->Item(1);
    ASSERT_TRUE(alpha->SaveKeywords());
    clsProject reloaded;
    reloaded.setID(alpha->ID());
    reloaded.LoadKeywords();
    QStringList keywords;
    for (const KeywordPtr& keyword : *reloaded.Keywords())
        keywords << keyword->Keyword() + QLatin1Char('=') + QString::number(keyword->Optimize());
    EXPECT_EQ(keywords, expected);
    EXPECT_TRUE(log().contains(QStringLiteral("keyword 'rival.com#|' skipped")));
}

TEST_F(ImportV4, NamesThatCannotBeProjectNamesOrPathPartsAreSkipped) {
    // ".." and "a/b" would be path parts and x#|#y cannot be a project name, so those three are
    // skipped. The Good.dat written outside the v4 folder must not be read for any of them. Odd's
    // Frequency of 12 falls back to 0, while Good keeps 2.
    write(QStringLiteral("project.dat"),
          "[Accounts]\r\nLast=5\r\n1=..\r\n2=a/b\r\n3=x#|#y\r\n4=Good\r\n5=Odd\r\n");
    writeProject(QStringLiteral("Good"), "[Schedler]\r\nSchedlerEnable=True\r\nFrequency=2\r\n");
    writeProject(QStringLiteral("Odd"), "[Schedler]\r\nSchedlerEnable=True\r\nFrequency=12\r\n");
    tree.writeFile(tree.path(QStringLiteral("Good.dat")), "[Schedler]\r\nSchedlerEnable=True\r\n");

    auto projects = import();
    ASSERT_TRUE(projects);
    EXPECT_EQ(imported, 2);
    EXPECT_EQ(skipped, 3);
    EXPECT_EQ(projects->Item(QStringLiteral("Good"))->Frequency(), 2);
    EXPECT_EQ(projects->Item(QStringLiteral("Odd"))->Frequency(), 0);
}

TEST_F(ImportV4, MissingListTellsTheUserAndImportsNothing) {
    // Without project.dat the importer returns an empty, non-null collection and shows one
    // information box titled Import Project with the expected path.
    auto projects = import();
    ASSERT_TRUE(projects);
    EXPECT_EQ(projects->Count(), 0);
    ASSERT_EQ(messageBoxes().size(), 1);
    EXPECT_EQ(messageBoxes().front().text,
              QStringLiteral("The file:'") + v4() +
                  QStringLiteral(
                      "/project.dat' not found. Please make sure to select correct path where the projects "
                      "been imported from."));
    EXPECT_EQ(messageBoxes().front().title, QStringLiteral("Import Project"));
    EXPECT_EQ(messageBoxes().front().flags, UiServices::vbInformation);
}

TEST_F(ImportV4, EveryImportGivesFreshIDs) {
    write(QStringLiteral("project.dat"), "[Accounts]\r\nLast=1\r\n1=Alpha\r\n");
    writeProject(QStringLiteral("Alpha"), "[Schedler]\r\nSchedlerEnable=False\r\n");
    QSet<QString> ids;
    // Three imports of one folder must give three distinct IDs, so the ID is generated on each
    // import rather than taken from the file or the name.
    for (int i = 0; i < 3; ++i)
        ids.insert(import()->Item(1)->ID());
    EXPECT_EQ(ids.size(), 3);
}

} // namespace
