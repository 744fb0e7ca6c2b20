#pragma once

#include "time/zone_clock.h"

#include <ctime>

/// The zone and the local clock of this computer at one instant, both read
/// from the C library's one conversion of that instant (localtime_r), which
/// follows TZ exactly as the rest of the system does, POSIX rules such as
/// "UTC+3" or "EST5EDT,M3.2.0,M11.1.0" included. Reading the offset from one
/// source and the local time from another could disagree, and the UTC shown
/// would then be hours off.
class SystemZoneClock final : public ZoneClock
{
public:
    /// The clock at the moment it is made.
    SystemZoneClock();
    /// The clock at a given instant (seconds since the epoch).
    explicit SystemZoneClock(std::time_t instant);

    /// Bias is minus the whole offset from UTC in effect at the instant;
    /// StandardBias and DaylightBias are 0 and DaylightInEffect tells whether
    /// that offset is daylight time. Offsets that are not whole minutes are
    /// cut to minutes.
    TimeZoneRecord queryZone() const override;

    /// The local date and time of the instant, to the whole second.
    QDateTime localNow() const override;

private:
    std::tm m_local{};
};
