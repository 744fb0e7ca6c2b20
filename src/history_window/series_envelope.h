#pragma once

#include <QList>
#include <QPointF>

/// The points of a series worth drawing across columns pixel columns for
/// the x span [from, to]: in each column only the first, lowest, highest
/// and last point, in their order, plus the nearest point outside either
/// end so the line runs on to the edge. Every point kept is a real one and
/// the drawn line has the same ink as with all points, at a cost that
/// follows the width, not the number of frames. points must be ordered by x.
QList<QPointF> SeriesEnvelope(const QList<QPointF> &points, qreal from, qreal to, int columns);
