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

} // namespace
