#include "main_window/cube_diagram.h"

#include "main_window/outlined_polygon.h"
#include "main_window/panel_colours.h"
#include "widgets/qt_colour.h"
#include "widgets/window_fonts.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int DotsPerMeterAt96Dpi = 3780;

QFont LabelFont()
{
    QFont font = WindowFonts::Dialog(9.75, true);
    // 9.75 pt at 96 dpi, fixed in pixels so labels do not grow with the
    // screen's dpi: the image is scaled as a whole instead.
    font.setPixelSize(13);
    return font;
}

} // namespace

CubeDiagram::CubeDiagram(QWidget *parent)
    : QWidget(parent)
    , m_labelFont(LabelFont())
    , m_labelMetrics(m_labelFont)
{
    // Until the area is on a screen, the application's ratio is the best guess.
    makeImage(qApp->devicePixelRatio());
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
}

void CubeDiagram::makeImage(qreal ratio)
{
    m_image = QImage(QSize(qRound(Width * ratio), qRound(Height * ratio)), QImage::Format_RGB32);
    m_image.setDevicePixelRatio(ratio);
    m_image.setDotsPerMeterX(qRound(DotsPerMeterAt96Dpi * ratio));
    m_image.setDotsPerMeterY(qRound(DotsPerMeterAt96Dpi * ratio));
    m_image.fill(ToQColor(Colours::LightGrey));

    std::array<std::size_t, CubeFaces.size()> order{};
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) { return m_paintedAt[a] < m_paintedAt[b]; });
    for (const std::size_t i : order) {
        if (m_fills[i])
            paintFace(CubeFaces[i], *m_fills[i]);
    }
}

QSize CubeDiagram::sizeHint() const
{
    return {Width, Height};
}

void CubeDiagram::DrawFace(const CubeFace &face, Colour fill)
{
    const std::size_t index = std::size_t(&face - CubeFaces.data());
    m_fills[index] = fill;
    m_paintedAt[index] = ++m_paints;
    paintFace(face, fill);
}

void CubeDiagram::paintFace(const CubeFace &face, Colour fill)
{
    const QColor foreground = ToQColor(LabelColour(fill));
    std::array<QPoint, 4> corners;
    for (std::size_t i = 0; i < corners.size(); ++i)
        corners[i] = QPoint(face.corners[i].x, face.corners[i].y);

    QPainter painter(&m_image);
    // One pixel of the 96-dpi drawing: the device's own pixel at ratio 1,
    // a pen as wide as the ratio above it.
    const qreal outlineWidth = m_image.devicePixelRatio() > 1 ? 1.0 : 0.0;
    DrawOutlinedPolygon(painter, corners, foreground, ToQColor(fill), outlineWidth);

    painter.setFont(m_labelFont);
    painter.setPen(foreground);
    painter.setBackgroundMode(Qt::TransparentMode);
    const QString label = QString::fromLatin1(face.label);
    // The label position is the text's top-left corner; QPainter wants the baseline.
    const QPoint topLeft(face.labelAt.x, face.labelAt.y);
    painter.drawText(topLeft + QPoint(0, m_labelMetrics.ascent()), label);
    painter.end();

    const QRect labelRect(topLeft, QSize(m_labelMetrics.horizontalAdvance(label), m_labelMetrics.height()));
    update(QPolygon(QList<QPoint>(corners.begin(), corners.end())).boundingRect().united(labelRect)
               .adjusted(-1, -1, 1, 1));
}

void CubeDiagram::paintEvent(QPaintEvent *event)
{
    if (!qFuzzyCompare(devicePixelRatioF(), m_image.devicePixelRatio())) {
        makeImage(devicePixelRatioF());
        update();
    }
    // One copy per exposed rectangle: handing Qt the bounding rectangle of
    // several faces at once costs far more per key than the copies themselves.
    QPainter painter(this);
    const qreal ratio = m_image.devicePixelRatio();
    for (const QRect &dirty : event->region()) {
        if (ratio == 1.0)
            painter.drawImage(dirty.topLeft(), m_image, dirty);
        else
            painter.drawImage(QRectF(dirty), m_image,
                              QRectF(QPointF(dirty.topLeft()) * ratio, QSizeF(dirty.size()) * ratio));
    }
}
