#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

// Dates as the program keeps them: days since 30 December 1899, time of day as the fraction.
namespace vb {

using Date = double;

QDate epochDate(); // 30 December 1899

Date DateSerial(int year, int month, int day);
Date TimeSerial(int hour, int minute, int second);
Date fromQDate(const QDate& date);
Date fromQDateTime(const QDateTime& dateTime);
QDate toQDate(Date date);
QDateTime toQDateTime(Date date);

// Whole days since the epoch, written in decimal in table and file names.
int DaySerial(Date date);
QString DaySerialText(Date date);

// Today and now; tests replace the clock.
Date Now();
Date Today();
void setClock(std::function<QDateTime()> clock); // empty function restores the system clock

// The system formats are fixed: the program is in English, nothing reads the user's locale.
QString ShortDate(Date date);   // M/d/yyyy
QString LongDate(Date date);    // dddd, MMMM d, yyyy
QString GeneralDate(Date date); // M/d/yyyy h:mm:ss AM (date or time part alone when the other is 0)
QString LongTime(Date date);    // h:mm:ss AM
// Qt pattern applied with English names, for the program's own date texts.
QString FormatDate(Date date, const QString& qtPattern);

// Reads the texts the program writes (short, general and long date forms, month names in English,
// "yyyy-MM-dd"); nullopt when the text is no date.
std::optional<Date> ParseDate(const QString& text);
bool IsDate(const QString& text);

} // namespace vb
