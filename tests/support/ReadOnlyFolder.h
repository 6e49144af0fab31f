#pragma once

#include <QString>

// Makes a folder read-only while the guard lives, also for a test that runs as root: the calling
// thread gives up the capability that lets root write past permission bits. Tests that start the
// program as a child use `dropWriteOverrideInChild` as the child's process modifier.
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
    bool m_droppedOverride = false;
};
