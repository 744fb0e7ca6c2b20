#include "time/utc_field_texts.h"

#include "time/system_zone_clock.h"
#include "time/utc_clock.h"

namespace {

QString TwoDigits(int number)
{
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

} // namespace

QString DateText(const QDateTime &dateTime)
{
    const QDate date = dateTime.date();
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(TwoDigits(date.month()), TwoDigits(date.day()));
}

QChar TimeSeparator(const QLocale &locale)
{
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    // Walk the format, skipping quoted literals, to the first hour letter;
    // what stands between the hour letters and the minute letters is the
    // separator.
    qsizetype i = 0;
    bool quoted = false;
    for (; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == u'\'')
            quoted = !quoted;
        else if (!quoted && (c == u'h' || c == u'H'))
            break;
    }
    while (i < format.size() && (format[i] == u'h' || format[i] == u'H'))
        ++i;
    const qsizetype minute = format.indexOf(u'm', i);
    if (i >= format.size() || minute < 0)
        return QLatin1Char(':');
    const QString between = format.mid(i, minute - i).trimmed();
    if (between.size() == 1 && !between[0].isLetterOrNumber() && between[0] != u'\'')
        return between[0];
    return QLatin1Char(':');
}

QString TimeText(const QDateTime &dateTime, const QLocale &locale)
{
    const QTime time = dateTime.time();
    return TwoDigits(time.hour()) + TimeSeparator(locale) + TwoDigits(time.minute());
}

UtcFieldTexts UtcFieldTextsNow(const ZoneClock &clock, const QLocale &locale)
{
    const QDateTime now = UtcNow(clock);
    return UtcFieldTexts{DateText(now), TimeText(now, locale)};
}

UtcFieldTexts UtcFieldTextsNow()
{
    return UtcFieldTextsNow(SystemZoneClock(), QLocale());
}
