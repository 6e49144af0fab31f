#pragma once

#include "platform/vb/VbDate.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

class clsProject;
namespace filegroup {
class TaskLock;
}

// When the scheduler runs a project's lookup, apart from the window that drives it.
namespace lookupSchedule {

// Next lookup dates the scheduler could not store in a project's settings file, kept by project
// ID for the rest of the run: a project read from disk at every tick would otherwise be due again
// at once, and be looked up and mailed at every tick.
class UnstoredDates {
public:
    // After a scheduled run of `projectId` whose next date is `next`: forgets the kept date when
    // it was stored, keeps it when not. True only the first time in the run that a project's
    // date could not be stored, when the user is to be told.
    bool Record(const QString& projectId, vb::Date next, bool stored);
    // The next date the schedule goes by: the kept one while it is later than the stored one.
    vb::Date NextLookup(const clsProject& project) const;

    // After a run whose next date `next` could not be stored: keeps the run's claim with the
    // project to store it with (an object of its own, whose folder is resolved), so that no other
    // running copy runs the project again until the date is stored (StoreKept). `startedFrom` is
    // the next date the file held when the run was claimed. One per folder.
    void KeepUntilStored(std::shared_ptr<clsProject> project, vb::Date startedFrom, vb::Date next,
                         std::unique_ptr<filegroup::TaskLock> claim);
    // Whether this copy keeps a claim on the project in `folder`: a new run there takes it
    // (TakeClaim) rather than claiming again, which would conflict with it.
    bool HoldsClaim(const QString& folder) const;
    // The claim kept for `folder`, handed to a new run of its project, which started from the same
    // file date as the run that kept it (`startedFrom`). The date stays kept until that run stores
    // its own (Forget), or the claim comes back from a run that did not start.
    std::unique_ptr<filegroup::TaskLock> TakeClaim(const QString& folder, vb::Date& startedFrom);
    // A claim taken for a run that did not start goes back to its kept date; any other is left.
    void ReturnClaim(std::unique_ptr<filegroup::TaskLock>& claim);
    // A run of the project in `folder` completed: what was kept for it goes.
    void Forget(const QString& folder);
    struct Stored {
        std::shared_ptr<clsProject> project;
        vb::Date next;       // the date the file holds now
        bool savedMeanwhile; // the user's date, which stands in place of the kept one
    };
    // Tries once to store each kept date whose claim is here (not out with a run). The date is
    // written only while the file holds the date its run started from; a date saved since stands.
    // Either way the kept date goes with its claim, and the file's date counts; those are returned.
    std::vector<Stored> StoreKept();
    // Whether a claim is kept (here or out with a run) for StoreKept to let go.
    bool KeepsClaims() const { return !m_claims.empty(); }
    // The program ends: the claims go. The dates stay kept for the schedule.
    void ReleaseClaims();

private:
    std::map<QString, vb::Date> m_kept; // by upper-case ID
    std::set<QString> m_told;
    struct KeptClaim {
        std::shared_ptr<clsProject> project;
        vb::Date startedFrom;
        vb::Date next;
        std::unique_ptr<filegroup::TaskLock> claim;
    };
    std::map<QString, KeptClaim> m_claims; // by project folder
};

// Due once `now` has reached the project's start time on its next lookup date (or on its start
// date, when that comes later), and on any later day once that day reaches the start time: a date
// missed while the program was not running runs at the start time of the day it runs again.
// Whole minutes are compared, so a start time of 23:59 runs at 23:59.
bool IsDue(const clsProject& project, vb::Date now, const UnstoredDates* unstored = nullptr);

// One tick's walk over the project list: moves `index` (1-based, the project examined last) on
// until `dueAt` answers true and returns that position, or returns 0 once it has passed the last
// project (the next walk then starts at the first). One walk never wraps round. `count` is read
// again at every step, since the list may change in between; an exception from `dueAt` reaches
// the caller with `index` on the project that threw.
int NextDue(int& index, const std::function<int()>& count, const std::function<bool(int)>& dueAt);

} // namespace lookupSchedule
