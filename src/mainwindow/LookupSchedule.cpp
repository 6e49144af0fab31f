#include "mainwindow/LookupSchedule.h"

#include "projects/clsProject.h"

#include <algorithm>
#include <cmath>

namespace lookupSchedule {

namespace {

double dayOf(vb::Date date) {
    return std::floor(date);
}

int minuteOfDay(vb::Date date) {
    // A small margin keeps 10:00 from reading as 9:59 after the fraction's rounding.
    return static_cast<int>(std::floor((date - std::floor(date)) * 1440.0 + 1e-6));
}

} // namespace

bool IsDue(const clsProject& project, vb::Date now) {
    if (!project.SchedulerEnable())
        return false;
    // A date missed while the program was not running waits for the start time as well.
    const double firstDay = std::max(dayOf(project.StartDate()), dayOf(project.NextLookup()));
    return dayOf(now) >= firstDay && minuteOfDay(now) >= minuteOfDay(project.StartTime());
}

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
