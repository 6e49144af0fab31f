#include "MainLookupFixture.h"
#include "platform/vb/VbDate.h"
#include "support/HeldFolder.h"

#include <QComboBox>

namespace {

// Another running copy holds the folder of a due project and does not go on. The tick runs on the
// window's thread, so it leaves that project at once, not after a wait, whether or not the project
// is on show; it starts nothing for it, asks nothing, and says so in Error.log once for each spell
// of the hold, not at every tick. Once the folder is free, a later tick runs the project.
TEST_F(MainLookupTest, ADueProjectWhoseFolderAnotherCopyHoldsIsLeftAtOnceForTheNextTick) {
    addProjectWithDatabase(QStringLiteral("Shoes"), kShoesID);
    addProjectWithDatabase(QStringLiteral("Tents"), kTentsID);
    makeDue(kTentsID, vb::DateSerial(2025, 3, 10));
    openShoes(false);
    tree.fakeUi.clear();
    clsProject tents;
    tents.setID(kTentsID);
    const QString tickLine = QStringLiteral(
        "tmrScheduler_Timer: the project Tents could not be read; it is looked at again at the next tick");
    const QString inUseLine = QLatin1Char('\'') + tents.GetPath() +
                              QStringLiteral("' is in use by another running copy of the program");
    const auto heldSpell = [&](int spell) {
        HeldFolder holder(tents.GetPath());
        ASSERT_TRUE(holder.held());
        for (int tick = 1; tick <= 3; ++tick) {
            const auto started = std::chrono::steady_clock::now();
            frmMainTestAccess::schedulerTick(*window);
            // Bounded by half the wait, which leaves a loaded machine room: a waiting tick takes all of it.
            EXPECT_LT(std::chrono::steady_clock::now() - started, filegroup::kFolderLockWait / 2) << tick;
            EXPECT_FALSE(window->isAutoLookingUp()) << tick;
        }
        EXPECT_EQ(log().count(tickLine), spell) << log().toStdString();
        EXPECT_EQ(log().count(inUseLine), spell) << log().toStdString();
        EXPECT_TRUE(tree.fakeUi.callsOf(QStringLiteral("MsgBox")).empty())
            << messages().join('|').toStdString();
    };
    const auto runsAtTheNextTick = [&] {
        frmMainTestAccess::schedulerTick(*window);
        EXPECT_TRUE(window->isAutoLookingUp());
        ASSERT_TRUE(waitFor([&] { return !window->isAutoLookingUp(); }));
        EXPECT_EQ(storedToday(kTentsID).size(), 4);
    };

    heldSpell(1);
    EXPECT_EQ(server.requestCount(), 0);

    // Free again and opened by the user, then held again before any tick saw it free: a spell of
    // its own. Free once more, Tents runs as the project on show.
    auto* projects = control<QComboBox>(QStringLiteral("cboProjects"));
    projects->setCurrentIndex(projects->findText(QStringLiteral("Tents")));
    emit projects->activated(projects->currentIndex());
    ASSERT_EQ(window->currentProject()->Name(), QStringLiteral("Tents"));
    heldSpell(2);
    EXPECT_EQ(server.requestCount(), 0);
    runsAtTheNextTick();

    // Due again a week on, on show, and held again: a spell of its own.
    now = QDateTime(QDate(2025, 3, 17), QTime(10, 0));
    const int requests = server.requestCount();
    heldSpell(3);
    EXPECT_EQ(server.requestCount(), requests);
    runsAtTheNextTick();
}

// Another running copy is running a project's scheduled lookup; it stores the next date only when
// the run completes. This copy starts no run of the project meanwhile, nor once the other's run has
// completed, whether or not the project is on show; the date after that runs here.
TEST_F(MainLookupTest, AScheduledLookupAnotherCopyIsRunningIsNotStartedHereToo) {
    addProjectWithDatabase(QStringLiteral("Shoes"), kShoesID);
    addProjectWithDatabase(QStringLiteral("Tents"), kTentsID);
    makeDue(kTentsID, vb::DateSerial(2025, 3, 10));
    openShoes(false);
    const auto otherCopyRuns = [&] {
        clsProject other;
        other.setID(kTentsID);
        ASSERT_TRUE(other.GetSettings());
        {
            const auto claim = other.ClaimScheduledLookup();
            ASSERT_TRUE(claim && claim->state() == filegroup::FolderLock::State::Held);
            for (int tick = 1; tick <= 3; ++tick) {
                frmMainTestAccess::schedulerTick(*window);
                EXPECT_FALSE(window->isAutoLookingUp()) << tick;
            }
            ASSERT_TRUE(other.SetNextLookupDate(vb::Today()));
        }
        frmMainTestAccess::schedulerTick(*window);
        EXPECT_FALSE(window->isAutoLookingUp());
        EXPECT_EQ(server.requestCount(), 0);
    };

    otherCopyRuns();
    auto* projects = control<QComboBox>(QStringLiteral("cboProjects"));
    projects->setCurrentIndex(projects->findText(QStringLiteral("Tents")));
    emit projects->activated(projects->currentIndex());
    ASSERT_EQ(window->currentProject()->Name(), QStringLiteral("Tents"));
    now = QDateTime(QDate(2025, 3, 17), QTime(10, 0));
    otherCopyRuns();
    EXPECT_EQ(window->statusText(4), QStringLiteral("Next LookUp: 03/24/2025"));

    now = QDateTime(QDate(2025, 3, 24), QTime(10, 0));
    frmMainTestAccess::schedulerTick(*window);
    EXPECT_TRUE(window->isAutoLookingUp());
    ASSERT_TRUE(waitFor([&] { return !window->isAutoLookingUp(); }));
    EXPECT_EQ(storedToday(kTentsID).size(), 4);
    // Let go once the run's next date is stored.
    clsProject other;
    other.setID(kTentsID);
    const auto claim = other.ClaimScheduledLookup();
    EXPECT_TRUE(claim && claim->state() == filegroup::FolderLock::State::Held);
}

} // namespace
