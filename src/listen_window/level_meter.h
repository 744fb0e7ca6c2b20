#pragma once

#include <QElapsedTimer>
#include <QWidget>

/// The input level as a bar (peak of the last block, in dBFS from -60 to 0)
/// with a clipping mark that stays lit for a while after a sample reached
/// full scale, so a short overload is still seen.
class LevelMeter : public QWidget
{
    Q_OBJECT

public:
    explicit LevelMeter(QWidget *parent = nullptr);

    /// The largest absolute sample of the latest block (1 is full scale).
    void setPeak(float peak);
    bool isClipping() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    float m_peak = 0.0f;
    QElapsedTimer m_sinceClip;
};
