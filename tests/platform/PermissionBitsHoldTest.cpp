#include "support/ReadOnlyFolder.h"
#include "support/TempTree.h"

#include <QFile>
#include <array>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sched.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Whether this thread may open a file for writing that its permission bits keep read-only.
bool canWritePast(const QString& readOnlyFile) {
    const int fd = ::open(QFile::encodeName(readOnlyFile).constData(), O_WRONLY);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// Keeps the calling thread, and the threads it starts meanwhile, on the processor it runs on: a
// thread it starts then mostly waits for that processor until the calling thread sleeps.
class OneProcessor {
public:
    OneProcessor() {
        CPU_ZERO(&m_previous);
        const int current = ::sched_getcpu();
        if (current < 0 || ::sched_getaffinity(0, sizeof m_previous, &m_previous) != 0)
            return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(current, &one);
        m_pinned = ::sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~OneProcessor() {
        if (m_pinned)
            ::sched_setaffinity(0, sizeof m_previous, &m_previous);
    }
    OneProcessor(const OneProcessor&) = delete;
    OneProcessor& operator=(const OneProcessor&) = delete;

private:
    cpu_set_t m_previous;
    bool m_pinned = false;
};

// A file that only a thread with the right to write past permission bits may open for writing.
class PermissionBitsHoldTest : public TempTreeTest {
protected:
    void SetUp() override {
        file = tree.path(QStringLiteral("read-only.txt"));
        tree.writeFile(file, "kept");
        QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        if (!canWritePast(file))
            GTEST_SKIP() << "this test does not run with the right to write past permission bits";
    }

    QString file;
};

// A pool keeps the threads started under a hold for later tests: none may keep the hold's condition.
TEST_F(PermissionBitsHoldTest, AThreadStartedUnderTheHoldHasItsRightsBackAfterIt) {
    std::mutex mutex;
    std::condition_variable changed;
    int step = 0; // 1: the thread has looked under the hold; 2: the hold has ended
    bool writableUnderTheHold = true;
    bool writableAfterIt = false;
    std::optional<std::thread> worker;
    {
        const PermissionBitsHold hold;
        worker.emplace([&] {
            std::unique_lock lock(mutex);
            writableUnderTheHold = canWritePast(file);
            step = 1;
            changed.notify_all();
            changed.wait(lock, [&] { return step == 2; }); // parked while the hold ends
            writableAfterIt = canWritePast(file);
        });
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return step == 1; });
        EXPECT_FALSE(canWritePast(file));
    }
    EXPECT_TRUE(canWritePast(file));
    {
        const std::lock_guard lock(mutex);
        step = 2;
    }
    changed.notify_all();
    worker->join();
    EXPECT_FALSE(writableUnderTheHold);
    EXPECT_TRUE(writableAfterIt);
}

// A thread blocks every signal until it has started: a hold that ends right after starting threads
// finds some of them still starting, and must wait for them rather than give up on them.
TEST_F(PermissionBitsHoldTest, ThreadsStillStartingWhenTheHoldEndsHaveTheirRightsBack) {
    constexpr int kRounds = 30;
    constexpr int kThreadsPerRound = 4;
    const OneProcessor pinned; // so the threads are still starting when the hold ends
    for (int round = 0; round < kRounds && !HasFailure(); ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        std::mutex mutex;
        std::condition_variable changed;
        bool holdEnded = false;
        std::array<bool, kThreadsPerRound> writableAfterIt{};
        std::vector<std::thread> threads;
        {
            const PermissionBitsHold hold;
            for (int i = 0; i < kThreadsPerRound; ++i)
                threads.emplace_back([&, i] {
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [&] { return holdEnded; });
                    writableAfterIt[i] = canWritePast(file);
                });
        }
        {
            const std::lock_guard lock(mutex);
            holdEnded = true;
        }
        changed.notify_all();
        for (std::thread& thread : threads)
            thread.join();
        for (int i = 0; i < kThreadsPerRound; ++i)
            EXPECT_TRUE(writableAfterIt[i]) << "thread " << i;
    }
}

// A runtime that takes signals in first (ThreadSanitizer) may let the hold's signal go without
// running its handler: the thread must be signalled again, not left without its rights.
TEST_F(PermissionBitsHoldTest, AThreadWhoseFirstSignalIsTakenWithoutItsHandlerHasItsRightsBack) {
    const int signal = PermissionBitsHold::giveBackSignal();
    std::mutex mutex;
    std::condition_variable changed;
    int step = 0; // 1: the thread holds the signal back; 2: the hold has ended
    bool writableUnderTheHold = true;
    bool writableAfterIt = false;
    std::optional<std::thread> worker;
    {
        const PermissionBitsHold hold;
        worker.emplace([&] {
            sigset_t only;
            sigemptyset(&only);
            sigaddset(&only, signal);
            pthread_sigmask(SIG_BLOCK, &only, nullptr);
            // Only a thread without the rights is signalled: one that has them waits for nothing.
            const bool held = !canWritePast(file);
            {
                const std::lock_guard lock(mutex);
                writableUnderTheHold = !held;
                step = 1;
            }
            changed.notify_all();
            siginfo_t taken;
            while (held && sigwaitinfo(&only, &taken) != signal) {
            }
            pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return step == 2; });
            writableAfterIt = canWritePast(file);
        });
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return step == 1; });
    }
    {
        const std::lock_guard lock(mutex);
        step = 2;
    }
    changed.notify_all();
    worker->join();
    EXPECT_FALSE(writableUnderTheHold);
    EXPECT_TRUE(writableAfterIt);
}

// A thread without its rights may start another right after the ending hold has listed the threads,
// and have its own rights back before the hold looks at it: the new thread must not be missed.
TEST_F(PermissionBitsHoldTest, AThreadStartedAfterTheListingByOneThatThenHasItsRightsHasThemBackToo) {
    const int signal = PermissionBitsHold::giveBackSignal();
    std::mutex mutex;
    std::condition_variable changed;
    bool listed = false; // the hold has listed the threads once
    int step = 0; // 1: the inner thread is started, the outer one has its rights; 2: the hold has ended
    bool outerHeldWhenStarting = false;
    bool innerWritableAfterIt = false;
    std::optional<std::thread> outer;
    std::optional<std::thread> inner;
    PermissionBitsHold::setAfterListing([&] {
        std::unique_lock lock(mutex);
        if (listed)
            return;
        listed = true;
        changed.notify_all();
        changed.wait(lock, [&] { return step >= 1; });
    });
    struct HookReset {
        ~HookReset() { PermissionBitsHold::setAfterListing({}); }
    } const hookReset;
    {
        const PermissionBitsHold hold;
        if (canWritePast(file)) // a hold that took nothing lists no thread
            GTEST_SKIP() << "the hold cannot take the right away here";
        outer.emplace([&] {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return listed; });
            outerHeldWhenStarting = !canWritePast(file);
            inner.emplace([&] {
                std::unique_lock innerLock(mutex);
                changed.wait(innerLock, [&] { return step == 2; });
                innerWritableAfterIt = canWritePast(file);
            });
            ::raise(signal); // its own rights back, as the hold's signal gives them
            step = 1;
            changed.notify_all();
        });
    }
    {
        const std::lock_guard lock(mutex);
        step = 2;
    }
    changed.notify_all();
    outer->join();
    inner->join();
    EXPECT_TRUE(outerHeldWhenStarting);
    EXPECT_TRUE(innerWritableAfterIt);
}

} // namespace
