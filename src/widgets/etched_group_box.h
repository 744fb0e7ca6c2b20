#pragma once

#include <QGroupBox>

/// A group box drawn as a plain etched rectangle on the window's own ground:
/// a grey line with a white one beside it, its top running through the middle
/// of the title, which interrupts it. The style's group box would fill its
/// inside with a shade of its own, so the pictures and labels in it would sit
/// on a square of another grey.
class EtchedGroupBox : public QGroupBox
{
    Q_OBJECT

public:
    explicit EtchedGroupBox(const QString &title, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
