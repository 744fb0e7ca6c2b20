#pragma once

#include <QCategoryAxis>

/// A time axis labelled in UTC. Values are milliseconds since 1970 UTC.
/// Qt Charts' date and time axis labels its ticks in the computer's local
/// time, but the history's times are UTC like the reports': this axis
/// places its own ticks at round UTC times (minutes, hours or days, about
/// six across) and writes them as UTC texts, again on every zoom and pan.
class UtcTimeAxis : public QCategoryAxis
{
    Q_OBJECT

public:
    explicit UtcTimeAxis(QObject *parent = nullptr);

    /// The tick spacing for a visible span, from a fixed ladder of round
    /// steps, so that about six ticks show (milliseconds).
    static qint64 tickStep(qreal spanMs);

private:
    void placeTicks(qreal min, qreal max);

    bool m_placing = false;
};
