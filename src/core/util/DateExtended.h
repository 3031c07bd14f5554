#pragma once

#include <QDateTime>

// Calendar-day tests on dates, in the user's current time zone. An invalid
// date answers false.
namespace DateExtended {

bool isSameDayAs(const QDateTime &date, const QDateTime &other);
bool isToday(const QDateTime &date);
bool isTomorrow(const QDateTime &date);
bool isYesterday(const QDateTime &date);
// The date's calendar day is later than the other's.
bool isMoreRecentDayThan(const QDateTime &date, const QDateTime &other);
// Later at the granularity of a second: fractions of a second do not count.
bool isMoreRecentTimeThan(const QDateTime &date, const QDateTime &other);

// The calendar day of the date in the user's current time zone.
QDate localDay(const QDateTime &date);

} // namespace DateExtended
