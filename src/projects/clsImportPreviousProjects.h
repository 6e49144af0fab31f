#pragma once

#include "platform/vb/Collection.h"
#include "projects/clsKeyword.h"
#include "projects/clsProject.h"

#include <QString>
#include <memory>

using ProjectCollection = vb::Collection<ProjectPtr>;
using ProjectCollectionPtr = std::shared_ptr<ProjectCollection>;

// Reads the projects of a version-4 installation folder as new projects with fresh IDs. Writes
// nothing: the caller settles name clashes with its own list and saves what it accepts.
class clsImportPreviousProjects {
public:
    // The old installation folder, without a trailing separator.
    void setV4Folder(const QString& folder) { m_V4Folder = folder; }

    // The readable projects keyed by name, in the order of the old list; the empty collection when
    // the old list is missing; null when the list itself could not be read. A project that cannot
    // be read is skipped and logged, and the others are still returned.
    ProjectCollectionPtr ImportV4Projects();

    // Counts of the last ImportV4Projects.
    int ImportedCount() const { return m_Imported; }
    int SkippedCount() const { return m_Skipped; }

private:
    void ReadProject(clsProject& project, const QString& projectFolder);
    KeywordCollectionPtr LoadKeywords(const QString& projectFolder);
    QString oldFile(const QString& folder, const QString& name) const;

    QString m_V4Folder;
    int m_Imported = 0;
    int m_Skipped = 0;
};
