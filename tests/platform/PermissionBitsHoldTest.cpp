#include "support/ReadOnlyFolder.h"
#include "support/TempTree.h"

#include <QFile>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

namespace {

class PermissionBitsHoldTest : public TempTreeTest {};

// Whether this thread may open a file for writing that its permission bits keep read-only.
bool canWritePast(const QString& readOnlyFile) {
    const int fd = ::open(QFile::encodeName(readOnlyFile).constData(), O_WRONLY);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// A pool keeps the threads started under a hold for later tests: none may keep the hold's condition.
TEST_F(PermissionBitsHoldTest, AThreadStartedUnderTheHoldHasItsRightsBackAfterIt) {
    const QString file = tree.path(QStringLiteral("read-only.txt"));
    tree.writeFile(file, "kept");
    QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    if (!canWritePast(file))
        GTEST_SKIP() << "this test does not run with the right to write past permission bits";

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

} // namespace
