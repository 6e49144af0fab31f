#pragma once

#include "mainwindow/RankingGridFill.h"

#include <functional>

namespace RankingGridFill {
// Reaches the filler's one worker thread, so a test can order what it runs against the window's.
struct ReportGridFillerTestAccess {
    // Runs `work` on the worker, after what it was given before and before what comes after.
    static void runOnWorker(ReportGridFiller& filler, std::function<void()> work) {
        filler.m_worker.start(std::move(work));
    }
    // Waits until the worker has run everything it was given (what it shows stays queued).
    static void waitForWorker(ReportGridFiller& filler) { filler.m_worker.waitForDone(); }
};
} // namespace RankingGridFill
