#include "time/utc_clock.h"

#include "time/system_zone_clock.h"

qint16 UtcOffsetMinutes(const ZoneClock &clock)
{
    const TimeZoneRecord zone = clock.queryZone();
    const qint32 offset = zone.DaylightInEffect ? -(zone.Bias + zone.DaylightBias)
                                                : -(zone.Bias + zone.StandardBias);
    return static_cast<qint16>(offset);
}

qint16 UtcOffsetMinutes()
{
    return UtcOffsetMinutes(SystemZoneClock());
}

QDateTime UtcNow(const ZoneClock &clock)
{
    const qint16 offset = UtcOffsetMinutes(clock);
    const QDateTime local = clock.localNow();
    // The local wall time is re-read as a UTC wall time so that the shift is
    // plain calendar arithmetic: going through the local zone would add or
    // lose an hour across a daylight saving change and would ignore a fake
    // zone in tests.
    const QTime time = local.time();
    const QDateTime wall(local.date(), QTime(time.hour(), time.minute(), time.second()), Qt::UTC);
    return wall.addSecs(-qint64(offset) * 60);
}

QDateTime UtcNow()
{
    return UtcNow(SystemZoneClock());
}
