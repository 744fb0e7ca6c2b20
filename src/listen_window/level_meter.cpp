#include "listen_window/level_meter.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr float ClipLevel = 0.99f;
constexpr qint64 ClipHoldMs = 2000;
constexpr double FloorDb = -60.0;
constexpr int ClipMarkWidth = 36;

} // namespace

LevelMeter::LevelMeter(QWidget *parent)
    : QWidget(parent)
{
    setToolTip(tr("Input level; the mark on the right lights when the input clips"));
    setAccessibleName(tr("Input level"));
}

void LevelMeter::setPeak(float peak)
{
    m_peak = peak;
    if (peak >= ClipLevel)
        m_sinceClip.start();
    update();
}

bool LevelMeter::isClipping() const
{
    return m_sinceClip.isValid() && m_sinceClip.elapsed() < ClipHoldMs;
}

QSize LevelMeter::sizeHint() const
{
    return {200, 16};
}

void LevelMeter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect bar = rect().adjusted(0, 0, -ClipMarkWidth - 4, 0);
    const QRect clip(bar.right() + 4, 0, ClipMarkWidth, height());
    painter.fillRect(bar, QColor(40, 40, 40));
    const double db = 20.0 * std::log10(std::max(double(m_peak), 1e-6));
    const double fraction = std::clamp((db - FloorDb) / -FloorDb, 0.0, 1.0);
    const QColor colour = m_peak >= ClipLevel ? Qt::red : (db > -6.0 ? QColor(230, 190, 0) : QColor(0, 190, 60));
    painter.fillRect(QRect(bar.left(), bar.top(), int(bar.width() * fraction), bar.height()), colour);
    const bool clipping = isClipping();
    painter.fillRect(clip, clipping ? Qt::red : QColor(90, 0, 0));
    painter.setPen(clipping ? Qt::white : QColor(160, 160, 160));
    painter.drawText(clip, Qt::AlignCenter, tr("CLIP"));
}
