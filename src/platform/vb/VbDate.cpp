#include "platform/vb/VbDate.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

namespace vb {

namespace {
std::function<QDateTime()>& clockSlot() {
    static std::function<QDateTime()> clock;
    return clock;
}

const QLocale& english() {
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}
} // namespace

QDate epochDate() {
    return QDate(1899, 12, 30);
}

Date DateSerial(int year, int month, int day) {
    // Months and days outside their range roll over, as the runtime's DateSerial does.
    QDate first(year, 1, 1);
    first = first.addMonths(month - 1);
    return static_cast<double>(epochDate().daysTo(first) + (day - 1));
}

Date TimeSerial(int hour, int minute, int second) {
    return (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

Date fromQDate(const QDate& date) {
    return static_cast<double>(epochDate().daysTo(date));
}

Date fromQDateTime(const QDateTime& dateTime) {
    const QTime time = dateTime.time();
    return fromQDate(dateTime.date()) + TimeSerial(time.hour(), time.minute(), time.second());
}

QDate toQDate(Date date) {
    return epochDate().addDays(static_cast<qint64>(std::floor(date)));
}

QDateTime toQDateTime(Date date) {
    const double whole = std::floor(date);
    qint64 seconds = std::llround((date - whole) * 86400.0);
    QDate day = epochDate().addDays(static_cast<qint64>(whole));
    if (seconds >= 86400) {
        day = day.addDays(1);
        seconds -= 86400;
    }
    return QDateTime(day, QTime(0, 0).addSecs(static_cast<int>(seconds)));
}

int DaySerial(Date date) {
    return static_cast<int>(std::floor(date));
}

QString DaySerialText(Date date) {
    return QString::number(DaySerial(date));
}

Date Now() {
    const auto& clock = clockSlot();
    return fromQDateTime(clock ? clock() : QDateTime::currentDateTime());
}

Date Today() {
    if (clockSlot())
        return std::floor(Now());
    // Reading the local time looks at the time zone file each time; a lookup asks for the day
    // once per item. The day is kept for a second at most, and never past its midnight.
    thread_local qint64 validUntilMs = 0;
    thread_local Date today = 0;
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    if (nowMs >= validUntilMs || nowMs < validUntilMs - 1000) {
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(nowMs);
        today = std::floor(fromQDateTime(local));
        const qint64 midnightMs = QDateTime(local.date().addDays(1), QTime(0, 0)).toMSecsSinceEpoch();
        validUntilMs = std::min(nowMs + 1000, midnightMs);
    }
    return today;
}

void setClock(std::function<QDateTime()> clock) {
    clockSlot() = std::move(clock);
}

QString FormatDate(Date date, const QString& qtPattern) {
    return english().toString(toQDateTime(date), qtPattern);
}

QString ShortDate(Date date) {
    // Formatting through the locale is slow, and callers ask for one day many times in a row.
    thread_local Date lastDate = std::numeric_limits<double>::quiet_NaN();
    thread_local QString lastText;
    if (!(date == lastDate)) {
        lastText = FormatDate(date, QStringLiteral("M/d/yyyy"));
        lastDate = date;
    }
    return lastText;
}

QString LongDate(Date date) {
    return FormatDate(date, QStringLiteral("dddd, MMMM d, yyyy"));
}

QString LongTime(Date date) {
    return FormatDate(date, QStringLiteral("h:mm:ss AP"));
}

QString GeneralDate(Date date) {
    const double whole = std::floor(date);
    const bool hasTime = std::llround((date - whole) * 86400.0) != 0;
    if (whole == 0 && hasTime)
        return LongTime(date);
    if (!hasTime)
        return ShortDate(date);
    return ShortDate(date) + QLatin1Char(' ') + LongTime(date);
}

std::optional<Date> ParseDate(const QString& input) {
    const QString text = input.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Date and time are read apart, as plain values: read together, Qt makes a local time, and a
    // time that the local clock skips (the hour a summer-time change leaves out) would be refused.
    static const struct {
        QString date;
        QString time; // empty: a date alone
    } forms[] = {
        {QStringLiteral("M/d/yyyy"), QStringLiteral("h:mm:ss AP")},
        {QStringLiteral("M/d/yyyy"), QStringLiteral("h:mm AP")},
        {QStringLiteral("M/d/yyyy"), QStringLiteral("H:mm:ss")},
        {QStringLiteral("M/d/yyyy"), QStringLiteral("H:mm")},
        {QStringLiteral("M/d/yyyy"), QString()},
        {QStringLiteral("yyyy-MM-dd"), QString()},
        {QStringLiteral("yyyy-MM-dd"), QStringLiteral("HH:mm:ss")},
        {QStringLiteral("dddd, MMMM d, yyyy"), QString()},
        {QStringLiteral("MMMM d, yyyy"), QString()},
        {QStringLiteral("MMMM,dd yyyy"), QString()},
        {QStringLiteral("MMMM,d yyyy"), QString()},
        {QStringLiteral("MMMM d yyyy"), QString()},
        {QStringLiteral("d MMMM yyyy"), QString()},
    };
    for (const auto& form : forms) {
        if (form.time.isEmpty()) {
            const QDate date = english().toDate(text, form.date);
            if (date.isValid())
                return fromQDate(date);
            continue;
        }
        const auto dateWords = static_cast<int>(form.date.count(QLatin1Char(' ')));
        const QDate date = english().toDate(text.section(QLatin1Char(' '), 0, dateWords), form.date);
        if (!date.isValid())
            continue;
        const QTime time = english().toTime(text.section(QLatin1Char(' '), dateWords + 1), form.time);
        if (time.isValid())
            return fromQDate(date) + TimeSerial(time.hour(), time.minute(), time.second());
    }
    // A two-digit year as the runtime reads it: 00-29 are 2000-2029, 30-99 are 1930-1999.
    static const QRegularExpression shortYear(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{2})$"));
    const QRegularExpressionMatch match = shortYear.match(text);
    if (match.hasMatch()) {
        const int year = match.captured(3).toInt();
        const QDate date(year < 30 ? 2000 + year : 1900 + year, match.captured(1).toInt(),
                         match.captured(2).toInt());
        if (date.isValid())
            return fromQDate(date);
        return std::nullopt;
    }
    // Time alone ("10:30:00 PM"): a date-less value.
    for (const QString& pattern : {QStringLiteral("h:mm:ss AP"), QStringLiteral("h:mm AP"),
                                   QStringLiteral("H:mm:ss"), QStringLiteral("H:mm")}) {
        const QTime time = english().toTime(text, pattern);
        if (time.isValid())
            return TimeSerial(time.hour(), time.minute(), time.second());
    }
    return std::nullopt;
}

bool IsDate(const QString& text) {
    return ParseDate(text).has_value();
}

} // namespace vb
