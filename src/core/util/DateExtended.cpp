#include "core/util/DateExtended.h"

#include <QTimeZone>

namespace DateExtended {

QDate localDay(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    // The zone is looked up on every call, so a change of TZ is followed.
    return date.toTimeZone(QTimeZone::systemTimeZone()).date();
}

namespace {
QDate today()
{
    return localDay(QDateTime::currentDateTimeUtc());
}
} // namespace

bool isSameDayAs(const QDateTime &date, const QDateTime &other)
{
    return date.isValid() && other.isValid() && localDay(date) == localDay(other);
}

bool isToday(const QDateTime &date)
{
    return date.isValid() && localDay(date) == today();
}

bool isTomorrow(const QDateTime &date)
{
    return date.isValid() && localDay(date) == today().addDays(1);
}

bool isYesterday(const QDateTime &date)
{
    return date.isValid() && localDay(date) == today().addDays(-1);
}

bool isMoreRecentDayThan(const QDateTime &date, const QDateTime &other)
{
    return date.isValid() && other.isValid() && localDay(date) > localDay(other);
}

bool isMoreRecentTimeThan(const QDateTime &date, const QDateTime &other)
{
    if (!date.isValid() || !other.isValid())
        return false;
    // Floor to whole seconds (also before 1970, where division truncates upwards).
    auto seconds = [](const QDateTime &d) {
        const qint64 ms = d.toMSecsSinceEpoch();
        return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    };
    return seconds(date) > seconds(other);
}

} // namespace DateExtended
