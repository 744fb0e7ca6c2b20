#include "listen_window/waterfall_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

/// Range of the colour scale above the noise floor.
constexpr double SpanDb = 36.0;
/// How fast the floor follows the median of a row (per row).
constexpr double FloorFollow = 0.02;
constexpr int ScaleHeight = 14;
constexpr double ScaleStepHz = 200.0;
/// Page Up and Page Down move the keyboard marker this many bins.
constexpr int PageBins = 10;
/// Marks of the signals read besides the tone.
const QColor OtherSignalColour(255, 170, 0);

/// Dark blue through cyan and yellow to white, 256 steps.
const std::array<QRgb, 256> &Colours()
{
    static const std::array<QRgb, 256> table = [] {
        std::array<QRgb, 256> colours{};
        constexpr std::array<std::array<int, 3>, 5> stops{{{0, 0, 40}, {0, 60, 160}, {0, 200, 200}, {240, 230, 0}, {255, 255, 255}}};
        for (int i = 0; i < 256; ++i) {
            const double at = i / 255.0 * (stops.size() - 1);
            const int low = std::min(int(at), int(stops.size()) - 2);
            const double t = at - low;
            int rgb[3];
            for (int c = 0; c < 3; ++c)
                rgb[c] = int(stops[low][c] + t * (stops[low + 1][c] - stops[low][c]));
            colours[i] = qRgb(rgb[0], rgb[1], rgb[2]);
        }
        return colours;
    }();
    return table;
}

} // namespace

WaterfallView::WaterfallView(double lowHz, double binHz, int bins, double rowsPerSecond, double historySeconds,
                             QWidget *parent)
    : QWidget(parent)
    , m_lowHz(lowHz)
    , m_binHz(binHz)
    , m_bins(bins)
    , m_image(bins, std::max(1, int(rowsPerSecond * historySeconds)), QImage::Format_RGB32)
    , m_track(std::size_t(m_image.height()), 0.0)
{
    clear();
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(tr("Click on the signal to tell the decoder where the tone is "
                  "(or move the marker with the arrow keys and press Enter)"));
    setAccessibleName(tr("Waterfall"));
    setAccessibleDescription(tr("Left and Right move the marker, Page Up and Page Down in larger steps; "
                                "Enter holds the tone at the marker"));
}

QSize WaterfallView::sizeHint() const
{
    return {520, 260};
}

void WaterfallView::clear()
{
    m_image.fill(Colours()[0]);
    std::fill(m_track.begin(), m_track.end(), 0.0);
    m_signalTones.clear();
    m_toneHz = 0;
    update();
}

void WaterfallView::colourRow(int line, const std::vector<float> &row)
{
    auto *pixels = reinterpret_cast<QRgb *>(m_image.scanLine(line));
    const auto &colours = Colours();
    const int bins = std::min(m_bins, int(row.size()));
    for (int i = 0; i < bins; ++i) {
        const double db = 20.0 * std::log10(std::max(double(row[i]), 1e-9));
        const int index = std::clamp(int((db - m_floorDb) / SpanDb * 255.0), 0, 255);
        pixels[i] = colours[index];
    }
    for (int i = bins; i < m_bins; ++i)
        pixels[i] = colours[0];
}

void WaterfallView::addRows(const std::vector<std::vector<float>> &rows)
{
    if (rows.empty())
        return;
    const int height = m_image.height();
    const int added = std::min(int(rows.size()), height);
    // One move of the retained lines; only the new lines are coloured.
    const qsizetype lineBytes = m_image.bytesPerLine();
    uchar *bits = m_image.bits();
    std::memmove(bits + added * lineBytes, bits, (height - added) * lineBytes);
    std::move_backward(m_track.begin(), m_track.end() - added, m_track.end());
    std::fill(m_track.begin(), m_track.begin() + added, 0.0);
    m_lastAdded = added;
    std::vector<float> sorted;
    for (int i = 0; i < added; ++i) {
        const std::vector<float> &row = rows[rows.size() - 1 - i];
        sorted.assign(row.begin(), row.end());
        if (!sorted.empty()) {
            auto middle = sorted.begin() + sorted.size() / 2;
            std::nth_element(sorted.begin(), middle, sorted.end());
            const double medianDb = 20.0 * std::log10(std::max(double(*middle), 1e-9));
            m_floorDb += FloorFollow * (medianDb - m_floorDb);
        }
        colourRow(i, row);
    }
    update();
}

void WaterfallView::setToneHz(double hz)
{
    const int height = int(m_track.size());
    const int first = std::min(m_toneLagLines, height);
    std::fill(m_track.begin() + first, m_track.begin() + std::min(height, first + m_lastAdded), hz);
    m_lastAdded = 0;
    m_toneHz = hz;
    update();
}

void WaterfallView::setSignalTones(const std::vector<double> &hz)
{
    if (hz == m_signalTones)
        return;
    m_signalTones = hz;
    update();
}

double WaterfallView::frequencyAt(int x) const
{
    const int w = std::max(1, width());
    return m_lowHz + (x + 0.5) / w * m_bins * m_binHz - m_binHz / 2;
}

int WaterfallView::xOf(double hz) const
{
    return int((hz - m_lowHz + m_binHz / 2) / (m_bins * m_binHz) * width());
}

double WaterfallView::markerHz() const
{
    if (m_markerHz > 0)
        return m_markerHz;
    return m_toneHz > 0 ? m_toneHz : m_lowHz + m_bins * m_binHz / 2;
}

void WaterfallView::keyPressEvent(QKeyEvent *event)
{
    int bins = 0;
    switch (event->key()) {
    case Qt::Key_Left: bins = -1; break;
    case Qt::Key_Right: bins = 1; break;
    case Qt::Key_PageDown: bins = -PageBins; break;
    case Qt::Key_PageUp: bins = PageBins; break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        emit frequencyClicked(markerHz());
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    const double highHz = m_lowHz + (m_bins - 1) * m_binHz;
    m_markerHz = std::clamp(markerHz() + bins * m_binHz, m_lowHz, highHz);
    update();
}

void WaterfallView::focusInEvent(QFocusEvent *event)
{
    update();
    QWidget::focusInEvent(event);
}

void WaterfallView::focusOutEvent(QFocusEvent *event)
{
    update();
    QWidget::focusOutEvent(event);
}

void WaterfallView::paintEvent(QPaintEvent *)
{
    ++m_paints;
    QPainter painter(this);
    const QRect picture(0, ScaleHeight, width(), height() - ScaleHeight);
    painter.drawImage(picture, m_image);
    painter.fillRect(QRect(0, 0, width(), ScaleHeight), palette().window());
    painter.setPen(palette().windowText().color());
    QFont small = font();
    small.setPixelSize(ScaleHeight - 4);
    painter.setFont(small);
    const double highHz = m_lowHz + m_bins * m_binHz;
    for (double hz = std::ceil(m_lowHz / ScaleStepHz) * ScaleStepHz; hz < highHz; hz += ScaleStepHz) {
        const int x = xOf(hz);
        painter.drawLine(x, ScaleHeight - 3, x, ScaleHeight - 1);
        if (int(hz) % 400 == 0) {
            // Centred on its mark, but kept inside the view: the last mark
            // sits at its right edge.
            const QString label = QString::number(int(hz));
            const int labelWidth = painter.fontMetrics().horizontalAdvance(label) + 2;
            const int left = std::clamp(x - labelWidth / 2, 0, std::max(0, width() - labelWidth));
            painter.drawText(QRect(left, 0, labelWidth, ScaleHeight - 3), Qt::AlignCenter, label);
        }
    }
    // The other signals read: thinner, in another colour than the tone.
    painter.setPen(QPen(OtherSignalColour, 2));
    for (const double hz : m_signalTones) {
        if (hz > 0 && std::abs(hz - m_toneHz) >= m_binHz)
            painter.drawLine(xOf(hz), 0, xOf(hz), ScaleHeight);
    }
    if (m_toneHz > 0) {
        const int x = xOf(m_toneHz);
        painter.setPen(QPen(QColor(255, 60, 60), 3));
        painter.drawLine(x, 0, x, ScaleHeight);
    }
    if (hasFocus()) {
        // The keyboard marker: dashed, so it reads apart from the tone.
        const int x = xOf(markerHz());
        painter.setPen(QPen(Qt::white, 1, Qt::DashLine));
        painter.drawLine(x, 0, x, height());
    }
    // The tone followed over time: one translucent polyline over the picture,
    // so the signal under it stays visible.
    QPolygonF track;
    const double lineHeight = double(picture.height()) / m_image.height();
    for (std::size_t line = 0; line < m_track.size(); ++line) {
        if (m_track[line] > 0)
            track << QPointF(xOf(m_track[line]), picture.top() + (line + 0.5) * lineHeight);
    }
    if (!track.isEmpty()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(255, 60, 60, 140), 1.5));
        painter.drawPolyline(track);
    }
}

void WaterfallView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit frequencyClicked(frequencyAt(int(event->position().x())));
    QWidget::mousePressEvent(event);
}
