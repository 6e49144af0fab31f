#pragma once

#include "platform/vb/VbDate.h"

#include <QString>
#include <functional>
#include <map>
#include <set>

class clsProject;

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

private:
    std::map<QString, vb::Date> m_kept; // by upper-case ID
    std::set<QString> m_told;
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
