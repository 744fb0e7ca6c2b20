#pragma once

#include <QLineEdit>

/// The beacon input box. It reports the focus the user gives it (click, Tab,
/// Backtab, a shortcut, a programmatic setFocus) as gotFocus(). Focus that
/// only comes back with the window (re-activation, a menu or popup closing)
/// is not reported: clearing then would lose a half-copied beacon.
class BeaconInput : public QLineEdit
{
    Q_OBJECT

public:
    explicit BeaconInput(QWidget *parent = nullptr);

    /// Whether a focus-in for this reason means the user entered the box.
    static bool isUserFocus(Qt::FocusReason reason);

signals:
    void gotFocus();

protected:
    void focusInEvent(QFocusEvent *event) override;
};
