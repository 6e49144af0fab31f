#pragma once

#include "core/clsReporter.h"
#include "projects/clsProject.h"
#include "reports/ReportFiles.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class clsVista;

namespace reports {

// How a builder tells its progress: a start text and its step count, one step per unit of work, a
// closing text. The report window shows these in its status and progress bars; a run without a
// window leaves them empty. Every member may be empty.
struct ReportProgress {
    std::function<void(const QString& text)> status; // status panel 1
    std::function<void(int steps)> start;            // progress bar maximum, value 0, shown
    std::function<void()> step;                      // one step
    std::function<void()> finish;                    // back to the minimum and hidden
    std::function<void()> yield;                     // let window events run between records

    void Status(const QString& text) const;
    void Start(int steps) const;
    void Step() const;
    void Finish() const;
    void Yield() const;
};

// Thrown by a progress's yield when the run is to end at once (the program is ending). It is no
// std::exception, so builders let it pass unlogged; a file being written is not kept.
struct ReportStopped {};

// Everything a report builder reads. Builders are plain functions of it and write one file; the
// report window gathers it from its controls, the scheduled report mail with MakeReportContext.
struct ReportContext {
    ProjectPtr project;
    std::shared_ptr<clsVista> vista;
    // The project folder + "/reports/" (trailing "/"), existing.
    QString reportFolder;
    // The report date and the compare date (0, a date in 1899, when there is none).
    vb::Date reportDate = 0;
    vb::Date compareDate = 0;
    // The database's lookup dates, newest first (automatic comparisons take the newest two).
    std::vector<vb::Date> lookupDates;
    ReporterPtr reporter;
    // The style element put in place of the template's style marker.
    QString styleSheet;
    // A person is there: message boxes may be shown (a hidden scheduled run logs instead).
    bool interactive = true;
    // Date comparisons take the newest lookup date and the one before it (the scheduled mail).
    bool automatic = false;
    // The window's choices (history and score options, file names).
    ReportChoices choices;
    ReportProgress progress;

    bool hasCompareDate() const { return compareDate >= 1; }
    // Full path of a file in the report folder.
    QString reportPath(const QString& relative) const { return reportFolder + relative; }
};

// What a builder did: ok only when its file is complete; file is its full path ("" when it wrote
// none, or when the window's current-report name applies).
struct ReportOutcome {
    bool ok = false;
    QString file;
};

// The texts a builder's run closes with: its status on success and on failure, and the log tag of
// its failure.
struct ReportRunTexts {
    const char* doneText;
    const char* failText;
    const char* logTag;
};

// Runs a builder's work: `build` writes the file and sets ok. An exception from it is logged under
// the tag and fails the run, after `cleanUp` when given. The status then shows the done or fail
// text, and the progress bar is finished either way.
ReportOutcome RunReportBuild(const ReportProgress& progress, const ReportRunTexts& texts,
                             const std::function<void()>& cleanUp,
                             const std::function<void(ReportOutcome& outcome)>& build);
inline ReportOutcome RunReportBuild(const ReportProgress& progress, const ReportRunTexts& texts,
                                    const std::function<void(ReportOutcome& outcome)>& build) {
    return RunReportBuild(progress, texts, {}, build);
}

using ReportBuilder = std::function<ReportOutcome(ReportContext& context)>;

// The builders by kind and format. The program's own builders are registered on first use; a
// registration replaces the builder of its kind and format (tests put recording builders in).
void RegisterReportBuilder(ReportKind kind, ReportFormat format, ReportBuilder builder);
// The previous builder is returned, so a test can put it back.
ReportBuilder ReplaceReportBuilder(ReportKind kind, ReportFormat format, ReportBuilder builder);
ReportBuilder FindReportBuilder(ReportKind kind, ReportFormat format);
// Runs the builder of the kind and format; not ok when none is registered. An exception from the
// builder is logged with the builder's kind and counts as a failure.
ReportOutcome BuildReport(ReportKind kind, ReportFormat format, ReportContext& context);

// A context for a project without the window: report folder made, lookup dates read, reporter and
// style sheet loaded. `reportDate` 0 takes the newest lookup date, `compareDate` 0 means none.
// Null project or database: a context without them (builders then fail on their own).
ReportContext MakeReportContext(const ProjectPtr& project, const std::shared_ptr<clsVista>& vista,
                                vb::Date reportDate = 0, vb::Date compareDate = 0, bool interactive = false);
// The project folder + "/reports/", created when missing; "" without a project folder.
QString ReportFolderOf(clsProject& project);

} // namespace reports
