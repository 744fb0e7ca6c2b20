#include "listen_window/level_meter.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr float ClipLevel = 0.99f;
constexpr qint64 ClipHoldMs = 2000;
constexpr int ClipMarkWidth = 36;
constexpr int BarHeight = 12;
constexpr int ScaleStepDb = 12;

} // namespace

LevelMeter::LevelMeter(QWidget *parent)
    : QWidget(parent)
{
    setAccessibleName(tr("Input level"));
    setLive(true);
}

void LevelMeter::setLive(bool live)
{
    m_live = live;
    if (!live)
        m_sinceClip.invalidate();
    setToolTip(live ? tr("Input level in dBFS; keep the peaks in the marked range (%1 to %2 dBFS). "
                         "CLIP lights when the input clips.")
                          .arg(GoodLowDb)
                          .arg(GoodHighDb)
                    : tr("Level of the recording in dBFS"));
    update();
}

void LevelMeter::setPeak(float peak)
{
    m_peak = peak;
    if (m_live && peak >= ClipLevel)
        m_sinceClip.start();
    update();
}

bool LevelMeter::isClipping() const
{
    return m_live && m_sinceClip.isValid() && m_sinceClip.elapsed() < ClipHoldMs;
}

QSize LevelMeter::sizeHint() const
{
    return {240, BarHeight + fontMetrics().height() + 2};
}

QSize LevelMeter::minimumSizeHint() const
{
    // Room for every other label of the scale (the others are left out
    // when they do not fit), and the clipping mark.
    const int labels = int(-FloorDb) / ScaleStepDb + 1;
    const int labelWidth = fontMetrics().horizontalAdvance(QStringLiteral("-60")) + 4;
    return {((labels + 1) / 2 + 1) * labelWidth + ClipMarkWidth + 4, sizeHint().height()};
}

QRect LevelMeter::barRect() const
{
    const int right = m_live ? width() - ClipMarkWidth - 4 : width();
    // Half a label's width either side, so the end labels are not cut.
    const int inset = fontMetrics().horizontalAdvance(QStringLiteral("-60")) / 2;
    return QRect(QPoint(inset, 0), QPoint(right - inset - 1, BarHeight - 1));
}

int LevelMeter::xOf(double db) const
{
    const QRect bar = barRect();
    const double fraction = std::clamp((db - FloorDb) / -FloorDb, 0.0, 1.0);
    return bar.left() + int(std::lround(fraction * bar.width()));
}

void LevelMeter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect bar = barRect();
    painter.fillRect(bar, QColor(40, 40, 40));
    // The good range, behind the level.
    painter.fillRect(QRect(QPoint(xOf(GoodLowDb), bar.top()), QPoint(xOf(GoodHighDb) - 1, bar.bottom())),
                     QColor(30, 80, 45));
    const double db = 20.0 * std::log10(std::max(double(m_peak), 1e-6));
    const QColor colour = m_peak >= ClipLevel ? Qt::red
                          : db > GoodHighDb  ? QColor(230, 190, 0)
                          : db >= GoodLowDb  ? QColor(0, 200, 70)
                                             : QColor(110, 150, 120);
    painter.fillRect(QRect(QPoint(bar.left(), bar.top() + 3), QPoint(xOf(db) - 1, bar.bottom() - 3)), colour);
    // The range's edges as lines across the bar.
    painter.setPen(QColor(0, 230, 90));
    for (double edge : {GoodLowDb, GoodHighDb})
        painter.drawLine(xOf(edge), bar.top(), xOf(edge), bar.bottom());

    // The scale under the bar.
    painter.setPen(palette().windowText().color());
    const int labelTop = bar.bottom() + 2;
    // From 0 down, each label only where it clears the one before: a narrow
    // bar shows fewer of them, never two on top of each other.
    int leftmost = width();
    for (int mark = 0; mark >= int(FloorDb); mark -= ScaleStepDb) {
        const int x = xOf(mark);
        painter.drawLine(x, bar.bottom() + 1, x, labelTop);
        const QString label = QString::number(mark);
        const int labelWidth = fontMetrics().horizontalAdvance(label) + 4;
        const QRect place(x - labelWidth / 2, labelTop, labelWidth, fontMetrics().height());
        if (place.right() >= leftmost)
            continue;
        painter.drawText(place, Qt::AlignCenter, label);
        leftmost = place.left();
    }

    if (!m_live)
        return;
    const QRect clip(width() - ClipMarkWidth, 0, ClipMarkWidth, BarHeight + fontMetrics().height() / 2);
    const bool clipping = isClipping();
    painter.fillRect(clip, clipping ? Qt::red : QColor(90, 0, 0));
    painter.setPen(clipping ? Qt::white : QColor(160, 160, 160));
    painter.drawText(clip, Qt::AlignCenter, tr("CLIP"));
}
