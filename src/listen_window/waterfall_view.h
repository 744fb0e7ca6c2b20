#pragma once

#include <QImage>
#include <QWidget>

#include <vector>

/// A waterfall: one spectrum row per line of a retained image, the newest
/// at the top. A new block of rows shifts the image down by that many lines
/// and colours only the new ones; painting copies the image, scaled, and
/// marks the tracked tone. A click reports the frequency under the pointer.
/// From the keyboard the same: the arrow keys move a marker over the
/// spectrum (Page Up and Page Down in larger steps) and Enter or Space
/// reports the frequency under it.
class WaterfallView : public QWidget
{
    Q_OBJECT

public:
    /// Rows of bins starting at lowHz, binHz apart; rows arrive rowsPerSecond
    /// and the image holds historySeconds of them.
    WaterfallView(double lowHz, double binHz, int bins, double rowsPerSecond, double historySeconds,
                  QWidget *parent = nullptr);

    void addRows(const std::vector<std::vector<float>> &rows);
    /// The tone, known for the line lagLines older than the newest (the
    /// decoder decides it with that much look-ahead): it is drawn there, so
    /// the track lies on a drifting signal.
    void setToneHz(double hz);
    void setToneLagLines(int lines) { m_toneLagLines = lines; }
    /// Every signal followed, the tone's among them: each is marked on
    /// the scale, the others apart from the tone.
    void setSignalTones(const std::vector<double> &hz);
    const std::vector<double> &signalTones() const { return m_signalTones; }
    /// Clears the picture for a new source.
    void clear();

    double frequencyAt(int x) const;
    int xOf(double hz) const;
    /// The keyboard marker's frequency: where Enter would hold the tone.
    double markerHz() const;

    const QImage &image() const { return m_image; }
    /// Paints so far (for the frame rate measurement).
    long long paintCount() const { return m_paints; }

    QSize sizeHint() const override;

signals:
    void frequencyClicked(double hz);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void colourRow(int line, const std::vector<float> &row);

    double m_lowHz;
    double m_binHz;
    int m_bins;
    QImage m_image;
    std::vector<double> m_track; ///< the tone (Hz, 0 unknown) of each line
    double m_toneHz = 0;
    std::vector<double> m_signalTones;
    double m_markerHz = 0; ///< 0 until a key moves it: it starts on the tone
    int m_toneLagLines = 0;
    int m_lastAdded = 0; ///< lines added by the last addRows
    double m_floorDb = -60.0; ///< follows the noise, the bottom of the colour scale
    long long m_paints = 0;
};
