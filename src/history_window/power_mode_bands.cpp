#include "history_window/power_mode_bands.h"

#include "decoder/power_modes.h"
#include "widgets/qt_colour.h"

#include <QChart>
#include <QPainter>
#include <QValueAxis>

#include <algorithm>

namespace {

/// Light enough that the series and the grid stay readable on top.
constexpr int BandAlpha = 70;

/// How each mode's band is filled, in PowerMode table order.
constexpr std::array<Qt::BrushStyle, PowerMode.size()> BandStyles{
    Qt::SolidPattern, Qt::SolidPattern, Qt::SolidPattern, Qt::BDiagPattern,
};

/// Just above the plot area's ground, below the grid (Qt Charts stacks its
/// own items from -1 for the background upwards).
constexpr qreal BandsZ = 0.5;

} // namespace

PowerModeBands::PowerModeBands(QChart *chart, QValueAxis *timeAxis)
    : QGraphicsItem(chart)
    , m_chart(chart)
    , m_timeAxis(timeAxis)
{
    setZValue(BandsZ);
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
}

std::vector<PowerModeSpan> PowerModeBands::spansOf(const QList<QPointF> &levels)
{
    std::vector<PowerModeSpan> spans;
    for (const QPointF &point : levels) {
        const int mode = int(point.y());
        if (mode < 0 || mode >= int(PowerMode.size()))
            continue;
        if (!spans.empty() && spans.back().Mode == mode) {
            spans.back().ToMs = point.x();
            continue;
        }
        if (!spans.empty())
            spans.back().ToMs = point.x();
        spans.push_back({point.x(), point.x(), mode});
    }
    return spans;
}

void PowerModeBands::setSpans(std::vector<PowerModeSpan> spans)
{
    m_spans = std::move(spans);
    update();
}

void PowerModeBands::setTimeAxis(QValueAxis *timeAxis)
{
    m_timeAxis = timeAxis;
    update();
}

void PowerModeBands::followPlotArea()
{
    prepareGeometryChange();
    update();
}

QRectF PowerModeBands::boundingRect() const
{
    return m_chart->plotArea();
}

void PowerModeBands::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (!m_timeAxis || m_spans.empty())
        return;
    const QRectF area = m_chart->plotArea();
    const qreal min = m_timeAxis->min();
    const qreal max = m_timeAxis->max();
    if (!(max > min) || area.isEmpty())
        return;
    const qreal scale = area.width() / (max - min);
    painter->save();
    painter->setClipRect(area);
    painter->setPen(Qt::NoPen);
    // Only the spans in view: the first that ends at or after min onwards.
    auto span = std::lower_bound(m_spans.begin(), m_spans.end(), min,
                                 [](const PowerModeSpan &s, qreal t) { return s.ToMs < t; });
    for (; span != m_spans.end() && span->FromMs <= max; ++span) {
        QColor colour = ToQColor(PowerMode[std::size_t(span->Mode)].colour);
        colour.setAlpha(BandAlpha);
        painter->setBrush(QBrush(colour, BandStyles[std::size_t(span->Mode)]));
        const qreal left = area.left() + (span->FromMs - min) * scale;
        const qreal right = area.left() + (span->ToMs - min) * scale;
        // A stretch of one frame still shows as a thin band.
        painter->drawRect(QRectF(left, area.top(), qMax(right - left, 1.0), area.height()));
    }
    painter->restore();
}
