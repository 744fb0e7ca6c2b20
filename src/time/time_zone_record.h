#pragma once

#include <QtGlobal>

/// The system's time zone as the UTC clock needs it, in minutes. UTC equals
/// local time plus Bias, plus StandardBias in standard time or DaylightBias
/// in daylight time. A fresh record is taken for every query.
struct TimeZoneRecord
{
    qint32 Bias = 0;
    qint32 StandardBias = 0;
    qint32 DaylightBias = 0;
    bool DaylightInEffect = false;
};
