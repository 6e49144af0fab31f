#pragma once

#include "platform/vb/VbDate.h"

#include <QString>

class clsPreference;
class clsRegister;

// The optimizer report: its style text, the identity printed on it, the filled template and the
// name of the report file. Plain functions; the window runs them between its progress steps.
namespace OptimizerReport {

// Who issues the report, as it is written into the page (already escaped for HTML).
struct Identity {
    QString url, company, email, name;
    bool fromSettings = false; // the settings' web site holds "."; otherwise the dealer profile
};

// The built-in "<style>" block used when the program has no "style_opt.css".
QString CreateStyleSheet();
// The text of "templates/style_opt.css" in the program folder when present, else the built-in block.
QString PopulateStyleSheet(const QString& programFolder);
// "templates/Optimizer.html" in the program folder.
QString TemplatePath(const QString& programFolder);

// From the settings when their web site holds ".", otherwise from the dealer profile (may be null)
// and the program's own title and company.
Identity ChooseIdentity(const clsPreference& settings, const clsRegister* dealer);

// A logo URL counts when its first "." lies at position 9 or later (a host or folder before it).
bool HasLogo(const QString& logoURL);

// Replaces every occurrence of the marker, ignoring case.
QString ReplaceMarker(const QString& text, const QString& marker, const QString& value);

struct Fragments {
    QString generalFactors, internalFactors, keywordDensity, reasons;
};

// Fills the template's markers. `pageURL` is shown as the report's web site (escaped here).
QString FillTemplate(const QString& templateText, const QString& styleText, vb::Date today,
                     const QString& pageURL, const Fragments& fragments, const Identity& identity,
                     const QString& logoURL, const QString& logoPosition);

// The report file's name in the "Optimizer" folder: host "_" path (with "/", "?", "=" as "_")
// ".html" for a web address, the file's own name ".html" for a local file; only [A-Za-z0-9._-]
// are kept (others become "_"); "opimtizer.html" when no name can be had.
QString ReportFileName(const QString& pageURL, bool isLocalFile);
// Whether `name` is one that ReportFileName gives.
bool IsReportFileName(const QString& name);
// The "Optimizer" folder of the working folder, which holds the report files.
QString ReportFolder(const QString& workingFolder);

} // namespace OptimizerReport
