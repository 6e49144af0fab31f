/*
 * Holds the project editor's rules that need no widgets: a deep working copy, the site merge, the
 * check of a typed site, and the form validation. ValidateForm walks FormInput in the order of the
 * editor's tabs and returns the first failure as a FormProblem. That problem carries the message,
 * the box title, the tab index to open and the object name of the control to focus.
 */
#include "projectdialogs/ProjectEditing.h"

#include "core/modCommon.h"
#include "platform/vb/VbNumber.h"
#include "platform/vb/VbText.h"
#include "projectdialogs/ProjectNameCheck.h"

#include <cmath>

namespace projectediting {

// The clsProject copy is followed by fresh URL and keyword collections holding copies of each
// element, so editing the working copy's sites or keywords does not reach the original objects.
// Null entries stay null and keys are kept; the engine collection is copied whole.
ProjectPtr CloneProject(const clsProject& project) {
    auto copy = std::make_shared<clsProject>(project);
    auto urls = std::make_shared<URLCollection>();
    for (const auto& entry : project.URLs()->entries())
        urls->Add(entry.value ? std::make_shared<clsURL>(*entry.value) : entry.value, entry.key);
    copy->setURLs(urls);
    auto keywords = std::make_shared<KeywordCollection>();
    for (const auto& entry : project.Keywords()->entries())
        keywords->Add(entry.value ? std::make_shared<clsKeyword>(*entry.value) : entry.value, entry.key);
    copy->setKeywords(keywords);
    copy->setEngines(std::make_shared<EngineCollection>(*project.Engines()));
    return copy;
}

// Collections are keyed by URL and own sites go in first, so a URL that is both an own site and a
// competitor stays an own site. Null entries are skipped. The site objects are shared with the
// source collections, not copied.
URLCollectionPtr MergeOwnSites(const URLCollection& ownSites, const URLCollection& current) {
    auto merged = std::make_shared<URLCollection>();
    for (const auto& entry : ownSites.entries())
        if (entry.value && !merged->Contains(entry.value->URL()))
            merged->Add(entry.value, entry.value->URL());
    for (const auto& entry : current.entries())
        if (entry.value && entry.value->isCompetitorSite() && !merged->Contains(entry.value->URL()))
            merged->Add(entry.value, entry.value->URL());
    return merged;
}

QString SiteFieldRefusal(const QString& text) {
    // Checked as typed and as stored: the list keeps the site trimmed.
    for (const QString& stored : {text, vb::Trim(text)}) {
        const modCommon::ListFieldFault fault = modCommon::GetListFieldFault(stored);
        if (fault != modCommon::ListFieldFault::None)
            return QStringLiteral("Invalid URL. It ") + modCommon::ListFieldFaultText(fault) +
                   QLatin1Char('.');
    }
    return QString();
}

namespace {
// Non-numeric text gives nothing. A numeric text is rounded to the nearest whole number by
// std::nearbyint, which rounds ties to even under the default mode.
std::optional<double> linksNumber(const QString& links) {
    if (!vb::IsNumeric(links))
        return std::nullopt;
    return std::nearbyint(vb::Val(links));
}
} // namespace

std::optional<FormProblem> ValidateForm(const FormInput& input) {
    const QString project = QStringLiteral("Project");
    // The name checks come first and all of them point at the General tab (0).
    switch (projectnames::CheckProjectName(input.name, input.projectList, input.ownID)) {
    case projectnames::NameProblem::Empty:
        return FormProblem{QStringLiteral("Please enter a Project Name."), project, 0,
                           QStringLiteral("txtName")};
    case projectnames::NameProblem::InvalidCharacters:
        return FormProblem{
            QStringLiteral("Invalid characters are in the project name. Please enter a valid project name"),
            project, 0, QStringLiteral("txtName")};
    case projectnames::NameProblem::Taken:
        return FormProblem{QStringLiteral("Project \"") + input.name +
                               QStringLiteral("\" already exist. Please select another name."),
                           project, 0, QStringLiteral("txtName")};
    case projectnames::NameProblem::None:
        break;
    }
    const auto links = linksNumber(input.links);
    if (!links)
        return FormProblem{QStringLiteral("Please specify the number of links you want to scan."), project, 0,
                           QStringLiteral("cboLinks")};
    // The count is kept in 16 bits.
    if (*links < 1 || *links > 32767)
        return FormProblem{QStringLiteral("Please enter valid number for 'links you want to scan'"), project,
                           0, QStringLiteral("cboLinks")};
    if (!input.engineTicked)
        return FormProblem{QStringLiteral("Please select the engines you want to rank."), project, 1,
                           QStringLiteral("tvwEngine")};
    if (input.keywordRows < 1)
        return FormProblem{QStringLiteral("Please add a Keyword."), project, 2,
                           QStringLiteral("grdKeywords")};
    if (input.ownSites < 1)
        return FormProblem{QStringLiteral("Please add an URL."), project, 3, QStringLiteral("lvwURLs")};
    if (input.sentReport && !modCommon::IsValidEmail(input.email))
        return FormProblem{QStringLiteral("Please enter a valid email address."), project, 5,
                           QStringLiteral("txtEmail")};
    // An empty token gets its own message before the length check, which counts the trimmed text:
    // 33 characters with surrounding blanks pass.
    if (input.googleApi && input.token.isEmpty())
        return FormProblem{QStringLiteral("Please enter your google API token."), project, 6,
                           QStringLiteral("txtGoogleApiToken")};
    if (input.googleApi && vb::Trim(input.token).size() != 33)
        return FormProblem{QStringLiteral("Invalid Entry!!! Google Web API token should be 33 characters"),
                           QStringLiteral("Google API Token"), 6, QStringLiteral("txtGoogleApiToken")};
    return std::nullopt;
}

// This relies on ValidateForm having accepted the text.
int16_t LinksValue(const QString& links) {
    return vb::CInt(vb::Val(links));
}

} // namespace projectediting
