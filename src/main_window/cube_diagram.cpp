#include "main_window/cube_diagram.h"

#include "main_window/gdi_polygon.h"
#include "main_window/panel_colours.h"
#include "main_window/qt_colour.h"
#include "main_window/window_fonts.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

namespace {

constexpr int DotsPerMeterAt96Dpi = 3780;

} // namespace

CubeDiagram::CubeDiagram(QWidget *parent)
    : QWidget(parent)
    , m_image(Width, Height, QImage::Format_RGB32)
    , m_labelFont(WindowFonts::Dialog(9.75, true))
{
    m_image.setDotsPerMeterX(DotsPerMeterAt96Dpi);
    m_image.setDotsPerMeterY(DotsPerMeterAt96Dpi);
    m_image.fill(ToQColor(Colours::LightGrey));
    // 9.75 pt at 96 dpi, fixed in pixels so labels do not grow with the
    // screen's dpi: the image is scaled as a whole instead.
    m_labelFont.setPixelSize(13);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
}

QSize CubeDiagram::sizeHint() const
{
    return {Width, Height};
}

void CubeDiagram::DrawFace(const CubeFace &face, Colour fill)
{
    const QColor foreground = ToQColor(LabelColour(fill));
    std::array<QPoint, 4> corners;
    for (std::size_t i = 0; i < corners.size(); ++i)
        corners[i] = QPoint(face.corners[i].x, face.corners[i].y);

    QPainter painter(&m_image);
    Polygon(painter, corners, foreground, ToQColor(fill));

    painter.setFont(m_labelFont);
    painter.setPen(foreground);
    painter.setBackgroundMode(Qt::TransparentMode);
    const QFontMetrics metrics(m_labelFont);
    const QString label = QString::fromLatin1(face.label);
    // The label position is the text's top-left corner; QPainter wants the baseline.
    const QPoint topLeft(face.labelAt.x, face.labelAt.y);
    painter.drawText(topLeft + QPoint(0, metrics.ascent()), label);
    painter.end();

    const QRect labelRect(topLeft, QSize(metrics.horizontalAdvance(label), metrics.height()));
    update(QPolygon(QList<QPoint>(corners.begin(), corners.end())).boundingRect().united(labelRect)
               .adjusted(-1, -1, 1, 1));
}

void CubeDiagram::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect dirty = event->rect();
    painter.drawImage(dirty, m_image, dirty);
}
