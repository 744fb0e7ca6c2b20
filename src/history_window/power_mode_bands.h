#pragma once

#include <QGraphicsItem>
#include <QList>
#include <QPointF>

#include <vector>

class QChart;
class QValueAxis;

/// A stretch of time in one power mode.
struct PowerModeSpan
{
    qreal FromMs = 0;
    qreal ToMs = 0;
    /// The mode's place in the decoder's PowerMode table.
    int Mode = 0;
};

/// The power mode behind a plot: one coloured band per stretch of frames in
/// the same mode, in the mode's colour from the decoder's table, drawn
/// under the grid and the series and clipped to the plot area. The charging
/// mode shares its green with the nominal one and is hatched.
class PowerModeBands : public QGraphicsItem
{
public:
    /// Draws behind chart's series along timeAxis (values in milliseconds).
    PowerModeBands(QChart *chart, QValueAxis *timeAxis);

    /// The stretches of a power level series (time, level digit) ordered by
    /// time: each runs from its first frame to the first frame of the next
    /// one, the last to its own last frame.
    static std::vector<PowerModeSpan> spansOf(const QList<QPointF> &levels);

    void setSpans(std::vector<PowerModeSpan> spans);
    const std::vector<PowerModeSpan> &spans() const { return m_spans; }
    void setTimeAxis(QValueAxis *timeAxis);
    /// The chart's plot area moved or changed its size.
    void followPlotArea();

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    QChart *m_chart;
    QValueAxis *m_timeAxis;
    std::vector<PowerModeSpan> m_spans;
};
