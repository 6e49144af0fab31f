#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// Several files of one folder replaced as one: after a failure or a crash at any moment the folder
// holds all the earlier files or all the new ones.
//
// Each new file is written whole beside its target as name + ".saving". Then a journal holding the
// earlier files (their bytes and rights, or that they did not exist) is written and synced, the
// staged files are renamed into place, the folder is synced, and removing the journal makes the
// new files the folder's content. Whoever finds a journal puts the earlier files back from it.
namespace filegroup {

struct NewFile {
    QString name; // a plain file name inside the folder
    QByteArray bytes;
};

enum class Step {
    Go,   // carry on
    Fail, // the step counts as failed: the earlier files are put back
    Stop, // the save ends here as if the process had died (tests only)
};
// Called after the n-th staged file (from 1) has been renamed into place.
using AfterRename = std::function<Step(int renamed)>;

struct Outcome {
    bool replaced = false;
    // The file (or folder) whose step failed.
    QString failed;
    // Earlier files that could not be put back: they keep the new content, and the journal stays so
    // that the next recovery tries again.
    QStringList notRestored;
};

Outcome replaceTogether(const QString& folder, const QString& journalName, const std::vector<NewFile>& files,
                        const AfterRename& afterRename = {});

struct Recovery {
    bool journalFound = false;
    bool journalUnreadable = false; // removed; the files are left as they are
    QStringList notRestored;        // as in Outcome; the journal stays
    QStringList straysRemoved;      // staged files without a journal (a save that died while staging)
};

// Undoes a replace that did not finish (its journal is there) and removes the staged files of
// `names` that a save left behind.
Recovery recover(const QString& folder, const QString& journalName, const QStringList& names);

// The suffix of a staged file.
inline const QString kStagedSuffix = QStringLiteral(".saving");

} // namespace filegroup
