#include "main_window/cube_diagram.h"

#include "main_window/outlined_polygon.h"
#include "main_window/panel_colours.h"
#include "widgets/qt_colour.h"
#include "widgets/window_fonts.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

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
    , m_image(Width, Height, QImage::Format_RGB32)
    , m_labelFont(LabelFont())
    , m_labelMetrics(m_labelFont)
{
    m_image.setDotsPerMeterX(DotsPerMeterAt96Dpi);
    m_image.setDotsPerMeterY(DotsPerMeterAt96Dpi);
    m_image.fill(ToQColor(Colours::LightGrey));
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
    DrawOutlinedPolygon(painter, corners, foreground, ToQColor(fill));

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
    // One copy per exposed rectangle: handing Qt the bounding rectangle of
    // several faces at once costs far more per key than the copies themselves.
    QPainter painter(this);
    for (const QRect &dirty : event->region())
        painter.drawImage(dirty.topLeft(), m_image, dirty);
}
