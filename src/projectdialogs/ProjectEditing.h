#pragma once

#include "projects/clsIDName.h"
#include "projects/clsProject.h"

#include <QString>
#include <optional>

// The plain rules of the project editor: its working copy, its validation and the site merge.
namespace projectediting {

// A deep copy: the editor works on it and hands it back only on a successful OK.
ProjectPtr CloneProject(const clsProject& project);

// The domain manager's own sites, then every competitor of `current` whose URL is not among them.
URLCollectionPtr MergeOwnSites(const URLCollection& ownSites, const URLCollection& current);

// Why a text typed as a site cannot be stored in the project's site list, for the refusal's box;
// empty when it can (the domain rules are checked apart).
QString SiteFieldRefusal(const QString& text);

// What the validation of the editor looks at.
struct FormInput {
    QString name;
    // ID of the edited project ("" for a new one): its own entry in the list is no clash.
    QString ownID;
    const IDNameCollection* projectList = nullptr;
    QString links;
    bool engineTicked = false;
    int keywordRows = 0;
    int ownSites = 0;
    bool sentReport = false;
    QString email;
    bool googleApi = false;
    QString token;
};

// A failed check: the message box, and where the user is taken.
struct FormProblem {
    QString message;
    QString title;
    int tab = 0;
    QString focusControl;
};

// The checks in the order the user meets them; nothing when the form may be saved.
std::optional<FormProblem> ValidateForm(const FormInput& input);

// The number of links to scan (checked by ValidateForm first).
int16_t LinksValue(const QString& links);

} // namespace projectediting
