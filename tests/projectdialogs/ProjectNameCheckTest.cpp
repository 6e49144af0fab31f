/*
 * Checks CheckProjectName against a list of two projects: empty or blank names, names with a
 * slash, colon, tab or the '#|#' separator, names already used by another project compared without
 * regard to case and after trimming, and a project keeping its own name in other letters, which
 * the ownID argument allows.
 */
#include "projectdialogs/ProjectNameCheck.h"

#include <gtest/gtest.h>

using projectnames::CheckProjectName;
using projectnames::NameProblem;

namespace {
// Both entries are keyed by name and carry fixed 32-character IDs; Alpha's ID is passed as ownID
// below to stand for renaming Alpha.
IDNameCollection projectList() {
    IDNameCollection list;
    list.Add(std::make_shared<clsIDName>(QStringLiteral("AAAA0000AAAA0000AAAA0000AAAA0000"),
                                         QStringLiteral("Alpha")),
             QStringLiteral("Alpha"));
    list.Add(std::make_shared<clsIDName>(QStringLiteral("BBBB0000BBBB0000BBBB0000BBBB0000"),
                                         QStringLiteral("Beta")),
             QStringLiteral("Beta"));
    return list;
}
} // namespace

TEST(ProjectNameCheck, RefusesWhatCannotNameAProjectAndNamesOfOtherProjects) {
    const IDNameCollection list = projectList();
    const QString alphaID = QStringLiteral("AAAA0000AAAA0000AAAA0000AAAA0000");
    struct Case {
        const char* name;
        QString ownID;
        NameProblem expected;
    } cases[] = {
        {"", {}, NameProblem::Empty},
        {"   ", {}, NameProblem::Empty},
        {"a/b", {}, NameProblem::InvalidCharacters},
        {"a:b", {}, NameProblem::InvalidCharacters},
        {"a#|#b", {}, NameProblem::InvalidCharacters},
        {"tab\there", {}, NameProblem::InvalidCharacters},
        {"alpha", {}, NameProblem::Taken},       // new project, any letter case
        {" Beta ", alphaID, NameProblem::Taken}, // renaming onto another project's name
        {"ALPHA", alphaID, NameProblem::None},   // its own name in other letters
        {"Gamma", {}, NameProblem::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckProjectName(QString::fromUtf8(c.name), &list, c.ownID), c.expected) << c.name;
    // With no list to compare against no name is taken, so even 'Alpha' passes.
    EXPECT_EQ(CheckProjectName(QStringLiteral("Alpha"), nullptr, QString()), NameProblem::None);
}
