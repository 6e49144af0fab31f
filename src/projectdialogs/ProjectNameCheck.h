#pragma once

#include "projects/clsIDName.h"

#include <QString>

// The rules a project name must pass wherever it is typed (project editor, rename): the name names
// a folder entry and a line of the project list, so it must be a valid file name, must not hold the
// list separator and must not be taken by another project.
namespace projectnames {

enum class NameProblem {
    None,
    Empty,             // nothing but blanks
    InvalidCharacters, // not a valid file name, not a list-file field or holds a control character
    Taken,             // another project of the list has it (without regard to case)
};

// `name` is checked trimmed. `list` may be null (no list to check against); `ownID` is the ID of the
// project being renamed, whose own entry does not count as taken ("" for a new project).
NameProblem CheckProjectName(const QString& name, const IDNameCollection* list, const QString& ownID);

} // namespace projectnames
