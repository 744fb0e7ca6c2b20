#pragma once

#include "time/time_zone_record.h"

#include <QDateTime>

/// The two platform readings the UTC clock is made of. The system one reads
/// the real zone and clock; tests put in a fixed zone and a fixed local time.
class ZoneClock
{
public:
    virtual ~ZoneClock() = default;

    /// The zone as it stands now; queried anew on every call, never cached.
    virtual TimeZoneRecord queryZone() const = 0;

    /// The local date and time now, to the whole second. Only its date and
    /// its time of day are used; its Qt::TimeSpec does not matter.
    virtual QDateTime localNow() const = 0;
};
