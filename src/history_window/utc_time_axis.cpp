#include "history_window/utc_time_axis.h"

#include <QDateTime>

#include <array>
#include <cmath>

namespace {

constexpr qint64 Minute = 60 * 1000;
constexpr qint64 Hour = 60 * Minute;
constexpr qint64 Day = 24 * Hour;

constexpr std::array<qint64, 16> Steps{
    Minute,   2 * Minute, 5 * Minute, 10 * Minute, 15 * Minute, 30 * Minute, Hour,     2 * Hour,
    3 * Hour, 6 * Hour,   12 * Hour,  Day,         2 * Day,     7 * Day,     30 * Day, 365 * Day,
};
constexpr int WantedTicks = 6;

} // namespace

UtcTimeAxis::UtcTimeAxis(QObject *parent)
    : QCategoryAxis(parent)
{
    setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    setTitleText(QStringLiteral("Time (UTC)"));
    connect(this, &QValueAxis::rangeChanged, this, &UtcTimeAxis::placeTicks);
}

qint64 UtcTimeAxis::tickStep(qreal spanMs)
{
    for (const qint64 step : Steps) {
        if (spanMs / double(step) <= WantedTicks)
            return step;
    }
    // Beyond the ladder: whole multiples of its last step.
    return Steps.back() * qint64(std::ceil(spanMs / double(Steps.back()) / WantedTicks));
}

void UtcTimeAxis::placeTicks(qreal min, qreal max)
{
    if (m_placing || !(max > min))
        return;
    m_placing = true;
    for (const QString &label : categoriesLabels())
        remove(label);
    const qint64 step = tickStep(max - min);
    const QString format = step >= Day ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("MM-dd HH:mm");
    // Ticks at whole multiples of the step since 1970: whole UTC minutes,
    // hours and days (a day has no leap seconds in these milliseconds).
    qint64 tick = qint64(std::ceil(min / double(step))) * step;
    setStartValue(min);
    for (; tick <= max; tick += step)
        append(QDateTime::fromMSecsSinceEpoch(tick, Qt::UTC).toString(format), qreal(tick));
    // The categories must not move the range the user zoomed to.
    setRange(min, max);
    m_placing = false;
}
