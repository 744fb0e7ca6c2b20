#include "cubesat_emblem.h"

#include "status_marks.h"

#include <QBuffer>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>
#include <QSvgGenerator>

namespace {

/// Where the cube stands: the back corner of its top face, the half width of
/// the top face and the height of the side faces. The projection is the
/// two-to-one pixel isometry, whose edges stay clean at small sizes.
struct CubeGeometry {
    QPointF top;
    qreal half = 0;
    qreal height = 0;

    QPointF Left() const { return top + QPointF(-half, half / 2); }
    QPointF Right() const { return top + QPointF(half, half / 2); }
    QPointF Front() const { return top + QPointF(0, half); }
    QPointF Down() const { return QPointF(0, height); }
};

/// A parallelogram face given by a corner and its two edges.
struct Face {
    QPointF origin;
    QPointF across;
    QPointF down;

    QPointF At(qreal u, qreal v) const { return origin + u * across + v * down; }
    QPolygonF Part(qreal u0, qreal v0, qreal u1, qreal v1) const
    {
        return QPolygonF({At(u0, v0), At(u1, v0), At(u1, v1), At(u0, v1)});
    }
};

struct EmblemLook {
    bool cellGrid = true; ///< The gap between the two cells of a side.
    qreal outline = 1.0;
    qreal frame = 0.16; ///< Frame width as a part of a face edge.
    qreal whipReach = 1.0; ///< Whip length as a part of the half width.
    qreal whipWidth = 1.0;
    QColor whipColour = QColor(0x3A, 0x40, 0x48);
};

const QColor Outline(0x1E, 0x24, 0x2C);

void FillGradient(QPainter &p, const QPolygonF &poly, const QPointF &from, const QColor &a,
                  const QPointF &to, const QColor &b)
{
    QLinearGradient g(from, to);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawPolygon(poly);
}

/// One side of the cube: an aluminium frame holding two solar cells.
void DrawSide(QPainter &p, const Face &face, const QColor &frameTop, const QColor &frameBottom,
              const QColor &cellTop, const QColor &cellBottom, const EmblemLook &look)
{
    const QPolygonF whole = face.Part(0, 0, 1, 1);
    FillGradient(p, whole, face.At(0.5, 0), frameTop, face.At(0.5, 1), frameBottom);

    const qreal m = look.frame;
    const qreal mv = look.frame * 0.8;
    if (look.cellGrid) {
        const qreal gap = 0.05;
        FillGradient(p, face.Part(m, mv, 0.5 - gap / 2, 1 - mv), face.At(0.5, mv), cellTop,
                     face.At(0.5, 1 - mv), cellBottom);
        FillGradient(p, face.Part(0.5 + gap / 2, mv, 1 - m, 1 - mv), face.At(0.5, mv), cellTop,
                     face.At(0.5, 1 - mv), cellBottom);
    } else {
        FillGradient(p, face.Part(m, mv, 1 - m, 1 - mv), face.At(0.5, mv), cellTop,
                     face.At(0.5, 1 - mv), cellBottom);
    }
}

/// The cube satellite: two solar sides, a top plate with the antenna board and
/// two deployed whips.
void DrawCubesat(QPainter &p, const CubeGeometry &c, const EmblemLook &look)
{
    const Face left{c.Left(), c.Front() - c.Left(), c.Down()};
    const Face right{c.Front(), c.Right() - c.Front(), c.Down()};
    const Face top{c.Left(), c.Front() - c.Left(), c.top - c.Left()};

    // Two whips rise from the side corners of the top plate; they stand
    // behind the cube, so they go first.
    const qreal reach = c.half * look.whipReach;
    p.setPen(QPen(look.whipColour, look.whipWidth, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c.Left(), c.Left() + QPointF(-reach * 0.55, -reach));
    p.drawLine(c.Right(), c.Right() + QPointF(reach * 0.55, -reach));

    DrawSide(p, left, QColor(0xD4, 0xD8, 0xDE), QColor(0xB4, 0xBA, 0xC3),
             QColor(0x3A, 0x68, 0xC8), QColor(0x24, 0x48, 0x9A), look);
    DrawSide(p, right, QColor(0x9A, 0xA1, 0xAB), QColor(0x7C, 0x84, 0x8F),
             QColor(0x22, 0x3F, 0x82), QColor(0x15, 0x28, 0x5A), look);

    const QPolygonF topPlate = top.Part(0, 0, 1, 1);
    FillGradient(p, topPlate, c.Left(), QColor(0xF2, 0xF4, 0xF6), c.Right(),
                 QColor(0xDC, 0xE0, 0xE5));
    const qreal inset = 0.24;
    FillGradient(p, top.Part(inset, inset, 1 - inset, 1 - inset), c.Left(),
                 QColor(0x3C, 0x42, 0x4A), c.Right(), QColor(0x2A, 0x2F, 0x36));

    // The silhouette in a dark line keeps the cube apart from any ground; the
    // front rail catches the light.
    QPolygonF silhouette({c.top, c.Right(), c.Right() + c.Down(), c.Front() + c.Down(),
                          c.Left() + c.Down(), c.Left()});
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Outline, look.outline, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawPolygon(silhouette);
    p.setPen(QPen(QColor(0xFF, 0xFF, 0xFF, 190), look.outline * 0.9));
    p.drawLine(c.Front() + QPointF(0, look.outline * 0.5),
               c.Front() + c.Down() - QPointF(0, look.outline * 0.5));
    p.setPen(QPen(QColor(0xFF, 0xFF, 0xFF, 150), look.outline * 0.8));
    p.drawLine(c.Left(), c.Front());
    p.drawLine(c.Front(), c.Right());
}

} // namespace

QString LogoFontFamily()
{
    return QStringLiteral("Liberation Sans");
}

QString LogoNarrowFontFamily()
{
    return QStringLiteral("Liberation Sans Narrow");
}

QImage MakeLogo(int scale)
{
    QImage image(144 * scale, 38 * scale, QImage::Format_RGB32);
    image.fill(WindowGround);
    QPainter p(&image);
    // Everything below is laid out in the 144 x 38 units of the small logo,
    // so the large one keeps its text metrics and only gains detail.
    p.scale(scale, scale);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    const CubeGeometry cube{QPointF(20.0, 5.5), 12.0, 14.5};
    const QRectF orbit(1.0, 17.0, 38.0, 11.0);
    const QColor orbitColour(0xE8, 0x7A, 0x1E);

    // The orbit passes behind the cube at its top and in front at its bottom.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(orbitColour, 1.2));
    p.drawArc(orbit, 0, 180 * 16);
    EmblemLook look;
    look.outline = 0.9;
    look.cellGrid = false;
    look.whipReach = 0.45;
    look.whipWidth = 1.0;
    DrawCubesat(p, cube, look);
    p.setPen(QPen(orbitColour, 1.2));
    p.drawArc(orbit, 180 * 16, 180 * 16);

    QFont title(LogoFontFamily());
    title.setPixelSize(19);
    title.setBold(true);
    title.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    p.setFont(title);
    p.setPen(QColor(0x1B, 0x33, 0x5C));
    p.drawText(QPointF(45.0, 20.0), QStringLiteral("TARNEL-1"));

    QFont sub(LogoNarrowFontFamily());
    sub.setPixelSize(10);
    sub.setBold(true);
    sub.setLetterSpacing(QFont::AbsoluteSpacing, 1.35);
    p.setFont(sub);
    p.setPen(QColor(0x4A, 0x55, 0x66));
    p.drawText(QPointF(46.0, 32.0), QStringLiteral("CW TELEMETRY"));

    p.setPen(QPen(orbitColour, 1.0));
    p.drawLine(QPointF(46.0, 23.5), QPointF(140.0, 23.5));
    return image;
}

void DrawIcon(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing);

    EmblemLook look;
    look.cellGrid = false;
    look.frame = 0.18;
    look.whipReach = 0.42;
    look.whipWidth = 1.5;
    // Mid grey, so the whips show on dark title bars as on light ones.
    look.whipColour = QColor(0x84, 0x8C, 0x97);
    DrawCubesat(p, CubeGeometry{QPointF(16.0, 5.5), 12.0, 13.0}, look);
}

QImage MakeIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.scale(qreal(size) / IconDesignSize, qreal(size) / IconDesignSize);
    DrawIcon(p);
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

QByteArray MakeIconSvg()
{
    QBuffer buffer;
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(QSize(IconDesignSize, IconDesignSize));
    svg.setViewBox(QRect(0, 0, IconDesignSize, IconDesignSize));
    // The design's pixels are 96-dpi pixels, as in CSS.
    svg.setResolution(96);
    svg.setTitle(QStringLiteral("TARNEL-1 CW Decoder"));
    svg.setDescription(QStringLiteral("A cube satellite with two whip antennas"));
    QPainter p(&svg);
    DrawIcon(p);
    p.end();
    return buffer.data();
}
