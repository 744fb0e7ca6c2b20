#include "history_window/history_plot.h"

#include "history_window/power_mode_bands.h"
#include "history_window/series_envelope.h"
#include "history_window/utc_time_axis.h"

#include "history/frame_values.h"
#include "history/history_store.h"
#include "history/reception_time.h"

#include "decoder/value_field.h"
#include "widgets/qt_colour.h"
#include "widgets/window_fonts.h"

#include <QChart>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgGenerator>
#include <QToolTip>
#include <QValueAxis>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

/// Series colours in the order fields are added: dark enough to read on
/// the light power mode bands, and unlike each other.
constexpr std::array<Colour, 7> SeriesColours{
    Colours::FromRgb(0x1F, 0x4E, 0xB4), Colours::FromRgb(0xB4, 0x28, 0x1E), Colours::FromRgb(0x1E, 0x7A, 0x32),
    Colours::FromRgb(0x8C, 0x28, 0x96), Colours::FromRgb(0xC8, 0x64, 0x00), Colours::FromRgb(0x00, 0x78, 0x82),
    Colours::FromRgb(0x50, 0x50, 0x50),
};

/// One wheel notch shows this share of the span, or its inverse outwards.
constexpr qreal WheelZoom = 0.8;
/// Arrow keys pan by this share of the plot's width.
constexpr qreal KeyPan = 0.1;

} // namespace

HistoryPlot::HistoryPlot(HistoryStore &store, QWidget *parent)
    : QChartView(parent)
    , m_store(store)
{
    auto *chart = new QChart;
    chart->setFont(WindowFonts::Dialog());
    chart->legend()->setFont(WindowFonts::Dialog());
    chart->legend()->setAlignment(Qt::AlignTop);
    chart->setMargins(QMargins(4, 4, 4, 4));
    // Zooming is immediate; animation would replay every zoom step.
    chart->setAnimationOptions(QChart::NoAnimation);
    // A chart view starts with a chart of its own, which setChart hands back
    // to the caller instead of deleting.
    QChart *initial = this->chart();
    setChart(chart);
    delete initial;
    setRenderHint(QPainter::Antialiasing);
    setRubberBand(QChartView::HorizontalRubberBand);
    setFocusPolicy(Qt::StrongFocus);

    m_timeAxis = new UtcTimeAxis(chart);
    m_timeAxis->setLabelsFont(WindowFonts::Dialog());
    m_timeAxis->setTitleFont(WindowFonts::Dialog());
    chart->addAxis(m_timeAxis, Qt::AlignBottom);
    m_bands = new PowerModeBands(chart, m_timeAxis);
    connect(chart, &QChart::plotAreaChanged, this, [this] {
        m_bands->followPlotArea();
        drawVisiblePoints();
    });
    connect(m_timeAxis, &QValueAxis::rangeChanged, this, [this] {
        m_bands->update();
        drawVisiblePoints();
    });
}

void HistoryPlot::setFields(const QList<int> &valueFields)
{
    m_fields = valueFields;
    reload();
}

void HistoryPlot::setRange(const TimeRange &range)
{
    m_range = range;
    reload();
}

QList<QPointF> HistoryPlot::pointsOf(int valueField) const
{
    return m_points.value(m_fields.indexOf(valueField));
}

void HistoryPlot::drawVisiblePoints()
{
    const int columns = qMax(1, int(chart()->plotArea().width()));
    // A gap narrower than this many pixels would not show as one.
    constexpr int GapColumns = 3;
    const qreal breakAfter = qMax(BreakAfterMs, GapColumns * (m_timeAxis->max() - m_timeAxis->min()) / columns);
    for (qsizetype i = 0; i < m_pieces.size() && i < m_points.size(); ++i) {
        const QList<QPointF> shown = SeriesEnvelope(m_points[i], m_timeAxis->min(), m_timeAxis->max(), columns);
        qsizetype piece = 0;
        qsizetype start = 0;
        for (qsizetype at = 1; at <= shown.size(); ++at) {
            if (at < shown.size() && shown[at].x() - shown[at - 1].x() <= breakAfter)
                continue;
            QLineSeries *series = piece < m_pieces[i].size() ? m_pieces[i][piece] : addPiece(i);
            series->replace(shown.mid(start, at - start));
            // A lone frame draws no line: a dot instead.
            series->setPointsVisible(at - start == 1);
            ++piece;
            start = at;
        }
        for (; piece < m_pieces[i].size(); ++piece)
            m_pieces[i][piece]->clear();
    }
}

QLineSeries *HistoryPlot::addPiece(qsizetype index)
{
    const QLineSeries *first = m_pieces[index].first();
    auto *series = new QLineSeries;
    series->setColor(first->color());
    series->setMarkerSize(5);
    chart()->addSeries(series);
    series->attachAxis(m_timeAxis);
    series->attachAxis(m_axes[index]);
    // One entry per value in the legend.
    for (QLegendMarker *marker : chart()->legend()->markers(series))
        marker->setVisible(false);
    const int field = m_fields[index];
    connect(series, &QLineSeries::hovered, this,
            [this, field](const QPointF &point, bool state) { onHovered(field, point, state); });
    m_pieces[index] << series;
    return series;
}

QLineSeries *HistoryPlot::seriesOf(int valueField) const
{
    const qsizetype at = m_fields.indexOf(valueField);
    if (at < 0)
        return nullptr;
    return m_pieces.value(at).value(0);
}

QList<QLineSeries *> HistoryPlot::piecesOf(int valueField) const
{
    return m_pieces.value(m_fields.indexOf(valueField));
}

void HistoryPlot::reload()
{
    QChart *chart = this->chart();
    // Zooming remembers the ranges from before; they belong to the old data.
    chart->zoomReset();
    chart->removeAllSeries();
    m_points.clear();
    m_pieces.clear();
    m_axes.clear();
    for (QAbstractAxis *axis : chart->axes(Qt::Vertical)) {
        chart->removeAxis(axis);
        delete axis;
    }
    m_status = {};

    qreal first = 0;
    qreal last = 0;
    bool any = false;
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        const int field = m_fields[i];
        HistoryAnswer<QList<QPointF>> points = m_store.series(field, m_range);
        if (!points.Status.Ok() && m_status.Ok())
            m_status = points.Status;
        const QColor colour = ToQColor(SeriesColours[std::size_t(i) % SeriesColours.size()]);
        auto *series = new QLineSeries;
        series->setName(ValueFieldTitle(field));
        series->setColor(colour);
        series->setMarkerSize(5);
        m_pieces << QList<QLineSeries *>{series};
        m_points << points.Value;
        if (!points.Value.isEmpty()) {
            first = any ? qMin(first, points.Value.first().x()) : points.Value.first().x();
            last = any ? qMax(last, points.Value.last().x()) : points.Value.last().x();
            any = true;
        }
        chart->addSeries(series);

        auto *axis = new QValueAxis;
        m_axes << axis;
        axis->setTitleText(ValueFieldTitle(field));
        axis->setTitleBrush(colour);
        axis->setLabelsColor(colour);
        axis->setLinePenColor(colour);
        axis->setLabelsFont(WindowFonts::Dialog());
        axis->setTitleFont(WindowFonts::Dialog());
        // Alternate sides, so two series of different units read apart.
        chart->addAxis(axis, i % 2 == 0 ? Qt::AlignLeft : Qt::AlignRight);
        series->attachAxis(m_timeAxis);
        series->attachAxis(axis);
        // Only the first axis draws grid lines; more would criss-cross.
        axis->setGridLineVisible(i == 0);
        if (!points.Value.isEmpty()) {
            const auto [low, high] = std::minmax_element(points.Value.cbegin(), points.Value.cend(),
                                                         [](const QPointF &a, const QPointF &b) { return a.y() < b.y(); });
            const qreal margin = qMax((high->y() - low->y()) * 0.05, 0.5);
            axis->setRange(low->y() - margin, high->y() + margin);
        }
        connect(series, &QLineSeries::hovered, this,
                [this, field](const QPointF &point, bool state) { onHovered(field, point, state); });
    }

    const HistoryAnswer<QList<QPointF>> levels = m_store.series(ValueField::PowerLevel, m_range);
    if (!levels.Status.Ok() && m_status.Ok())
        m_status = levels.Status;
    m_bands->setSpans(PowerModeBands::spansOf(levels.Value));

    // A minute either side, so a single frame still has a span to show.
    constexpr qreal Pad = 60 * 1000;
    if (any)
        m_timeAxis->setRange(first - Pad, last + Pad);
    else
        m_timeAxis->setRange(0, Pad);
    drawVisiblePoints();
}

QString HistoryPlot::frameLine(int valueField, qreal timeMs)
{
    const QList<QPointF> points = pointsOf(valueField);
    if (points.isEmpty())
        return {};
    auto at = std::lower_bound(points.cbegin(), points.cend(), timeMs,
                               [](const QPointF &p, qreal t) { return p.x() < t; });
    if (at == points.cend() || (at != points.cbegin() && timeMs - (at - 1)->x() < at->x() - timeMs))
        --at;
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(qint64(at->x()), Qt::UTC);
    const HistoryAnswer<QList<HistoryRow>> rows = m_store.page({time, time.addSecs(1)}, std::nullopt, 1);
    const QString value = PlainValueText(valueField, at->y());
    QString line = time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"));
    if (!rows.Value.isEmpty()) {
        const HistoryFrame &frame = rows.Value.first().Frame;
        line += QStringLiteral("  %1  %2  %3").arg(frame.Beacon, frame.CallSign,
                                                   QString::fromLatin1(FrameSourceName(frame.Source)));
    }
    return line + QStringLiteral("  %1: %2").arg(ValueFieldTitle(valueField), value);
}

void HistoryPlot::onHovered(int valueField, const QPointF &point, bool state)
{
    if (!state) {
        QToolTip::hideText();
        emit frameHovered(QString());
        return;
    }
    const QString line = frameLine(valueField, point.x());
    // Escaped: the call sign comes from outside and must never be markup.
    QToolTip::showText(QCursor::pos(), line.toHtmlEscaped(), this);
    emit frameHovered(line);
}

QString HistoryPlot::saveImage(const QString &path)
{
    const QString native = QDir::toNativeSeparators(path);
    if (path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
        QSvgGenerator svg;
        svg.setFileName(path);
        svg.setSize(size());
        svg.setViewBox(rect());
        svg.setTitle(QStringLiteral("TARNEL-1 telemetry history"));
        QPainter painter;
        if (!painter.begin(&svg))
            return QStringLiteral("The plot could not be written to \"%1\".").arg(native);
        render(&painter);
        painter.end();
        return {};
    }
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        render(&painter);
    }
    if (!image.save(path, "PNG"))
        return QStringLiteral("The plot could not be written to \"%1\".").arg(native);
    return {};
}

void HistoryPlot::wheelEvent(QWheelEvent *event)
{
    const int notches = event->angleDelta().y() / 120;
    if (notches == 0)
        return QChartView::wheelEvent(event);
    const QRectF area = chart()->plotArea();
    const qreal x = qBound(area.left(), mapToScene(event->position().toPoint()).x(), area.right());
    zoomAround(x, std::pow(WheelZoom, notches));
    event->accept();
}

void HistoryPlot::zoomAround(qreal x, qreal factor)
{
    // Time only: the rectangle keeps the plot area's full height, so every
    // value axis keeps its range.
    const QRectF area = chart()->plotArea();
    QRectF zoomed = area;
    zoomed.setWidth(area.width() * factor);
    zoomed.moveLeft(x - (x - area.left()) * factor);
    chart()->zoomIn(zoomed);
}

void HistoryPlot::mousePressEvent(QMouseEvent *event)
{
    const bool pan = event->button() == Qt::MiddleButton
                     || (event->button() == Qt::LeftButton && event->modifiers().testFlag(Qt::ControlModifier));
    if (!pan)
        return QChartView::mousePressEvent(event);
    m_panning = true;
    m_panFrom = event->position().toPoint();
    setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void HistoryPlot::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_panning)
        return QChartView::mouseMoveEvent(event);
    const QPoint to = event->position().toPoint();
    chart()->scroll(m_panFrom.x() - to.x(), 0);
    m_panFrom = to;
    event->accept();
}

void HistoryPlot::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_panning)
        return QChartView::mouseReleaseEvent(event);
    m_panning = false;
    unsetCursor();
    event->accept();
}

void HistoryPlot::keyPressEvent(QKeyEvent *event)
{
    const qreal step = chart()->plotArea().width() * KeyPan;
    switch (event->key()) {
    case Qt::Key_Left: chart()->scroll(-step, 0); break;
    case Qt::Key_Right: chart()->scroll(step, 0); break;
    case Qt::Key_Plus: zoomAround(chart()->plotArea().center().x(), WheelZoom); break;
    case Qt::Key_Minus: zoomAround(chart()->plotArea().center().x(), 1 / WheelZoom); break;
    case Qt::Key_Home: chart()->zoomReset(); break;
    default: return QChartView::keyPressEvent(event);
    }
    event->accept();
}
