#include "cubesat_photo.h"

#include <QLinearGradient>
#include <QList>
#include <QPainter>
#include <QPolygonF>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QVector3D>

#include <algorithm>
#include <cmath>
#include <numbers>

// The structure is modelled in millimetres as a few dozen boxes and prisms and
// drawn back to front with QPainter. Plain depth sorting fails for long thin
// parts lying against big plates, so every part carries a layer that fixes
// the order for this one camera; depth only orders parts within a layer.
// The picture is drawn four times larger and scaled down, which smooths the
// edges without anti-aliasing seams between neighbouring faces.

namespace {

constexpr int PhotoWidth = 200;
constexpr int PhotoHeight = 187;
constexpr int Supersample = 4;

// 1U structure: 100 x 100 mm footprint, 113.5 mm tall, 8.5 mm corner rails.
constexpr float HalfWidth = 50.0f;
constexpr float HalfHeight = 56.75f;
constexpr float Rail = 8.5f;
constexpr float Inner = HalfWidth - Rail; // 41.5: where the rails start
constexpr int BoardCount = 4;

struct Material {
    QVector3D colour;
    float specular = 0.15f;
    float shininess = 20.0f;
    float reflect = 0.0f; ///< Share of the studio's bright ceiling mirrored.
};

struct Facet {
    QList<QVector3D> points;
    QList<QVector3D> normals; ///< One per point; curved parts bend them.
    Material material;
};

struct Stroke {
    QVector3D from;
    QVector3D to;
    float width = 0.2f; ///< Millimetres.
    QColor colour;
};

struct Part {
    int layer = 0;
    QList<Facet> facets; ///< Drawn in this order, back faces skipped.
    QList<Stroke> strokes; ///< Drawn after the facets.
    /// Cover glass: outlines that get a soft band of reflected window light.
    QList<QList<QVector3D>> glass;

    QVector3D Centre() const
    {
        QVector3D sum;
        int n = 0;
        for (const Facet &f : facets) {
            for (const QVector3D &p : f.points) {
                sum += p;
                ++n;
            }
        }
        return n ? sum / float(n) : sum;
    }
};

enum Layer {
    BackLayer,     // rear rails, rear walls, base plate
    FrameLayer,    // side rails, lower frame bars
    BaseSpacerLayer, // spacers between the base plate and the lowest board
    StackLayer,    // boards and what sits on them: two layers per board
    FrontLayer = StackLayer + 2 * BoardCount, // the solar side
    TopFrameLayer, // upper frame bars
    LidLayer,      // the antenna board
    NearLayer,     // the two rails nearest the camera
    WireLayer,     // antennas
};

struct Camera {
    QVector3D eye;
    QVector3D forward;
    QVector3D right;
    QVector3D up;
    float focal = 1.0f;
    QPointF centre;

    QPointF Project(const QVector3D &p) const
    {
        const QVector3D d = p - eye;
        const float z = QVector3D::dotProduct(d, forward);
        return centre
               + QPointF(focal * QVector3D::dotProduct(d, right) / z,
                         -focal * QVector3D::dotProduct(d, up) / z);
    }
    float Distance(const QVector3D &p) const { return QVector3D::dotProduct(p - eye, forward); }
    float PixelsPerMm(const QVector3D &p) const { return focal / Distance(p); }
};

Camera MakeCamera(float azimuthDeg, float elevationDeg, float distance, const QVector3D &target)
{
    const float az = qDegreesToRadians(azimuthDeg);
    const float el = qDegreesToRadians(elevationDeg);
    const QVector3D towardEye(std::sin(az) * std::cos(el), std::sin(el),
                              std::cos(az) * std::cos(el));
    Camera cam;
    cam.eye = target + distance * towardEye;
    cam.forward = -towardEye;
    cam.right = QVector3D::crossProduct(cam.forward, QVector3D(0, 1, 0)).normalized();
    cam.up = QVector3D::crossProduct(cam.right, cam.forward).normalized();
    return cam;
}

/// A key light high on the left, a weak fill from the right and the soft
/// light of a white studio; metals and cover glass mirror the bright ceiling.
struct Lighting {
    QVector3D key{-300, 700, 360};
    float keyStrength = 0.78f;
    QVector3D fill = QVector3D(1.0f, 0.25f, -0.15f).normalized();
    float fillStrength = 0.38f;
    float ambient = 0.30f;
    QVector3D eye;
};

QVector3D Shade(const Material &m, const QVector3D &pos, const QVector3D &normal,
                const Lighting &light)
{
    const QVector3D n = normal.normalized();
    const QVector3D l = (light.key - pos).normalized();
    const QVector3D v = (light.eye - pos).normalized();
    const float diffuse = std::max(0.0f, QVector3D::dotProduct(n, l)) * light.keyStrength
                          + std::max(0.0f, QVector3D::dotProduct(n, light.fill))
                                * light.fillStrength;
    const float ambient = light.ambient * (0.8f + 0.2f * n.y());
    const QVector3D h = (l + v).normalized();
    const float specular =
        m.specular * std::pow(std::max(0.0f, QVector3D::dotProduct(n, h)), m.shininess);
    // The mirrored direction: looking up it sees the bright ceiling, sideways
    // the darker walls of the studio.
    const QVector3D r = 2.0f * QVector3D::dotProduct(n, v) * n - v;
    const float sky = std::clamp(0.35f + 0.65f * r.y(), 0.0f, 1.0f);
    return m.colour * (ambient + diffuse) + QVector3D(1, 1, 1) * specular
           + QVector3D(0.92f, 0.95f, 1.0f) * (m.reflect * sky);
}

QColor ToColour(const QVector3D &c, int alpha = 255)
{
    auto channel = [](float v) { return std::clamp(int(std::lround(v * 255.0f)), 0, 255); };
    return QColor(channel(c.x()), channel(c.y()), channel(c.z()), alpha);
}

/// Fills a polygon whose corners carry their own colours. A linear gradient
/// is the best QPainter can do, so the colours are fitted by a plane over the
/// screen and the gradient runs along the plane's steepest direction.
void FillShaded(QPainter &p, const QPolygonF &poly, const QList<QVector3D> &colours)
{
    const int n = int(poly.size());
    QVector3D mean;
    QPointF centroid;
    for (int i = 0; i < n; ++i) {
        mean += colours[i];
        centroid += poly[i];
    }
    mean /= float(n);
    centroid /= n;

    // Least squares for c = mean + gx * dx + gy * dy around the centroid.
    double sxx = 0, sxy = 0, syy = 0;
    QVector3D sxc, syc;
    for (int i = 0; i < n; ++i) {
        const QPointF d = poly[i] - centroid;
        sxx += d.x() * d.x();
        sxy += d.x() * d.y();
        syy += d.y() * d.y();
        sxc += float(d.x()) * (colours[i] - mean);
        syc += float(d.y()) * (colours[i] - mean);
    }
    const double det = sxx * syy - sxy * sxy;
    p.setPen(Qt::NoPen);
    if (std::abs(det) < 1e-6) {
        p.setBrush(ToColour(mean));
        p.drawPolygon(poly);
        return;
    }
    const QVector3D gx = (float(syy) * sxc - float(sxy) * syc) / float(det);
    const QVector3D gy = (float(sxx) * syc - float(sxy) * sxc) / float(det);
    // Direction of the steepest change of brightness.
    const QVector3D lum(0.3f, 0.59f, 0.11f);
    QPointF dir(QVector3D::dotProduct(gx, lum), QVector3D::dotProduct(gy, lum));
    const double len = std::hypot(dir.x(), dir.y());
    if (len < 1e-9) {
        p.setBrush(ToColour(mean));
        p.drawPolygon(poly);
        return;
    }
    dir /= len;
    double tmin = 0, tmax = 0;
    for (const QPointF &pt : poly) {
        const double t = QPointF::dotProduct(pt - centroid, dir);
        tmin = std::min(tmin, t);
        tmax = std::max(tmax, t);
    }
    auto at = [&](double t) {
        return mean + gx * float(dir.x() * t) + gy * float(dir.y() * t);
    };
    QLinearGradient g(centroid + dir * tmin, centroid + dir * tmax);
    g.setColorAt(0, ToColour(at(tmin)));
    g.setColorAt(1, ToColour(at(tmax)));
    p.setBrush(g);
    p.drawPolygon(poly);
}

void DrawPart(QPainter &p, const Part &part, const Camera &cam, const Lighting &light)
{
    p.setRenderHint(QPainter::Antialiasing, false);
    for (const Facet &f : part.facets) {
        QVector3D centre, normal;
        for (int i = 0; i < f.points.size(); ++i) {
            centre += f.points[i];
            normal += f.normals[i];
        }
        centre /= float(f.points.size());
        if (QVector3D::dotProduct(normal, cam.eye - centre) <= 0)
            continue;
        QPolygonF poly;
        QList<QVector3D> colours;
        for (int i = 0; i < f.points.size(); ++i) {
            poly << cam.Project(f.points[i]);
            colours << Shade(f.material, f.points[i], f.normals[i], light);
        }
        FillShaded(p, poly, colours);
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    for (const QList<QVector3D> &outline : part.glass) {
        QPolygonF poly;
        for (const QVector3D &pt : outline)
            poly << cam.Project(pt);
        const QRectF r = poly.boundingRect();
        QLinearGradient band(r.topLeft(), r.bottomRight());
        band.setColorAt(0.00, QColor(255, 255, 255, 0));
        band.setColorAt(0.30, QColor(220, 230, 255, 10));
        band.setColorAt(0.42, QColor(220, 230, 255, 42));
        band.setColorAt(0.52, QColor(220, 230, 255, 12));
        band.setColorAt(1.00, QColor(255, 255, 255, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(band);
        p.drawPolygon(poly);
    }
    for (const Stroke &s : part.strokes) {
        const float px = s.width * cam.PixelsPerMm((s.from + s.to) / 2);
        p.setPen(QPen(s.colour, std::max(0.5f, px), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(cam.Project(s.from), cam.Project(s.to));
    }
}

Facet FlatFacet(const QList<QVector3D> &points, const QVector3D &normal, const Material &m)
{
    return Facet{points, QList<QVector3D>(points.size(), normal), m};
}

enum BoxFace : unsigned {
    XMinus = 1, XPlus = 2, YMinus = 4, YPlus = 8, ZMinus = 16, ZPlus = 32,
    AllFaces = 63, NoSides = YMinus | YPlus,
};

/// An axis-aligned box; `sides` may differ from the top and bottom material
/// (board edges), and faces hidden inside neighbouring parts can be left out
/// so that they cannot be drawn over those parts.
void AddBox(Part &part, const QVector3D &lo, const QVector3D &hi, const Material &m,
            unsigned faces = AllFaces, const Material *sides = nullptr)
{
    const Material &s = sides ? *sides : m;
    const float x0 = lo.x(), y0 = lo.y(), z0 = lo.z();
    const float x1 = hi.x(), y1 = hi.y(), z1 = hi.z();
    if (faces & XMinus)
        part.facets << FlatFacet({{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}},
                                 {-1, 0, 0}, s);
    if (faces & XPlus)
        part.facets << FlatFacet({{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}},
                                 {1, 0, 0}, s);
    if (faces & ZMinus)
        part.facets << FlatFacet({{x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}},
                                 {0, 0, -1}, s);
    if (faces & ZPlus)
        part.facets << FlatFacet({{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}},
                                 {0, 0, 1}, s);
    if (faces & YMinus)
        part.facets << FlatFacet({{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}},
                                 {0, -1, 0}, m);
    if (faces & YPlus)
        part.facets << FlatFacet({{x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}},
                                 {0, 1, 0}, m);
}

/// An upright prism over an outline in the x-z plane. Smooth prisms bend
/// their normals round the centre, which shades a many-sided one as a
/// cylinder.
void AddPrism(Part &part, const QList<QPointF> &outline, float y0, float y1, const Material &m,
              bool smooth)
{
    QPointF c;
    for (const QPointF &pt : outline)
        c += pt;
    c /= outline.size();
    const int n = int(outline.size());
    for (int i = 0; i < n; ++i) {
        const QPointF a = outline[i];
        const QPointF b = outline[(i + 1) % n];
        QVector3D edgeNormal(float(b.y() - a.y()), 0, float(a.x() - b.x()));
        const QPointF mid = (a + b) / 2 - c;
        if (edgeNormal.x() * mid.x() + edgeNormal.z() * mid.y() < 0)
            edgeNormal = -edgeNormal;
        edgeNormal.normalize();
        const QList<QVector3D> pts{{float(a.x()), y0, float(a.y())},
                                   {float(b.x()), y0, float(b.y())},
                                   {float(b.x()), y1, float(b.y())},
                                   {float(a.x()), y1, float(a.y())}};
        if (smooth) {
            const QVector3D na = QVector3D(float(a.x() - c.x()), 0, float(a.y() - c.y())).normalized();
            const QVector3D nb = QVector3D(float(b.x() - c.x()), 0, float(b.y() - c.y())).normalized();
            part.facets << Facet{pts, {na, nb, nb, na}, m};
        } else {
            part.facets << FlatFacet(pts, edgeNormal, m);
        }
    }
    QList<QVector3D> top, bottom;
    for (const QPointF &pt : outline) {
        top << QVector3D(float(pt.x()), y1, float(pt.y()));
        bottom << QVector3D(float(pt.x()), y0, float(pt.y()));
    }
    part.facets << FlatFacet(top, {0, 1, 0}, m);
    part.facets << FlatFacet(bottom, {0, -1, 0}, m);
}

QList<QPointF> Circle(QPointF centre, float radius, int segments)
{
    QList<QPointF> out;
    for (int i = 0; i < segments; ++i) {
        const double a = 2 * std::numbers::pi * i / segments;
        out << centre + radius * QPointF(std::cos(a), std::sin(a));
    }
    return out;
}

/// A square rail section with chamfered corners, as machined rails have.
QList<QPointF> RailSection(float x0, float z0)
{
    const float c = 1.3f;
    const float x1 = x0 + Rail, z1 = z0 + Rail;
    return {{x0 + c, z0}, {x1 - c, z0}, {x1, z0 + c}, {x1, z1 - c},
            {x1 - c, z1}, {x0 + c, z1}, {x0, z1 - c}, {x0, z0 + c}};
}

// Materials.
const Material Aluminium{{0.62f, 0.63f, 0.65f}, 0.55f, 18.0f, 0.22f};
const Material BarAluminium{{0.58f, 0.59f, 0.61f}, 0.45f, 14.0f, 0.18f};
const Material Substrate{{0.09f, 0.10f, 0.12f}, 0.25f, 30.0f, 0.05f};
const Material PanelBack{{0.17f, 0.18f, 0.19f}, 0.15f, 20.0f, 0.03f};
const Material CellGlass{{0.08f, 0.14f, 0.36f}, 0.9f, 70.0f, 0.16f};
const Material Busbar{{0.70f, 0.70f, 0.72f}, 0.6f, 30.0f, 0.25f};
const Material GreenMask{{0.09f, 0.36f, 0.18f}, 0.45f, 40.0f, 0.06f};
const Material BlackMask{{0.07f, 0.08f, 0.09f}, 0.45f, 40.0f, 0.06f};
const Material BoardEdge{{0.55f, 0.55f, 0.38f}, 0.1f, 10.0f, 0.0f};
const Material Chip{{0.06f, 0.06f, 0.07f}, 0.3f, 25.0f, 0.04f};
const Material Shield{{0.50f, 0.51f, 0.53f}, 0.6f, 25.0f, 0.12f};
const Material Gold{{0.80f, 0.60f, 0.22f}, 0.7f, 30.0f, 0.12f};
const Material Plastic{{0.08f, 0.08f, 0.09f}, 0.2f, 15.0f, 0.02f};
const Material Brass{{0.72f, 0.62f, 0.38f}, 0.6f, 25.0f, 0.15f};
const Material WhiteSmd{{0.82f, 0.80f, 0.74f}, 0.2f, 20.0f, 0.02f};
const Material LidMask{{0.09f, 0.10f, 0.12f}, 0.6f, 12.0f, 0.16f};

constexpr float PanelOuter = HalfWidth - 1.0f; // walls sit 1 mm inside the rails
constexpr float PanelInner = PanelOuter - 1.6f;
constexpr float FrameTop = 53.0f;
constexpr float FrameBottom = 47.0f;
constexpr float BoardHalf = 41.0f;
constexpr float Board = 1.6f;
constexpr float BoardLevels[BoardCount] = {-40.0f, -17.0f, 6.0f, 29.0f};

/// The solar side facing +x: two cells with cropped corners, busbars and the
/// fine grid of fingers under the cover glass.
Part SolarSide()
{
    Part part;
    part.layer = FrontLayer;
    AddBox(part, {PanelInner, -FrameBottom, -Inner}, {PanelOuter, FrameBottom, Inner}, Substrate);

    const float x = PanelOuter + 0.05f;
    const QVector3D n(1, 0, 0);
    for (float z0 : {-Inner + 1.5f, 1.0f}) {
        const float z1 = z0 + 39.0f;
        const float y0 = -41.0f, y1 = 41.0f, crop = 5.0f;
        const QList<QVector3D> cell{{x, y0, z0},           {x, y0, z1 - crop},
                                    {x, y0 + crop, z1},    {x, y1 - crop, z1},
                                    {x, y1, z1 - crop},    {x, y1, z0}};
        part.facets << FlatFacet(cell, n, CellGlass);
        part.glass << cell;
        // The busbar along the cell's straight edge.
        part.facets << FlatFacet({{x + 0.02f, y0, z0}, {x + 0.02f, y0, z0 + 1.6f},
                                  {x + 0.02f, y1, z0 + 1.6f}, {x + 0.02f, y1, z0}},
                                 n, Busbar);
        for (float y = y0 + 2.0f; y < y1 - 1.0f; y += 2.6f) {
            const bool cropped = y < y0 + crop || y > y1 - crop;
            const float end = cropped ? z1 - crop + std::min(y - y0, y1 - y) : z1 - 0.6f;
            part.strokes << Stroke{{x + 0.03f, y, z0 + 1.6f}, {x + 0.03f, y, end}, 0.14f,
                                   QColor(190, 200, 220, 60)};
        }
    }
    // Interconnect tabs between the cells and the panel's harness pads.
    for (float y : {-30.0f, 0.0f, 30.0f})
        part.facets << FlatFacet({{x + 0.04f, y - 1.5f, -0.2f}, {x + 0.04f, y - 1.5f, 2.8f},
                                  {x + 0.04f, y + 1.5f, 2.8f}, {x + 0.04f, y + 1.5f, -0.2f}},
                                 n, Busbar);
    for (float z : {-30.0f, 30.0f})
        AddBox(part, {PanelOuter, 43.0f, z - 3.0f}, {PanelOuter + 0.3f, 45.5f, z + 3.0f}, Gold);
    return part;
}

/// The antenna board closing the top: black solder mask, four hinge blocks
/// with their burn resistors, and a few parts.
Part Lid()
{
    Part part;
    part.layer = LidLayer;
    const float e = HalfWidth - 4.0f;
    AddBox(part, {-e, FrameTop - 2.0f, -e}, {e, FrameTop, e}, LidMask, YPlus);
    const float y = FrameTop;
    for (int side = 0; side < 4; ++side) {
        const float a = float(side) * std::numbers::pi_v<float> / 2;
        const float ca = std::cos(a), sa = std::sin(a);
        auto at = [&](float along, float out) {
            return QVector3D(ca * out - sa * along, y, sa * out + ca * along);
        };
        const QVector3D c0 = at(-5, e - 9), c1 = at(5, e - 2);
        AddBox(part, {std::min(c0.x(), c1.x()), y, std::min(c0.z(), c1.z())},
               {std::max(c0.x(), c1.x()), y + 2.5f, std::max(c0.z(), c1.z())}, Plastic);
        const QVector3D r0 = at(8, e - 9), r1 = at(12, e - 7);
        AddBox(part, {std::min(r0.x(), r1.x()), y, std::min(r0.z(), r1.z())},
               {std::max(r0.x(), r1.x()), y + 0.6f, std::max(r0.z(), r1.z())}, WhiteSmd);
    }
    AddBox(part, {-9, y, -9}, {9, y + 1.4f, 9}, Chip);
    for (float z : {-20.0f, -14.0f, 14.0f})
        AddBox(part, {-26, y, z}, {-22, y + 0.8f, z + 2.5f}, WhiteSmd);
    AddBox(part, {18, y, -26}, {30, y + 0.3f, -18}, Gold);
    return part;
}

/// One board of the stack with the parts on its upper side; the two parts go
/// into consecutive layers so everything on the board covers the board.
void AddBoard(QList<Part> &parts, int index, const Material &mask)
{
    const float y = BoardLevels[index];
    Part board;
    board.layer = StackLayer + 2 * index;
    AddBox(board, {-BoardHalf, y - Board, -BoardHalf}, {BoardHalf, y, BoardHalf}, mask, AllFaces,
           &BoardEdge);
    // Gold ring pads round the standoffs.
    for (float sx : {-1.0f, 1.0f})
        for (float sz : {-1.0f, 1.0f})
            board.facets << FlatFacet(
                [&] {
                    QList<QVector3D> ring;
                    for (const QPointF &pt : Circle({sx * 36.0, sz * 36.0}, 4.2f, 12))
                        ring << QVector3D(float(pt.x()), y + 0.02f, float(pt.y()));
                    return ring;
                }(),
                {0, 1, 0}, Gold);
    parts << board;

    auto component = [&](QVector3D lo, QVector3D hi, const Material &m) {
        Part c;
        c.layer = StackLayer + 2 * index + 1;
        AddBox(c, lo + QVector3D(0, y, 0), hi + QVector3D(0, y, 0), m);
        parts << c;
    };
    switch (index) {
    case 0: // power board: converters and a battery pack
        component({-30, 0, 10}, {30, 9, 36}, Shield);
        component({-8, 0, -12}, {6, 1.5f, 2}, Chip);
        component({14, 0, -20}, {24, 3, -8}, Plastic);
        break;
    case 1: // radio: shielded front end and its crystal
        component({-28, 0, 18}, {2, 3.2f, 36}, Shield);
        component({10, 0, 22}, {20, 1.4f, 32}, Chip);
        component({26, 0, 26}, {32, 1.2f, 30}, Shield);
        component({-20, 0, -4}, {-8, 1.2f, 8}, Chip);
        break;
    case 2: // flight computer
        component({-14, 0, 14}, {4, 1.6f, 32}, Chip);
        component({12, 0, 20}, {22, 1.2f, 28}, Chip);
        component({26, 0, 12}, {34, 2.0f, 20}, WhiteSmd);
        component({-30, 0, 30}, {-24, 0.8f, 34}, WhiteSmd);
        break;
    default: // telemetry encoder
        component({-10, 0, 16}, {10, 1.6f, 34}, Chip);
        component({16, 0, 26}, {30, 3.0f, 36}, Plastic);
        break;
    }
    // The stack-through header along the -x edge and the spacers at the
    // corners stand on this board up to the next one or to the lid.
    const float top = index + 1 < BoardCount ? BoardLevels[index + 1] - Board
                                                             : FrameTop - 2.0f;
    Part header;
    header.layer = StackLayer + 2 * index + 1;
    AddBox(header, {-38, y, -26}, {-31, top, 26}, Plastic);
    parts << header;
    for (float sx : {-1.0f, 1.0f})
        for (float sz : {-1.0f, 1.0f}) {
            Part spacer;
            spacer.layer = StackLayer + 2 * index + 1;
            AddPrism(spacer, Circle({sx * 36.0, sz * 36.0}, 2.6f, 16), y, top, Brass, true);
            parts << spacer;
        }
}

/// A tape antenna deployed from the middle of a top edge: out and upwards.
Part Whip(float angleDeg)
{
    const float a = qDegreesToRadians(angleDeg);
    const QVector3D out(std::cos(a), 0, std::sin(a));
    const QVector3D root = out * (HalfWidth - 6.0f) + QVector3D(0, FrameTop + 1.2f, 0);
    const float rise = qDegreesToRadians(38.0f);
    const QVector3D dir = (out * std::cos(rise) + QVector3D(0, std::sin(rise), 0)).normalized();
    Part part;
    part.layer = WireLayer;
    const QVector3D tip = root + dir * 70.0f;
    part.strokes << Stroke{root, tip, 2.0f, QColor(70, 72, 76)};
    part.strokes << Stroke{root, tip, 0.9f, QColor(225, 227, 230)};
    return part;
}

QList<Part> BuildStructure()
{
    QList<Part> parts;
    // Corner rails: the two nearest the camera are drawn last.
    for (float sx : {-1.0f, 1.0f})
        for (float sz : {-1.0f, 1.0f}) {
            Part rail;
            const bool near = sz > 0;
            rail.layer = near ? NearLayer : (sx < 0 ? BackLayer : FrameLayer);
            const float x0 = sx < 0 ? -HalfWidth : Inner;
            const float z0 = sz < 0 ? -HalfWidth : Inner;
            AddPrism(rail, RailSection(x0, z0), -HalfHeight, HalfHeight, Aluminium, false);
            parts << rail;
        }

    // Rear walls: only their inner sides can be seen, through the open side.
    Part backX;
    backX.layer = BackLayer;
    AddBox(backX, {-PanelOuter, -FrameBottom, -Inner}, {-PanelInner, FrameBottom, Inner},
           PanelBack);
    parts << backX;
    Part backZ;
    backZ.layer = BackLayer;
    AddBox(backZ, {-Inner, -FrameBottom, -PanelOuter}, {Inner, FrameBottom, -PanelInner},
           PanelBack);
    parts << backZ;
    Part base;
    base.layer = BackLayer;
    const float e = HalfWidth - 4.0f;
    AddBox(base, {-e, -FrameTop, -e}, {e, -FrameTop + 2.0f, e}, LidMask, YPlus);
    parts << base;

    // Frame bars joining the rails at the top and the bottom.
    for (bool top : {false, true}) {
        const float y0 = top ? FrameBottom : -FrameTop;
        const float y1 = top ? FrameTop : -FrameBottom;
        const float t = 3.0f;
        for (float s : {-1.0f, 1.0f}) {
            Part alongX;
            alongX.layer = top ? TopFrameLayer : FrameLayer;
            const float z0 = s < 0 ? -PanelOuter : PanelOuter - t;
            AddBox(alongX, {-Inner, y0, z0}, {Inner, y1, z0 + t}, BarAluminium);
            parts << alongX;
            Part alongZ;
            alongZ.layer = top ? TopFrameLayer : FrameLayer;
            const float x0 = s < 0 ? -PanelOuter : PanelOuter - t;
            AddBox(alongZ, {x0, y0, -Inner}, {x0 + t, y1, Inner}, BarAluminium);
            parts << alongZ;
        }
    }

    AddBoard(parts, 0, GreenMask);
    AddBoard(parts, 1, GreenMask);
    AddBoard(parts, 2, BlackMask);
    AddBoard(parts, 3, GreenMask);
    // Spacers from the base plate up to the lowest board.
    for (float sx : {-1.0f, 1.0f})
        for (float sz : {-1.0f, 1.0f}) {
            Part spacer;
            spacer.layer = BaseSpacerLayer;
            AddPrism(spacer, Circle({sx * 36.0, sz * 36.0}, 2.6f, 16), -FrameTop + 2.0f,
                     BoardLevels[0] - Board, Brass, true);
            parts << spacer;
        }

    parts << SolarSide() << Lid();
    for (float angle : {0.0f, 90.0f, 180.0f, 270.0f})
        parts << Whip(angle);
    return parts;
}

/// Places the camera's image centre and focal length so that the whole
/// structure, antennas included, fills the frame with a margin.
void FrameCamera(Camera &cam, const QList<Part> &parts, QSizeF frame, double margin)
{
    cam.focal = 1.0f;
    cam.centre = QPointF();
    double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
    auto grow = [&](const QVector3D &p) {
        const QPointF s = cam.Project(p);
        left = std::min(left, s.x());
        right = std::max(right, s.x());
        top = std::min(top, s.y());
        bottom = std::max(bottom, s.y());
    };
    for (const Part &part : parts) {
        for (const Facet &f : part.facets)
            for (const QVector3D &p : f.points)
                grow(p);
        for (const Stroke &s : part.strokes) {
            grow(s.from);
            grow(s.to);
        }
    }
    const QRectF box(QPointF(left, top), QPointF(right, bottom));
    const double scale = std::min((frame.width() * (1 - 2 * margin)) / box.width(),
                                  (frame.height() * (1 - 2 * margin)) / box.height());
    cam.focal = float(scale);
    cam.centre = QPointF(frame.width() / 2, frame.height() / 2) - box.center() * scale;
}

/// A soft shadow: the polygon drawn small and scaled up smoothly is a cheap
/// blur.
void DrawSoftShadow(QPainter &p, const QPolygonF &poly, QSize size, int blur, int alpha)
{
    QImage small(std::max(1, size.width() / blur), std::max(1, size.height() / blur),
                 QImage::Format_ARGB32_Premultiplied);
    small.fill(Qt::transparent);
    {
        QPainter s(&small);
        s.setRenderHint(QPainter::Antialiasing);
        s.scale(1.0 / blur, 1.0 / blur);
        s.setPen(Qt::NoPen);
        s.setBrush(QColor(20, 22, 28, alpha));
        s.drawPolygon(poly);
    }
    // Two rounds of smooth scaling give a rounder falloff than one.
    const QImage mid = small.scaled(small.size() * 2, Qt::IgnoreAspectRatio,
                                    Qt::SmoothTransformation);
    p.drawImage(QRect(QPoint(0, 0), size),
                mid.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

QPolygonF ShadowOutline(const Camera &cam, const Lighting &light, float spread)
{
    // The structure's box thrown onto the table along the key light,
    // as a convex hull on screen.
    QList<QPointF> pts;
    const float floorY = -HalfHeight;
    for (float x : {-HalfWidth - spread, HalfWidth + spread})
        for (float z : {-HalfWidth - spread, HalfWidth + spread})
            for (float y : {-HalfHeight, HalfHeight}) {
                const QVector3D p(x, y, z);
                const QVector3D toLight = (light.key - p).normalized();
                const float t = (y - floorY) / toLight.y();
                pts << cam.Project(p - toLight * t);
            }
    std::sort(pts.begin(), pts.end(), [](const QPointF &a, const QPointF &b) {
        return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y());
    });
    auto cross = [](QPointF o, QPointF a, QPointF b) {
        return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
    };
    QList<QPointF> hull;
    for (int pass = 0; pass < 2; ++pass) {
        const qsizetype start = hull.size();
        for (const QPointF &pt : pts) {
            while (hull.size() >= start + 2 && cross(hull[hull.size() - 2], hull.last(), pt) <= 0)
                hull.removeLast();
            hull << pt;
        }
        hull.removeLast();
        std::reverse(pts.begin(), pts.end());
    }
    return QPolygonF(hull);
}

void DrawStudio(QPainter &p, QSize size, const Camera &cam)
{
    // A seamless paper sweep: darker high up, lit and nearly white where the
    // structure stands.
    QLinearGradient sweep(0, 0, 0, size.height());
    sweep.setColorAt(0.0, QColor(0x8C, 0x94, 0x9E));
    sweep.setColorAt(0.55, QColor(0xC4, 0xC9, 0xCF));
    sweep.setColorAt(1.0, QColor(0xE2, 0xE4, 0xE6));
    p.fillRect(QRect(QPoint(0, 0), size), sweep);

    const QPointF spot = cam.Project({-20, -HalfHeight, -30});
    QRadialGradient glow(spot, size.width() * 0.6);
    glow.setColorAt(0, QColor(255, 255, 255, 90));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(QRect(QPoint(0, 0), size), glow);
}

/// Grain and a slight darkening of the corners, as a small camera gives.
void FinishAsPhoto(QImage &image)
{
    QRandomGenerator rng(0x7A2E1); // fixed, so the picture is the same every run
    const double cx = image.width() / 2.0, cy = image.height() / 2.0;
    const double rmax = std::hypot(cx, cy);
    for (int y = 0; y < image.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const double r = std::hypot(x - cx, y - cy) / rmax;
            const double vignette = 1.0 - 0.16 * r * r;
            const double grain = (rng.generateDouble() + rng.generateDouble() - 1.0) * 5.0;
            auto channel = [&](int v) {
                return std::clamp(int(std::lround(v * vignette + grain)), 0, 255);
            };
            const QRgb c = line[x];
            line[x] = qRgb(channel(qRed(c)), channel(qGreen(c)), channel(qBlue(c)));
        }
    }
}

} // namespace

QImage MakeCubesatPhoto(int scale)
{
    // The camera frames the structure to whatever size it is given, so a
    // larger photograph is the same view in more pixels; only the shadows'
    // blur and offset are in pixels and grow with it.
    const QSize photo(PhotoWidth * scale, PhotoHeight * scale);
    const QSize big = photo * Supersample;
    QList<Part> parts = BuildStructure();

    Camera cam = MakeCamera(36.0f, 24.0f, 650.0f, QVector3D(0, 10, 0));
    FrameCamera(cam, parts, QSizeF(big), 0.05);
    Lighting light;
    light.eye = cam.eye;

    std::stable_sort(parts.begin(), parts.end(), [&](const Part &a, const Part &b) {
        if (a.layer != b.layer)
            return a.layer < b.layer;
        return cam.Distance(a.Centre()) > cam.Distance(b.Centre());
    });

    QImage image(big, QImage::Format_RGB32);
    QPainter p(&image);
    DrawStudio(p, big, cam);
    DrawSoftShadow(p, ShadowOutline(cam, light, 4.0f), big, 32 * scale, 80);
    DrawSoftShadow(p, ShadowOutline(cam, light, -2.0f).translated(0, 2 * scale), big, 6 * scale,
                   90);
    for (const Part &part : parts)
        DrawPart(p, part, cam, light);
    p.end();

    QImage finished = image.scaled(photo, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    FinishAsPhoto(finished);
    return finished;
}
