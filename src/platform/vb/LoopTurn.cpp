/*
 * Defers callbacks to the end of the calling thread's current event-loop turn, using one
 * ThreadTurn per thread to hold the pending work. atEnd appends to that thread's list and, unless
 * a flush is already posted, queues one call on the thread's context object. While a Batch is
 * open, the work waits instead until the outermost Batch destructor flushes it.
 */
#include "platform/vb/LoopTurn.h"

#include <QAbstractEventDispatcher>
#include <QObject>
#include <QThread>
#include <memory>
#include <vector>

namespace loopturn {
namespace {

struct ThreadTurn {
    QObject context; // lives as long as the thread, so a queued flush is never lost
    std::vector<std::function<void()>> pending;
    bool posted = false;
    int batches = 0;

    // Work added while this runs joins the same flush.
    void flush() {
        // Counting the flush as a batch makes atEnd calls from inside the work append to pending
        // without posting, so this loop runs them.
        ++batches;
        while (!pending.empty()) {
            std::vector<std::function<void()>> work;
            work.swap(pending);
            for (auto& item : work)
                item();
        }
        --batches;
    }
};

ThreadTurn& threadTurn() {
    thread_local std::unique_ptr<ThreadTurn> turn = std::make_unique<ThreadTurn>();
    return *turn;
}

} // namespace

bool atEnd(std::function<void()> work) {
    ThreadTurn& turn = threadTurn();
    if (turn.batches > 0) {
        turn.pending.push_back(std::move(work));
        return true;
    }
    if (!QThread::currentThread()->eventDispatcher())
        return false;
    turn.pending.push_back(std::move(work));
    if (!turn.posted) {
        turn.posted = true;
        QMetaObject::invokeMethod(
            &turn.context,
            [&turn] {
                turn.posted = false;
                turn.flush();
            },
            Qt::QueuedConnection);
    }
    return true;
}

Batch::Batch() {
    ++threadTurn().batches;
}

Batch::~Batch() {
    ThreadTurn& turn = threadTurn();
    if (--turn.batches == 0)
        turn.flush();
}

} // namespace loopturn
