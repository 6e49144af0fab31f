#include "MainLookupFixture.h"
#include "platform/vb/VbDate.h"
#include "support/HeldFolder.h"

namespace {

// Another running copy holds the folder of a due project and does not go on. The tick runs on the
// window's thread, so it leaves that project at once, not after a wait; it starts nothing for it,
// asks nothing, and says so in Error.log once while the folder stays held, not at every tick. Once
// the folder is free, a later tick runs the project.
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
    {
        HeldFolder holder(tents.GetPath());
        ASSERT_TRUE(holder.held());
        for (int tick = 1; tick <= 3; ++tick) {
            const auto started = std::chrono::steady_clock::now();
            frmMainTestAccess::schedulerTick(*window);
            // Bounded by half the wait, which leaves a loaded machine room: a waiting tick takes all of it.
            EXPECT_LT(std::chrono::steady_clock::now() - started, filegroup::kFolderLockWait / 2) << tick;
            EXPECT_FALSE(window->isAutoLookingUp()) << tick;
        }
        EXPECT_EQ(server.requestCount(), 0);
        EXPECT_EQ(log().count(tickLine), 1) << log().toStdString();
        EXPECT_EQ(log().count(inUseLine), 1) << log().toStdString();
        EXPECT_TRUE(tree.fakeUi.callsOf(QStringLiteral("MsgBox")).empty())
            << messages().join('|').toStdString();
    }
    frmMainTestAccess::schedulerTick(*window);
    EXPECT_TRUE(window->isAutoLookingUp());
    ASSERT_TRUE(waitFor([&] { return !window->isAutoLookingUp(); }));
    EXPECT_EQ(storedToday(kTentsID).size(), 4);
}

} // namespace
