#pragma once

#include <QString>
#include <functional>

// While alive, the calling thread cannot read or write past permission bits, also when the test
// runs as root: it gives up the capabilities that let root do so, and takes them back at the end,
// in every thread started meanwhile too (threads inherit them, and a pool keeps its threads for
// later tests). A thread that cannot be given them back fails the test.
class PermissionBitsHold {
public:
    PermissionBitsHold();
    ~PermissionBitsHold();
    PermissionBitsHold(const PermissionBitsHold&) = delete;
    PermissionBitsHold& operator=(const PermissionBitsHold&) = delete;

    // The signal by which a thread started under a hold takes the rights back itself.
    static int giveBackSignal();
    // Runs in the thread ending a hold each time it has listed the process's threads, before it
    // looks at them (empty: nothing); lets a test start a thread at the worst moment.
    static void setAfterListing(std::function<void()> hook);

private:
    unsigned m_dropped = 0;
};

// Makes a folder read-only while the guard lives, also for a test that runs as root (see
// `PermissionBitsHold`). Tests that start the program as a child use `dropWriteOverrideInChild` as
// the child's process modifier.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& folder);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // True when nothing can be created in the folder now (false where the system would not let
    // the test take the right away; such a test skips).
    bool holds() const;

    // For QProcess::setChildProcessModifier: the child (and what it runs) cannot write past
    // permission bits either.
    static void dropWriteOverrideInChild();

private:
    QString m_folder;
    PermissionBitsHold m_hold;
};
