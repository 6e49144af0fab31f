#pragma once

#include <functional>

// Work an event loop's thread wants done once it has handled what is in front of it: every call
// of one turn shares one queued event, so a burst of replies costs the loop one wake-up, not one
// per reply. Used for notices and for waking worker threads.
namespace loopturn {

// Runs `work` on the calling thread at the end of the current turn of its event loop, or when the
// outermost open Batch of the thread closes. False (and `work` is dropped) when the thread has no
// event loop and no Batch is open.
bool atEnd(std::function<void()> work);

// While a Batch is open on a thread, work handed to atEnd waits for it to close and then runs
// without a queued event: a handler of many replies opens one around all of them.
class Batch {
public:
    Batch();
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
};

} // namespace loopturn
