#pragma once

#include <QLabel>

class QMouseEvent;

// A plain-text label that reports a left-button click: press and release both
// on the label, as a button would count it. It keeps the arrow pointer and
// never takes the keyboard focus.
class LinkLabel : public QLabel
{
    Q_OBJECT

public:
    explicit LinkLabel(const QString &text, QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_pressed = false;
};
