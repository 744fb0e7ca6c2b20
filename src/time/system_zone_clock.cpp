#include "time/system_zone_clock.h"

#include <QDate>
#include <QTime>

SystemZoneClock::SystemZoneClock()
    : SystemZoneClock(std::time(nullptr))
{
}

SystemZoneClock::SystemZoneClock(std::time_t instant)
{
#ifdef Q_OS_WIN
    localtime_s(&m_local, &instant);
#else
    localtime_r(&instant, &m_local);
#endif
}

TimeZoneRecord SystemZoneClock::queryZone() const
{
    TimeZoneRecord record;
#ifdef Q_OS_WIN
    // Windows keeps no offset in the broken-down time; mktime of the same
    // fields read as UTC gives it.
    std::tm fields = m_local;
    const std::time_t asLocal = std::mktime(&fields);
    fields = m_local;
    const std::time_t asUtc = _mkgmtime(&fields);
    record.Bias = qint32((asLocal - asUtc) / 60);
#else
    record.Bias = qint32(-m_local.tm_gmtoff / 60);
#endif
    record.DaylightInEffect = m_local.tm_isdst > 0;
    return record;
}

QDateTime SystemZoneClock::localNow() const
{
    return QDateTime(QDate(m_local.tm_year + 1900, m_local.tm_mon + 1, m_local.tm_mday),
                     QTime(m_local.tm_hour, m_local.tm_min, qMin(m_local.tm_sec, 59)));
}
