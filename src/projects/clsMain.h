#pragma once

#include "projects/clsIDName.h"

#include <QString>
#include <memory>

// The project list ("project.dat" in the working folder) and the owner of the main window.
// Entries are keyed by project name (without regard to case), in the order the user sees them.
class clsMain : public std::enable_shared_from_this<clsMain> {
public:
    // Fixes the list path in the working folder of this moment, then hands the new object to the
    // main window (`create`), which stores it without loading.
    static std::shared_ptr<clsMain> New();

    const IDNameCollectionPtr& IDNames() const { return m_IDNames; }
    void setIDNames(IDNameCollectionPtr names);

    // Loads the main window.
    void Display();
    // Renames one entry in place; nothing changes when the old name is missing or the new one taken.
    void ChangeProjectName(const QString& oldName, const QString& newName);
    // Reads the list file into a new IDNames; a missing file gives an empty list.
    void loadProjects();
    // Writes IDNames to the list file; false (and a log line) when it was not written.
    bool SaveProject();

    const QString& listFile() const { return m_ListFile; }

private:
    clsMain();

    QString m_ListFile;
    IDNameCollectionPtr m_IDNames;
};

using MainPtr = std::shared_ptr<clsMain>;
