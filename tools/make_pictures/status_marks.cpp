#include "status_marks.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int MarkSize = 48;

/// Strokes the path twice, a dark rim under a brighter core, so the mark keeps
/// a crisp edge against the grey ground at its small size. The path is in
/// 48 x 48 units; \a scale enlarges the whole drawing, not just the image.
QImage MakeMark(const QPainterPath &path, const QColor &rim, const QColor &core, int scale)
{
    QImage image(MarkSize * scale, MarkSize * scale, QImage::Format_RGB32);
    image.fill(WindowGround);

    QPainter p(&image);
    p.scale(scale, scale);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(rim, 9.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.setPen(QPen(core, 6.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    // A thin light streak along the core reads as a slight relief.
    QColor shine = core.lighter(135);
    shine.setAlpha(150);
    p.setPen(QPen(shine, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path.translated(-0.9, -1.1));
    return image;
}

} // namespace

QImage MakeTick(int scale)
{
    QPainterPath path;
    path.moveTo(10.5, 25.5);
    path.lineTo(19.5, 34.5);
    path.lineTo(37.5, 13.0);
    return MakeMark(path, QColor(0x17, 0x6B, 0x2C), QColor(0x2E, 0xB0, 0x4B), scale);
}

QImage MakeCross(int scale)
{
    QPainterPath path;
    path.moveTo(13.5, 13.5);
    path.lineTo(34.5, 34.5);
    path.moveTo(34.5, 13.5);
    path.lineTo(13.5, 34.5);
    return MakeMark(path, QColor(0x8E, 0x1B, 0x1B), QColor(0xE0, 0x34, 0x34), scale);
}
