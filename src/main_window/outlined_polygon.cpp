#include "main_window/outlined_polygon.h"

#include <QPainter>
#include <QPen>

void DrawOutlinedPolygon(QPainter &painter, std::span<const QPoint> corners, const QColor &pen,
                         const QColor &fill, qreal penWidth)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (penWidth <= 0) {
        // A zero-width pen is Qt's cosmetic one-pixel pen; aliased, it covers
        // the pixel right of and below each mathematical point, i.e. the
        // corner pixels.
        painter.setPen(QPen(pen, 0, Qt::SolidLine));
        painter.setBrush(fill);
        painter.drawPolygon(corners.data(), int(corners.size()));
    } else {
        // A wider pen is centred on the line; moved by half its width it
        // covers the same drawing pixels as the one-pixel pen above, each
        // made of several device pixels.
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawPolygon(corners.data(), int(corners.size()));
        painter.translate(penWidth / 2, penWidth / 2);
        painter.setPen(QPen(pen, penWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolygon(corners.data(), int(corners.size()));
    }
    painter.restore();
}
