#pragma once

#include "history/history_result.h"
#include "history/time_range.h"

#include <QChartView>
#include <QList>
#include <QPoint>

class HistoryStore;
class PowerModeBands;
class QLineSeries;
class QValueAxis;
class UtcTimeAxis;

/// Values of the history over time: one line series per chosen value field,
/// each with an axis of its own in its colour (alternately left and right),
/// over a UTC time axis, with the power mode as coloured bands behind. A
/// line breaks where frames lie far apart (BreakAfterMs, and wider than a
/// few pixels): nothing was heard in between, and a line across the gap
/// would claim otherwise. A frame alone between gaps shows as a dot.
///
/// Mouse: drag across to zoom into a stretch of time, the wheel zooms
/// around the pointer, a right click zooms back out; drag with the middle
/// button (or with Ctrl held) to pan. Hovering a line shows its frame.
class HistoryPlot : public QChartView
{
    Q_OBJECT

public:
    explicit HistoryPlot(HistoryStore &store, QWidget *parent = nullptr);

    /// The value fields plotted, in the order their series are drawn.
    void setFields(const QList<int> &valueFields);
    const QList<int> &fields() const { return m_fields; }
    void setRange(const TimeRange &range);
    /// Reads every series again (after frames were added) and shows the
    /// whole range.
    void reload();
    /// The last read's outcome.
    const HistoryResult &status() const { return m_status; }

    /// Frames further apart than this are not joined by the line.
    static constexpr qreal BreakAfterMs = 60 * 60 * 1000;

    /// The series of a plotted value field; nullptr when it is not plotted.
    /// It holds the points that show at the current zoom and width, up to
    /// the first break.
    QLineSeries *seriesOf(int valueField) const;
    /// Every piece of the line of a plotted value field, in time order,
    /// between its breaks.
    QList<QLineSeries *> piecesOf(int valueField) const;
    /// Every point of a plotted value field over the range.
    QList<QPointF> pointsOf(int valueField) const;
    const PowerModeBands &bands() const { return *m_bands; }

    /// Writes the plot as it is shown to path: SVG when the name ends in
    /// ".svg", otherwise PNG. Returns an empty text or one line saying why not.
    QString saveImage(const QString &path);

    /// The one line that describes the frame nearest to time on the series
    /// of valueField: what hovering shows.
    QString frameLine(int valueField, qreal timeMs);

signals:
    /// The pointer moved onto a line (text of the frame) or off it (empty).
    void frameHovered(const QString &text);

protected:
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void onHovered(int valueField, const QPointF &point, bool state);
    /// Shows factor times the visible time span, keeping scene x in place.
    void zoomAround(qreal x, qreal factor);

    /// Draws the points of each series that show at the current zoom.
    void drawVisiblePoints();
    /// A further piece of the line of the field plotted at index.
    QLineSeries *addPiece(qsizetype index);

    HistoryStore &m_store;
    QList<int> m_fields;
    /// Every point of each plotted field, in m_fields order; the series
    /// hold only what shows (SeriesEnvelope).
    QList<QList<QPointF>> m_points;
    /// The pieces of each plotted field's line, the first in the legend;
    /// pieces not needed at the current zoom are empty.
    QList<QList<QLineSeries *>> m_pieces;
    QList<QValueAxis *> m_axes;
    TimeRange m_range;
    HistoryResult m_status;
    UtcTimeAxis *m_timeAxis = nullptr;
    PowerModeBands *m_bands = nullptr;
    bool m_panning = false;
    QPoint m_panFrom;
};
