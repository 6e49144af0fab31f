#include "platform/vb/LoopTurn.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <thread>

namespace {

void runPostedEvents() {
    QCoreApplication::sendPostedEvents();
}

// Work of one turn runs after the turn, in the order given, and what it adds joins the same run.
TEST(LoopTurnTest, WorkOfOneTurnRunsOnceTheTurnEndsInOrder) {
    QStringList ran;
    ASSERT_TRUE(loopturn::atEnd([&] { ran << "a"; }));
    ASSERT_TRUE(loopturn::atEnd([&] {
        ran << "b";
        loopturn::atEnd([&] { ran << "c"; });
    }));
    EXPECT_TRUE(ran.isEmpty()) << "never from inside the call";
    runPostedEvents();
    EXPECT_EQ(ran, QStringList({"a", "b", "c"}));
    runPostedEvents();
    EXPECT_EQ(ran.size(), 3) << "each piece of work runs once";
}

// Inside a batch the work waits for the outermost batch to close, and needs no event loop turn.
TEST(LoopTurnTest, WorkInsideABatchRunsWhenTheOutermostBatchCloses) {
    QStringList ran;
    {
        loopturn::Batch outer;
        {
            loopturn::Batch inner;
            loopturn::atEnd([&] { ran << "first"; });
        }
        EXPECT_TRUE(ran.isEmpty());
        loopturn::atEnd([&] { ran << "second"; });
    }
    EXPECT_EQ(ran, QStringList({"first", "second"}));
    runPostedEvents();
    EXPECT_EQ(ran.size(), 2);
}

// A thread without an event loop gets no promise it cannot keep.
TEST(LoopTurnTest, AThreadWithoutAnEventLoopIsRefused) {
    bool accepted = true, ran = false;
    std::thread plain([&] { accepted = loopturn::atEnd([&] { ran = true; }); });
    plain.join();
    EXPECT_FALSE(accepted);
    EXPECT_FALSE(ran);
}

} // namespace
