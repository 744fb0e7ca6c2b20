#pragma once

#include "time/zone_clock.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

/// The texts of the date and the time field, both from one reading of the
/// clock so that a reading just at midnight cannot pair the old day's date
/// with the new day's 00:00.
struct UtcFieldTexts
{
    QString Date;
    QString Time;
};

/// "yyyy-MM-dd": four-digit year, two-digit month and day, literal hyphens
/// and ASCII digits in every locale.
QString DateText(const QDateTime &dateTime);

/// The locale's separator between hour and minute, taken from its short
/// time format ("." for Finnish or Danish). Falls back to ':' when the format
/// puts no single non-letter character there (Canadian French "HH 'h' mm").
QChar TimeSeparator(const QLocale &locale);

/// Hour 00-23 and minute in two ASCII digits each, joined by the locale's
/// time separator. Seconds are dropped, not rounded: 14:05:59 gives "14:05".
/// Always the 24-hour clock, also where the locale uses AM/PM.
QString TimeText(const QDateTime &dateTime, const QLocale &locale);

/// Reads UtcNow once and gives both field texts from that one reading.
UtcFieldTexts UtcFieldTextsNow(const ZoneClock &clock, const QLocale &locale);
/// The same for the system clock and the default locale.
UtcFieldTexts UtcFieldTextsNow();
