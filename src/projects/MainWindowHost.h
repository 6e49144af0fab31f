#pragma once

#include <memory>

class clsMain;

// What the project list needs of the main window, which lives in a higher layer: `create` stores
// the owner without loading the window and cannot fail; `load` loads the window (its load step
// reads the project list and opens the first project).
class MainWindowHost {
public:
    virtual ~MainWindowHost() = default;
    virtual void create(const std::shared_ptr<clsMain>& owner) = 0;
    virtual void load() = 0;
    // True once the program has begun to end (its window unloaded, or its start-up abandoned).
    virtual bool ShuttingDown() const { return false; }
};

// The installed main window, or nullptr (tests, and before the window layer installs itself).
MainWindowHost* mainWindowHost();
// Not owned; nullptr removes it.
void setMainWindowHost(MainWindowHost* host);

// Whether the program is ending. A shutdown (SIGTERM, tray Exit, end of the session) can come while
// a modal window or box waits; it releases the project list, the open project, the globals and
// the other windows, so code that comes back from one returns at once when this is true.
bool programShuttingDown();
