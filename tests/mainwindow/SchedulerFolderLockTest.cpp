#include "MainLookupFixture.h"
#include "platform/vb/VbDate.h"
#include "support/HeldFolder.h"

namespace {

// Another running copy holds the folder of a due project and does not go on: the tick leaves that
// project, says so in Error.log with no box, starts nothing for it and runs it at a later tick.
TEST_F(MainLookupTest, ADueProjectWhoseFolderAnotherCopyHoldsIsLeftForTheNextTick) {
    addProjectWithDatabase(QStringLiteral("Shoes"), kShoesID);
    addProjectWithDatabase(QStringLiteral("Tents"), kTentsID);
    makeDue(kTentsID, vb::DateSerial(2025, 3, 10));
    openShoes(false);
    tree.fakeUi.clear();
    clsProject tents;
    tents.setID(kTentsID);
    {
        HeldFolder holder(tents.GetPath());
        ASSERT_TRUE(holder.held());
        frmMainTestAccess::schedulerTick(*window);
        EXPECT_FALSE(window->isAutoLookingUp());
        EXPECT_EQ(server.requestCount(), 0);
        EXPECT_TRUE(
            log().contains(QStringLiteral("tmrScheduler_Timer: the project Tents could not be read; it is "
                                          "looked at again at the next tick")))
            << log().toStdString();
        EXPECT_TRUE(log().contains(QLatin1Char('\'') + tents.GetPath() +
                                   QStringLiteral("' is in use by another running copy of the program")))
            << log().toStdString();
        EXPECT_TRUE(tree.fakeUi.callsOf(QStringLiteral("MsgBox")).empty())
            << messages().join('|').toStdString();
    }
    frmMainTestAccess::schedulerTick(*window);
    EXPECT_TRUE(window->isAutoLookingUp());
    ASSERT_TRUE(waitFor([&] { return !window->isAutoLookingUp(); }));
    EXPECT_EQ(storedToday(kTentsID).size(), 4);
}

// The tick runs on the window's thread: a held folder is left at once, not waited for, and the log
// says so once while it stays held, not at every tick. Once free, the project is looked up.
TEST_F(MainLookupTest, ATickLeavesAHeldFolderAtOnceAndLogsItOnceWhileItStaysHeld) {
    addProjectWithDatabase(QStringLiteral("Shoes"), kShoesID);
    addProjectWithDatabase(QStringLiteral("Tents"), kTentsID);
    makeDue(kTentsID, vb::DateSerial(2025, 3, 10));
    openShoes(false);
    clsProject tents;
    tents.setID(kTentsID);
    const QString tickLine = QStringLiteral("tmrScheduler_Timer: the project Tents could not be read");
    const QString inUseLine = QLatin1Char('\'') + tents.GetPath() +
                              QStringLiteral("' is in use by another running copy of the program");
    {
        HeldFolder holder(tents.GetPath());
        ASSERT_TRUE(holder.held());
        for (int tick = 1; tick <= 3; ++tick) {
            const auto started = std::chrono::steady_clock::now();
            frmMainTestAccess::schedulerTick(*window);
            EXPECT_LT(std::chrono::steady_clock::now() - started, filegroup::kFolderLockWait / 2) << tick;
            EXPECT_FALSE(window->isAutoLookingUp()) << tick;
        }
        EXPECT_EQ(log().count(tickLine), 1) << log().toStdString();
        EXPECT_EQ(log().count(inUseLine), 1) << log().toStdString();
    }
    frmMainTestAccess::schedulerTick(*window);
    EXPECT_TRUE(window->isAutoLookingUp());
    ASSERT_TRUE(waitFor([&] { return !window->isAutoLookingUp(); }));
    EXPECT_EQ(storedToday(kTentsID).size(), 4);
}

} // namespace
