#include "widgets/etched_group_box.h"

#include "decoder/colour.h"
#include "widgets/qt_colour.h"

#include <QPainter>

namespace {
/// Where the title starts, from the box's left edge.
constexpr int TitleIndent = 8;
/// Blank space on each side of the title, where the line is interrupted.
constexpr int TitleGap = 2;
} // namespace

EtchedGroupBox::EtchedGroupBox(const QString &title, QWidget *parent)
    : QGroupBox(title, parent)
{
}

void EtchedGroupBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QFontMetrics metrics = fontMetrics();
    const int top = metrics.height() / 2;
    const int right = width() - 1;
    const int bottom = height() - 1;
    const QRect titleRect(TitleIndent, 0, metrics.horizontalAdvance(title()) + 2 * TitleGap, metrics.height());

    painter.setPen(ToQColor(Colours::Grey));
    painter.drawRect(QRect(QPoint(0, top), QPoint(right - 1, bottom - 1)));
    painter.setPen(ToQColor(Colours::White));
    painter.drawLine(1, top + 1, right - 2, top + 1);
    painter.drawLine(1, top + 1, 1, bottom - 1);
    painter.drawLine(0, bottom, right, bottom);
    painter.drawLine(right, top, right, bottom);

    if (title().isEmpty())
        return;
    painter.fillRect(titleRect, palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(titleRect.adjusted(TitleGap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, title());
}
