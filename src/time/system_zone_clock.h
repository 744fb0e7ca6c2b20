#pragma once

#include "time/zone_clock.h"

/// The zone and the local clock of this computer. The zone comes from
/// QTimeZone::systemTimeZone(), which follows the TZ variable on Unix.
class SystemZoneClock final : public ZoneClock
{
public:
    /// Bias is minus the standard offset, DaylightBias minus the daylight
    /// saving added on top of it (so it is positive for zones such as
    /// Europe/Dublin whose summer time is their standard time), StandardBias
    /// is always 0. Zones whose offset is not whole minutes are cut to minutes.
    TimeZoneRecord QueryZone() const override;

    /// The local date and time with its milliseconds dropped.
    QDateTime LocalNow() const override;
};
