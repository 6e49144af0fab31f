#include "projectdialogs/ProjectNameCheck.h"

#include "core/modCommon.h"
#include "platform/vb/VbText.h"

namespace projectnames {

// Checks the trimmed name in this order: empty, the file-name and list-field rules, control
// characters, then a clash with the list.
NameProblem CheckProjectName(const QString& name, const IDNameCollection* list, const QString& ownID) {
    const QString trimmed = vb::Trim(name);
    if (trimmed.isEmpty())
        return NameProblem::Empty;
    if (!modCommon::IsValidFileName(trimmed) || !modCommon::IsListFieldText(trimmed))
        return NameProblem::InvalidCharacters;
    for (QChar c : trimmed)
        if (c.category() == QChar::Other_Control)
            return NameProblem::InvalidCharacters;
    if (list) {
        if (const auto entry = list->Find(trimmed)) {
            // A found entry counts as taken when it is null, when the project is new, or when its
            // ID differs from ownID (ignoring case). The project's own entry is allowed.
            if (!*entry || ownID.isEmpty() || (*entry)->ID().compare(ownID, Qt::CaseInsensitive) != 0)
                return NameProblem::Taken;
        }
    }
    return NameProblem::None;
}

} // namespace projectnames
