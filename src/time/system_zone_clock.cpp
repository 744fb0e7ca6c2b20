#include "time/system_zone_clock.h"

#include <QTimeZone>

TimeZoneRecord SystemZoneClock::QueryZone() const
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    TimeZoneRecord record;
    record.Bias = -zone.standardTimeOffset(now) / 60;
    record.StandardBias = 0;
    record.DaylightBias = -zone.daylightTimeOffset(now) / 60;
    record.DaylightInEffect = zone.isDaylightTime(now);
    return record;
}

QDateTime SystemZoneClock::LocalNow() const
{
    const QDateTime now = QDateTime::currentDateTime();
    const QTime time = now.time();
    return QDateTime(now.date(), QTime(time.hour(), time.minute(), time.second()));
}
