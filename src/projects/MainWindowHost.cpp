/*
 * Keeps one process-wide main-window pointer, not owned here, and answers the shutdown question
 * through it.
 */
#include "projects/MainWindowHost.h"

namespace {
MainWindowHost* g_host = nullptr;
}

MainWindowHost* mainWindowHost() {
    return g_host;
}

void setMainWindowHost(MainWindowHost* host) {
    g_host = host;
}

bool programShuttingDown() {
    return g_host && g_host->ShuttingDown();
}
