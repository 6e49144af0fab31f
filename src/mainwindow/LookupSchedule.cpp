/*
 * Holds the scheduler's rules apart from its window. UnstoredDates keeps two maps: next dates that
 * could not be saved, by upper-case project ID, and the run claims kept with them, by project
 * folder. A claim passes from KeepUntilStored to a new run through TakeClaim. It comes back
 * through ReturnClaim or is dropped by Forget, until StoreKept writes the date and lets it go.
 * IsDue compares whole days and minutes of the date values, and NextDue steps through a 1-based
 * list.
 */
#include "mainwindow/LookupSchedule.h"

#include "platform/storage/FileGroup.h"
#include "projects/clsProject.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace lookupSchedule {

namespace {

double dayOf(vb::Date date) {
    return std::floor(date);
}

// For 10:00 the fraction is 0.41666…, and ×1440 can come out at 599.9999…; the margin lifts it to
// 600.
int minuteOfDay(vb::Date date) {
    // A small margin keeps 10:00 from reading as 9:59 after the fraction's rounding.
    return static_cast<int>(std::floor((date - std::floor(date)) * 1440.0 + 1e-6));
}

} // namespace

bool UnstoredDates::Record(const QString& projectId, vb::Date next, bool stored) {
    // Upper-casing lets IDs that differ only in case share one entry.
    const QString key = projectId.toUpper();
    if (stored) {
        m_kept.erase(key);
        return false;
    }
    m_kept[key] = next;
    // m_told is never cleared here, so the second failure of a project returns false for the rest
    // of the run.
    return m_told.insert(key).second;
}

vb::Date UnstoredDates::NextLookup(const clsProject& project) const {
    const auto kept = m_kept.find(project.ID().toUpper());
    // The kept date counts only while it is later than the project's own date, so a later date the
    // user saves takes over.
    return kept == m_kept.end() ? project.NextLookup() : std::max(kept->second, project.NextLookup());
}

void UnstoredDates::KeepUntilStored(std::shared_ptr<clsProject> project, vb::Date startedFrom, vb::Date next,
                                    std::unique_ptr<filegroup::TaskLock> claim) {
    if (!project)
        return;
    const QString folder = project->GetPath();
    if (folder.isEmpty())
        return; // nowhere to store it
    // A second keep for the same folder replaces the entry, and the replaced claim is destroyed
    // with it.
    m_claims[folder] = KeptClaim{std::move(project), startedFrom, next, std::move(claim)};
}

bool UnstoredDates::HoldsClaim(const QString& folder) const {
    const auto kept = m_claims.find(folder);
    // An entry whose claim is out with a run has an empty claim and answers false.
    return kept != m_claims.end() && kept->second.claim;
}

std::unique_ptr<filegroup::TaskLock> UnstoredDates::TakeClaim(const QString& folder, vb::Date& startedFrom) {
    const auto kept = m_claims.find(folder);
    if (kept == m_claims.end())
        return nullptr;
    startedFrom = kept->second.startedFrom;
    // The entry stays with an empty claim, so StoreKept skips it until ReturnClaim refills it or
    // Forget removes it.
    return std::move(kept->second.claim);
}

void UnstoredDates::ReturnClaim(std::unique_ptr<filegroup::TaskLock>& claim) {
    if (!claim)
        return;
    const auto kept = m_claims.find(claim->folder());
    // The claim is taken back only into an entry whose slot is empty; otherwise it stays with the
    // caller.
    if (kept != m_claims.end() && !kept->second.claim)
        kept->second.claim = std::move(claim);
}

void UnstoredDates::Forget(const QString& folder) {
    m_claims.erase(folder);
}

std::vector<UnstoredDates::Stored> UnstoredDates::StoreKept() {
    std::vector<Stored> stored;
    for (auto kept = m_claims.begin(); kept != m_claims.end();) {
        KeptClaim& entry = kept->second;
        // A claim out with a run stays its own until the run ends.
        const std::optional<vb::Date> held =
            entry.claim ? entry.project->StoreNextLookupIfFree(entry.startedFrom, entry.next) : std::nullopt;
        if (!held) {
            ++kept;
            continue;
        }
        // The file's date counts now, unless a later one is kept.
        const auto date = m_kept.find(entry.project->ID().toUpper());
        // A kept date later than this run's next date stays kept.
        if (date != m_kept.end() && date->second <= entry.next)
            m_kept.erase(date);
        // savedMeanwhile compares days only: a file date on another day than the run's next date
        // counts as a date saved meanwhile.
        stored.push_back({entry.project, *held, dayOf(*held) != dayOf(entry.next)});
        kept = m_claims.erase(kept); // the claim goes with it
    }
    return stored;
}

void UnstoredDates::ReleaseClaims() {
    m_claims.clear();
}

bool IsDue(const clsProject& project, vb::Date now, const UnstoredDates* unstored) {
    if (!project.SchedulerEnable())
        return false;
    const vb::Date nextLookup = unstored ? unstored->NextLookup(project) : project.NextLookup();
    // A date missed while the program was not running waits for the start time as well.
    const double firstDay = std::max(dayOf(project.StartDate()), dayOf(nextLookup));
    // Start date 5th, next lookup 3rd, start time 09:30: at 09:29 on the 5th it is not due, at
    // 09:30 it is, and on the 6th it is due from 09:30.
    return dayOf(now) >= firstDay && minuteOfDay(now) >= minuteOfDay(project.StartTime());
}

// With 3 projects and index 3, the step to 4 returns 0. The next walk finds 4 beyond the count,
// resets to 0 and examines project 1 first.
int NextDue(int& index, const std::function<int()>& count, const std::function<bool(int)>& dueAt) {
    if (index > count())
        index = 0;
    for (;;) {
        ++index;
        if (index > count())
            return 0;
        if (dueAt(index))
            return index;
    }
}

} // namespace lookupSchedule
