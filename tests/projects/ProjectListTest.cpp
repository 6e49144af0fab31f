/*
 * Checks how clsMain keeps its project list. The tests cover the project.dat format, which lines
 * loading skips, how a rename keeps order, and how the main window host is created and loaded. The
 * file holds one "name#|#ID" line per project, each ended by CRLF, followed by one blank line.
 * Each test makes a fresh clsMain through clsMain::New inside the fixture's temporary working
 * folder, so the tests share no state.
 */
#include "ProjectFixture.h"

#include "projects/MainWindowHost.h"
#include "projects/clsMain.h"

namespace {

const QString kID1 = QStringLiteral("11111111111111111111111111111111");
const QString kID2 = QStringLiteral("22222222222222222222222222222222");
const QString kID3 = QStringLiteral("33333333333333333333333333333333");
const QString kID4 = QStringLiteral("44444444444444444444444444444444");

class ProjectList : public ProjectFixture {
protected:
    QByteArray listBytes() const { return tree.readFile(work(QStringLiteral("project.dat"))); }
    void writeList(const QString& text) const {
        tree.writeFile(work(QStringLiteral("project.dat")), text.toUtf8());
    }
    // Turns IDNames into "Name=ID" strings in collection order, so one equality checks both the
    // content and the order.
    static QStringList names(const clsMain& main) {
        QStringList result;
        for (const IDNamePtr& entry : *main.IDNames())
            result << entry->Name() + QLatin1Char('=') + entry->ID();
        return result;
    }
};

TEST_F(ProjectList, SaveWritesNameAndIDLinesAndLoadsThemBack) {
    auto main = clsMain::New();
    main->IDNames()->Add(std::make_shared<clsIDName>(kID1, QStringLiteral("Alpha")), QStringLiteral("Alpha"));
    main->IDNames()->Add(std::make_shared<clsIDName>(kID2, QStringLiteral("Beta")), QStringLiteral("Beta"));
    ASSERT_TRUE(main->SaveProject());
    // Two entries give two CRLF-ended lines plus one extra CRLF that closes the list.
    EXPECT_EQ(listBytes(), ("Alpha#|#" + kID1 + "\r\nBeta#|#" + kID2 + "\r\n\r\n").toUtf8());

    auto again = clsMain::New();
    again->loadProjects();
    EXPECT_EQ(names(*again), (QStringList{"Alpha=" + kID1, "Beta=" + kID2}));
}

TEST_F(ProjectList, LoadSkipsBadLinesRepeatedNamesAndForeignIDs) {
    // Only A and B should load. "a" repeats A ignoring case, the blank line is empty, the x line
    // has two separators, one line has no separator, and Evil's ID is a relative path. B still
    // loads with kID3 even though the rejected x line carried that ID.
    writeList("A#|#" + kID1 + "\r\na#|#" + kID2 + "\r\n\r\nx#|#y#|#" + kID3 +
              "\r\nno separator\r\nEvil#|#../../etc\r\nB#|#" + kID3 + "\r\n");
    auto main = clsMain::New();
    main->loadProjects();
    EXPECT_EQ(names(*main), (QStringList{"A=" + kID1, "B=" + kID3}));
    // Of all the skipped lines, only Evil's skip is checked in the error log.
    EXPECT_TRUE(log().contains(QStringLiteral("clsMain_loadProjects_Error: project 'Evil' skipped")));
}

TEST_F(ProjectList, EmptyListSavesAsOneLineEndAndMissingFileLoadsEmpty) {
    auto main = clsMain::New();
    main->loadProjects();
    EXPECT_EQ(main->IDNames()->Count(), 0);
    ASSERT_TRUE(main->SaveProject());
    // Even an empty list writes the closing line end, and reading that file back again yields no
    // entries.
    EXPECT_EQ(listBytes(), QByteArray("\r\n"));
    main->loadProjects();
    EXPECT_EQ(main->IDNames()->Count(), 0);
}

TEST_F(ProjectList, RenameKeepsThePlaceAndNeverLosesAnEntry) {
    struct Case {
        const char* from;
        const char* to;
        QStringList want;
    };
    // Renaming B to C replaces it in place. An unknown old name (Z) changes nothing. A new name
    // already in use, even in another case (D or d), is refused with no entry lost. The old name
    // is matched ignoring case, so "d" renames D to E.
    const Case cases[] = {
        {"B", "C", {"A=" + kID1, "C=" + kID2, "D=" + kID4}},
        {"Z", "C", {"A=" + kID1, "B=" + kID2, "D=" + kID4}},
        {"B", "D", {"A=" + kID1, "B=" + kID2, "D=" + kID4}},
        {"B", "d", {"A=" + kID1, "B=" + kID2, "D=" + kID4}},
        {"d", "E", {"A=" + kID1, "B=" + kID2, "E=" + kID4}},
    };
    for (const Case& c : cases) {
        auto main = clsMain::New();
        main->IDNames()->Add(std::make_shared<clsIDName>(kID1, QStringLiteral("A")), QStringLiteral("A"));
        main->IDNames()->Add(std::make_shared<clsIDName>(kID2, QStringLiteral("B")), QStringLiteral("B"));
        main->IDNames()->Add(std::make_shared<clsIDName>(kID4, QStringLiteral("D")), QStringLiteral("D"));
        main->ChangeProjectName(QString::fromLatin1(c.from), QString::fromLatin1(c.to));
        EXPECT_EQ(names(*main), c.want) << c.from << " -> " << c.to;
        // The middle name must also be a collection key, so a rename has to update the key and not
        // only Name().
        EXPECT_TRUE(main->IDNames()->Contains(c.want[1].section(QLatin1Char('='), 0, 0)));
    }
}

TEST_F(ProjectList, MainWindowIsCreatedWithItsOwnerAndLoadedByDisplay) {
    // Records the owner passed to create, and its load fills the list through that owner, so the
    // test can see when Display triggers loading.
    struct RecordingWindow : MainWindowHost {
        std::shared_ptr<clsMain> owner;
        int loads = 0;
        void create(const std::shared_ptr<clsMain>& main) override { owner = main; }
        void load() override {
            ++loads;
            owner->loadProjects();
        }
    } window;
    writeList("A#|#" + kID1 + "\r\n\r\n");
    setMainWindowHost(&window);
    auto main = clsMain::New();
    EXPECT_EQ(window.owner, main);
    EXPECT_EQ(window.loads, 0); // created, not loaded
    main->Display();
    EXPECT_EQ(window.loads, 1);
    EXPECT_EQ(main->IDNames()->Count(), 1);
    // The host is unregistered because window is a local that ends with this test.
    setMainWindowHost(nullptr);
}

} // namespace
