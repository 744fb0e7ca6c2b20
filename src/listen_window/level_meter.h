#pragma once

#include <QElapsedTimer>
#include <QWidget>

/// The input level as a bar (peak of the latest block, in dBFS from -60 to
/// 0) over a dBFS scale on which the good input range is marked, as
/// digital-mode programs show a target level. A live input also has a
/// clipping mark that stays lit for a while after a sample reached full
/// scale, so a short overload is still seen; a recording cannot be turned
/// down, so it has none.
class LevelMeter : public QWidget
{
    Q_OBJECT

public:
    /// The peaks the decoder hears best at: well above the noise of a
    /// 16-bit input, with room for fading peaks before clipping.
    static constexpr double GoodLowDb = -24.0;
    static constexpr double GoodHighDb = -6.0;
    static constexpr double FloorDb = -60.0;

    explicit LevelMeter(QWidget *parent = nullptr);

    /// Whether the level comes from a live input (clipping is shown) or
    /// from a recording (it is not).
    void setLive(bool live);
    /// The largest absolute sample of the latest block (1 is full scale).
    void setPeak(float peak);
    bool isClipping() const;
    bool showsClipMark() const { return m_live; }

    /// The x of a level in dBFS on the bar.
    int xOf(double db) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect barRect() const;

    float m_peak = 0.0f;
    bool m_live = true;
    QElapsedTimer m_sinceClip;
};
