#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;

/// The row under the waterfall: the tone followed, or held where the user
/// clicked, with the way back to the automatic search; the speed heard,
/// and the speed the user may fix the decoder at.
class TuningRow : public QWidget
{
    Q_OBJECT

public:
    explicit TuningRow(QWidget *parent = nullptr);

    /// The speed fixed by the user (WPM); 0 when the decoder finds it.
    double fixedSpeed() const;

    void showTone(double hz, bool held);
    void showSearching();
    void showSpeed(double wpm);
    /// "Automatic tone" is offered while a tone is held.
    void setHeld(bool held);

    /// The controls, in reading order, for the window's tab order.
    QList<QWidget *> controls() const;

signals:
    void automaticToneChosen();
    void speedChosen();

private:
    QLabel *m_tone = nullptr;
    QPushButton *m_autoTone = nullptr;
    QLabel *m_speed = nullptr;
    QCheckBox *m_fixSpeed = nullptr;
    QSpinBox *m_speedValue = nullptr;
};
