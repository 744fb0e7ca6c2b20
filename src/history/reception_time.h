#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

/// The time of reception a report's date and time texts give, UTC: a
/// "yyyy-MM-dd" date and the time as users type it into the time field: an
/// hour (one or two digits) and two-digit minute joined by any one separator
/// that is not a digit or a blank (':' or the locale's, such as '.'),
/// optionally followed by that separator and two digits of seconds, or four
/// digits without a separator ("1405"); blanks before it and a note after a
/// blank ("21:38 SSB") are passed over. Anything else, or a date or time that
/// does not exist, gives an invalid QDateTime: a time is never guessed.
QDateTime ReceptionTime(QStringView dateText, QStringView timeText);

/// The stored form of a reception time: ISO 8601 in UTC to the second,
/// "2010-08-13T21:38:00Z". Fixed width, so texts sort like the times. An
/// invalid time, a frame whose time of reception is not known, is stored as
/// the empty text, which sorts before every time.
QString ReceptionText(const QDateTime &receivedUtc);

/// The reception time of its stored form; invalid for any other text.
QDateTime ReceptionOfText(QStringView text);
