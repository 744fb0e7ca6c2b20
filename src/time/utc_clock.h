#pragma once

#include "time/zone_clock.h"

#include <QDateTime>
#include <QtGlobal>

/// Minutes by which local time is ahead of UTC now: -(Bias + DaylightBias)
/// while daylight time is in effect, else -(Bias + StandardBias). The zone is
/// queried on every call. The sum is cut to 16 bits; real zones (at most
/// ±14 hours) never come near that limit.
qint16 UtcOffsetMinutes(const ZoneClock &clock);
qint16 UtcOffsetMinutes();

/// The current UTC date and time: the local date and time moved back by
/// UtcOffsetMinutes in whole minutes, carrying into days, months and years.
/// The seconds of the local time pass through unchanged. The result has
/// Qt::UTC as its Qt::TimeSpec.
QDateTime UtcNow(const ZoneClock &clock);
QDateTime UtcNow();
