// When the scheduler finds a project due, and how one tick walks the project list.
#include "mainwindow/LookupSchedule.h"
#include "core/modGlobals.h"
#include "platform/storage/FileGroup.h"
#include "platform/storage/IniFile.h"
#include "projects/clsProject.h"
#include "support/TempTree.h"

#include <QFile>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace {

using vb::DateSerial;
using vb::TimeSerial;

struct DueCase {
    const char* name;
    bool enabled;
    vb::Date startDate, nextLookup, startTime, now;
    bool due;
};

TEST(LookupSchedule, DueOnceNowReachesTheStartTimeOfTheNextDate) {
    const vb::Date day = DateSerial(2025, 3, 10);
    const DueCase cases[] = {
        {"scheduling off", false, day - 30, day, TimeSerial(9, 0, 0), day + TimeSerial(12, 0, 0), false},
        {"next date, before the start time", true, day - 30, day, TimeSerial(9, 0, 0),
         day + TimeSerial(8, 59, 59), false},
        {"next date, at the start minute", true, day - 30, day, TimeSerial(9, 0, 0),
         day + TimeSerial(9, 0, 0), true},
        {"next date, after the start time", true, day - 30, day, TimeSerial(9, 0, 0),
         day + TimeSerial(9, 1, 0), true},
        {"start time 23:59 runs at 23:59", true, day - 30, day, TimeSerial(23, 59, 0),
         day + TimeSerial(23, 59, 30), true},
        {"start time 23:59 not at 23:58", true, day - 30, day, TimeSerial(23, 59, 0),
         day + TimeSerial(23, 58, 59), false},
        {"next date still ahead", true, day - 30, day + 1, TimeSerial(0, 0, 0), day + TimeSerial(23, 59, 0),
         false},
        {"missed while not running: waits for the start time", true, day - 30, day - 3, TimeSerial(18, 0, 0),
         day + TimeSerial(7, 0, 0), false},
        {"missed while not running: runs at the start minute", true, day - 30, day - 3, TimeSerial(18, 0, 0),
         day + TimeSerial(18, 0, 0), true},
        {"due yesterday at 22:00, not at 09:00 today", true, day - 30, day - 1, TimeSerial(22, 0, 0),
         day + TimeSerial(9, 0, 0), false},
        {"due yesterday at 22:00, runs at 22:00 today", true, day - 30, day - 1, TimeSerial(22, 0, 0),
         day + TimeSerial(22, 0, 30), true},
        {"due yesterday at 23:59, runs at 23:59 today", true, day - 30, day - 1, TimeSerial(23, 59, 0),
         day + TimeSerial(23, 59, 0), true},
        {"start date passed, never looked up: waits for the start time", true, day - 5, 0,
         TimeSerial(10, 0, 0), day + TimeSerial(9, 59, 59), false},
        {"start date ahead", true, day + 2, day - 7, TimeSerial(0, 0, 0), day + TimeSerial(12, 0, 0), false},
        {"first day: waits for the start time", true, day, day - 7, TimeSerial(10, 0, 0),
         day + TimeSerial(9, 0, 0), false},
        {"first day after the start time", true, day, 0, TimeSerial(10, 0, 0), day + TimeSerial(10, 30, 0),
         true},
    };
    for (const DueCase& c : cases) {
        clsProject project;
        project.setSchedulerEnable(c.enabled);
        project.setStartDate(c.startDate);
        project.setNextLookup(c.nextLookup);
        project.setStartTime(c.startTime);
        EXPECT_EQ(lookupSchedule::IsDue(project, c.now), c.due) << c.name;
    }
}

TEST(LookupSchedule, OneTickRunsTheFirstDueProjectAndTheNextTickGoesOnFromThere) {
    std::vector<bool> due{false, true, true, false}; // positions 1..4
    const auto count = [&] { return static_cast<int>(due.size()); };
    std::vector<int> examined;
    const auto dueAt = [&](int position) {
        examined.push_back(position);
        return static_cast<bool>(due[position - 1]);
    };
    int index = 0;
    EXPECT_EQ(lookupSchedule::NextDue(index, count, dueAt), 2);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(lookupSchedule::NextDue(index, count, dueAt), 3); // the other due project, on the next tick
    EXPECT_EQ(lookupSchedule::NextDue(index, count, dueAt), 0); // 4, then the end: no wrap in one tick
    EXPECT_EQ(index, 5);
    EXPECT_EQ(lookupSchedule::NextDue(index, count, dueAt), 2); // starts again at the first
    EXPECT_EQ(examined, (std::vector<int>{1, 2, 3, 4, 1, 2}));

    // A list that shrank below the index starts over; an empty list does nothing.
    due = {true};
    index = 3;
    EXPECT_EQ(lookupSchedule::NextDue(index, count, dueAt), 1);
    due.clear();
    index = 0;
    EXPECT_EQ(lookupSchedule::NextDue(index, count, dueAt), 0);
}

TEST(LookupSchedule, AFailureReachesTheCallerWithTheIndexOnTheFailingProject) {
    const auto count = [] { return 3; };
    int index = 0;
    EXPECT_THROW(lookupSchedule::NextDue(index, count,
                                         [](int position) -> bool {
                                             if (position == 2)
                                                 throw std::runtime_error("unreadable");
                                             return false;
                                         }),
                 std::runtime_error);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(lookupSchedule::NextDue(index, count, [](int position) { return position == 3; }), 3);
}

TEST(LookupSchedule, ANextDateThatCouldNotBeStoredHoldsUntilAStoredOneReplacesIt) {
    const vb::Date day = DateSerial(2025, 3, 10);
    const QString id = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    clsProject project; // as read from a file that kept the old date
    project.setID(id);
    project.setSchedulerEnable(true);
    project.setStartDate(day - 30);
    project.setNextLookup(day);
    project.setStartTime(TimeSerial(9, 0, 0));
    const vb::Date later = day + TimeSerial(15, 0, 0);

    lookupSchedule::UnstoredDates unstored;
    EXPECT_TRUE(lookupSchedule::IsDue(project, later, &unstored));
    // The user is told at the first failure of the run, for each project, in any letter case.
    EXPECT_TRUE(unstored.Record(id.toLower(), day + 7, false));
    EXPECT_FALSE(unstored.Record(id, day + 7, false));
    EXPECT_TRUE(unstored.Record(QStringLiteral("FEDCBA9876543210FEDCBA9876543210"), day + 14, false));
    EXPECT_FALSE(lookupSchedule::IsDue(project, later, &unstored));
    EXPECT_FALSE(lookupSchedule::IsDue(project, day + 6 + TimeSerial(23, 59, 0), &unstored));
    EXPECT_TRUE(lookupSchedule::IsDue(project, day + 7 + TimeSerial(9, 0, 0), &unstored));
    EXPECT_EQ(unstored.NextLookup(project), day + 7);

    // A later date in the file wins; an earlier one does not bring the run back.
    project.setNextLookup(day + 9);
    EXPECT_EQ(unstored.NextLookup(project), day + 9);
    project.setNextLookup(day + 1);
    EXPECT_EQ(unstored.NextLookup(project), day + 7);

    // Once a date is stored the file's date counts again, and a new failure is not told twice.
    EXPECT_FALSE(unstored.Record(id, day + 14, true));
    EXPECT_EQ(unstored.NextLookup(project), day + 1);
    EXPECT_FALSE(unstored.Record(id, day + 21, false));
    EXPECT_EQ(unstored.NextLookup(project), day + 21);
}

class KeptClaimTest : public TempTreeTest {
protected:
    void SetUp() override {
        m_oldWorkingFolder = g_sWorkingFolder;
        g_sWorkingFolder = tree.workingFolder();
    }
    void TearDown() override { g_sWorkingFolder = m_oldWorkingFolder; }

private:
    QString m_oldWorkingFolder;
};

// A date kept after a run could not store it is written at the first try that can, and its claim
// is kept until then: another holder cannot have it. It is written only over the date the file held
// when its run was claimed: a date saved since (the user's, earlier or later) stands, and the kept
// date and its claim go all the same.
TEST_F(KeptClaimTest, AKeptDateIsStoredAtTheFirstTryThatCanOnlyOverTheDateItsRunStartedFrom) {
    const vb::Date day = DateSerial(2025, 3, 10);
    const struct {
        const char* name;
        vb::Date inFile; // the file's date once it can be written
        vb::Date stored;
        bool savedMeanwhile;
    } cases[] = {
        {"the file still holds the date the run started from", day, day + 7, false},
        {"a later date was saved since", day + 9, day + 9, true},
        {"an earlier date was saved since", day + 3, day + 3, true},
    };
    for (const auto& c : cases) {
        const QString id = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
        auto project = std::make_shared<clsProject>();
        project->setID(id);
        const QString folder = project->GetPath();
        const QString setting = folder + QStringLiteral("/Setting.dat");
        tree.writeFile(
            setting, "[Setting]\r\nName=Tents\r\nStartDate=" + clsProject::FormatINIDate(day - 30).toUtf8() +
                         "\r\nNextLookup=" + clsProject::FormatINIDate(day).toUtf8() + "\r\n");
        const QString other = QStringLiteral(".scheduled-lookup");
        const auto anotherHolderHasIt = [&] {
            return filegroup::TaskLock(folder, other).state() == filegroup::FolderLock::State::Held;
        };
        ASSERT_TRUE(QFile::setPermissions(setting, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));

        lookupSchedule::UnstoredDates unstored;
        unstored.Record(id, day + 7, false);
        unstored.KeepUntilStored(project, day, day + 7, project->ClaimScheduledLookup());
        EXPECT_TRUE(unstored.StoreKept().empty()) << c.name;
        EXPECT_TRUE(unstored.HoldsClaim(folder)) << c.name;
        EXPECT_FALSE(anotherHolderHasIt()) << c.name;

        ASSERT_TRUE(QFile::setPermissions(setting, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                       QFile::ReadOther));
        ASSERT_TRUE(IniFile::write(setting, QStringLiteral("Setting"), QStringLiteral("NextLookup"),
                                   clsProject::FormatINIDate(c.inFile)));
        const auto stored = unstored.StoreKept();
        ASSERT_EQ(stored.size(), 1u) << c.name;
        EXPECT_EQ(stored[0].next, c.stored) << c.name;
        EXPECT_EQ(stored[0].savedMeanwhile, c.savedMeanwhile) << c.name;
        EXPECT_EQ(IniFile::read(setting, QStringLiteral("Setting"), QStringLiteral("NextLookup")),
                  clsProject::FormatINIDate(c.stored))
            << c.name;
        EXPECT_FALSE(unstored.HoldsClaim(folder)) << c.name;
        EXPECT_TRUE(anotherHolderHasIt()) << c.name;
        // The file's date counts again.
        clsProject read;
        read.setNextLookup(c.inFile);
        read.setID(id);
        EXPECT_EQ(unstored.NextLookup(read), c.inFile) << c.name;
        EXPECT_TRUE(unstored.StoreKept().empty()) << c.name;
    }
}

// A kept claim taken by a new run of the project is that run's until it ends: a try meanwhile
// writes nothing and keeps the date, which the run may still need; a claim handed back is tried as
// before, from the date the first run started from.
TEST_F(KeptClaimTest, AClaimOutWithARunIsLeftToThatRun) {
    const vb::Date day = DateSerial(2025, 3, 10);
    const QString id = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    auto project = std::make_shared<clsProject>();
    project->setID(id);
    const QString folder = project->GetPath();
    const QString setting = folder + QStringLiteral("/Setting.dat");
    tree.writeFile(setting,
                   "[Setting]\r\nName=Tents\r\nStartDate=" + clsProject::FormatINIDate(day - 30).toUtf8() +
                       "\r\nNextLookup=" + clsProject::FormatINIDate(day).toUtf8() + "\r\n");
    lookupSchedule::UnstoredDates unstored;
    unstored.Record(id, day + 7, false);
    unstored.KeepUntilStored(project, day, day + 7, project->ClaimScheduledLookup());

    vb::Date startedFrom = 0;
    std::unique_ptr<filegroup::TaskLock> claim = unstored.TakeClaim(folder, startedFrom);
    ASSERT_TRUE(claim);
    EXPECT_EQ(startedFrom, day);
    EXPECT_TRUE(unstored.StoreKept().empty());
    EXPECT_EQ(IniFile::read(setting, QStringLiteral("Setting"), QStringLiteral("NextLookup")),
              clsProject::FormatINIDate(day));
    clsProject read;
    read.setID(id);
    read.setNextLookup(day);
    EXPECT_EQ(unstored.NextLookup(read), day + 7);

    unstored.ReturnClaim(claim);
    EXPECT_TRUE(unstored.HoldsClaim(folder));
    const auto stored = unstored.StoreKept();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].next, day + 7);
    EXPECT_FALSE(stored[0].savedMeanwhile);
    EXPECT_EQ(IniFile::read(setting, QStringLiteral("Setting"), QStringLiteral("NextLookup")),
              clsProject::FormatINIDate(day + 7));
}

} // namespace
