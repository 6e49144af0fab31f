/*
 * Holds the plumbing every report builder shares. ReportProgress forwards to whichever callbacks
 * are set. RunReportBuild wraps one builder's work so its failures are logged and its status and
 * progress bar close. A table built on first use maps each kind and format pair to its builder,
 * which BuildReport looks up and runs. MakeReportContext gathers the folder, lookup dates,
 * reporter and style sheet for a run without the window.
 */
#include "reports/ReportContext.h"

#include "core/modCommon.h"
#include "platform/storage/Paths.h"
#include "platform/vb/VbError.h"
#include "projects/clsVista.h"
#include "reports/ReportBuilders.h"
#include "reports/ReportPage.h"

#include <QDir>
#include <QHash>

namespace reports {

// Each forwarder calls its callback only when one is set, so an empty ReportProgress does nothing.
void ReportProgress::Status(const QString& text) const {
    if (status)
        status(text);
}
void ReportProgress::Start(int steps) const {
    if (start)
        start(steps);
}
void ReportProgress::Step() const {
    if (step)
        step();
}
void ReportProgress::Finish() const {
    if (finish)
        finish();
}
void ReportProgress::Yield() const {
    if (yield)
        yield();
}

ReportOutcome RunReportBuild(const ReportProgress& progress, const ReportRunTexts& texts,
                             const std::function<void()>& cleanUp,
                             const std::function<void(ReportOutcome& outcome)>& build) {
    ReportOutcome outcome;
    try {
        build(outcome);
    } catch (const ReportStopped&) {
        // On a stop, the cleanup runs and the stop is rethrown, skipping the closing status and
        // Finish. Thrown types that are neither this nor a std::exception pass through with no
        // cleanup at all.
        if (cleanUp)
            cleanUp();
        throw;
    } catch (const std::exception& e) {
        if (cleanUp)
            cleanUp();
        // A std::exception is logged under the run's tag and turns the outcome into a failure,
        // whatever build had set.
        modCommon::WriteLog(QString::fromLatin1(texts.logTag) + vb::describe(e));
        outcome.ok = false;
    }
    // Reached when build returns or throws a std::exception. The text shown is chosen by
    // outcome.ok, which build itself must set on success.
    progress.Status(QString::fromLatin1(outcome.ok ? texts.doneText : texts.failText));
    progress.Finish();
    return outcome;
}

namespace {

// Format values run from 1 to 3, below 10, so each pair gets its own key. For example, Score (8)
// as Text (3) gives 83, and URL (1) as HTML (1) gives 11.
int registryKey(ReportKind kind, ReportFormat format) {
    return static_cast<int>(kind) * 10 + static_cast<int>(format);
}

QHash<int, ReportBuilder>& registry() {
    // A function-local static, built once on the first call through any lookup or registration.
    // The program's builders are therefore in place before anything else, and a later registration
    // overrides them.
    static QHash<int, ReportBuilder> builders = [] {
        QHash<int, ReportBuilder> initial;
        InstallReportBuilders([&initial](ReportKind kind, ReportFormat format, ReportBuilder builder) {
            initial.insert(registryKey(kind, format), std::move(builder));
        });
        return initial;
    }();
    return builders;
}

} // namespace

void RegisterReportBuilder(ReportKind kind, ReportFormat format, ReportBuilder builder) {
    ReplaceReportBuilder(kind, format, std::move(builder));
}

ReportBuilder ReplaceReportBuilder(ReportKind kind, ReportFormat format, ReportBuilder builder) {
    auto& builders = registry();
    // value() gives an empty builder when the pair has none, and that empty builder is what gets
    // returned as the previous one.
    ReportBuilder previous = builders.value(registryKey(kind, format));
    // An empty builder removes the entry, so putting back an empty previous builder restores the
    // state of none registered.
    if (builder)
        builders.insert(registryKey(kind, format), std::move(builder));
    else
        builders.remove(registryKey(kind, format));
    return previous;
}

ReportBuilder FindReportBuilder(ReportKind kind, ReportFormat format) {
    return registry().value(registryKey(kind, format));
}

ReportOutcome BuildReport(ReportKind kind, ReportFormat format, ReportContext& context) {
    const ReportBuilder builder = FindReportBuilder(kind, format);
    // An empty outcome is a failure with no file.
    if (!builder)
        return {};
    try {
        return builder(context);
    } catch (const std::exception& e) {
        modCommon::WriteLog(QStringLiteral("frmReport_Build") + ReportKindTag(kind) +
                            QStringLiteral("_Error: ") + vb::describe(e));
        // A builder that threw may not have closed its own progress, so the bar is finished here
        // before the failure is returned.
        context.progress.Finish();
        return {};
    }
}

QString ReportFolderOf(clsProject& project) {
    const QString projectFolder = project.GetPath();
    if (projectFolder.isEmpty())
        return QString();
    const QString folder = paths::join(projectFolder, QStringLiteral("reports")) + QLatin1Char('/');
    // The result of mkpath is not checked; a folder that cannot be made shows up later, when a
    // file there fails to open.
    QDir().mkpath(folder);
    return folder;
}

ReportContext MakeReportContext(const ProjectPtr& project, const std::shared_ptr<clsVista>& vista,
                                vb::Date reportDate, vb::Date compareDate, bool interactive) {
    ReportContext context;
    context.project = project;
    context.vista = vista;
    context.interactive = interactive;
    if (project)
        context.reportFolder = ReportFolderOf(*project);
    if (vista) {
        const DateCollection dates = vista->GetALLDate();
        // The date collection counts from 1.
        for (int i = 1; i <= dates.Count(); ++i)
            context.lookupDates.push_back(dates.Item(i));
    }
    // Only a report date below 1 is replaced, by the first lookup date. The compare date is kept
    // as given, so 0 still means none.
    if (reportDate < 1 && !context.lookupDates.empty())
        reportDate = context.lookupDates.front();
    context.reportDate = reportDate;
    context.compareDate = compareDate;
    context.reporter = modCommon::SetReporter();
    context.styleSheet = PopulateStyleSheet();
    // The choices' dates stay nullopt when unset, so ReportRelativePath gives "" for every kind
    // that needs them.
    if (reportDate >= 1)
        context.choices.reportDate = reportDate;
    if (compareDate >= 1)
        context.choices.compareDate = compareDate;
    return context;
}

} // namespace reports
