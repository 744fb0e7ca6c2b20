#pragma once

#include <QColor>
#include <QPoint>

#include <span>

class QPainter;

/// Fills the closed polygon solid with `fill` and draws its one-pixel outline
/// in `pen`, both without anti-aliasing, so the outline runs through exactly
/// the corner pixels. Nothing is erased first: a later polygon overwrites an
/// earlier one's pixels, shared edges included. A penWidth of 0 is one
/// device pixel; a scaled drawing passes its own width.
void DrawOutlinedPolygon(QPainter &painter, std::span<const QPoint> corners, const QColor &pen,
                         const QColor &fill, qreal penWidth = 0);
