#include "main_window/outlined_polygon.h"

#include <QPainter>
#include <QPen>

void DrawOutlinedPolygon(QPainter &painter, std::span<const QPoint> corners, const QColor &pen,
                         const QColor &fill)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // A zero-width pen is Qt's cosmetic one-pixel pen; aliased, it covers the
    // pixel right of and below each mathematical point, i.e. the corner pixels.
    QPen outline(pen, 0, Qt::SolidLine);
    painter.setPen(outline);
    painter.setBrush(fill);
    painter.drawPolygon(corners.data(), int(corners.size()));
    painter.restore();
}
