#pragma once

#include <QElapsedTimer>
#include <QLineEdit>

/// The beacon input box. It reports the focus the user gives it (click, Tab,
/// Backtab, a shortcut, a programmatic setFocus) as gotFocus(), and so does
/// a click that activates the window and lands in the box. Focus that only
/// comes back with the window (re-activation, a menu or popup closing) is not
/// reported: clearing then would lose a half-copied beacon.
class BeaconInput : public QLineEdit
{
    Q_OBJECT

public:
    explicit BeaconInput(QWidget *parent = nullptr);

    /// Whether a focus-in for this reason means the user entered the box.
    static bool isUserFocus(Qt::FocusReason reason);

    /// How soon after the window's activation a press in the box counts as
    /// the click that activated it.
    static constexpr qint64 ActivationClickMs = 500;

    /// Milliseconds since a key was last pressed in the box; -1 for never.
    qint64 msSinceLastKey() const { return m_lastKey.isValid() ? m_lastKey.elapsed() : -1; }

signals:
    void gotFocus();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    /// Runs from a focus-in by activation until the next press, key or focus-out.
    QElapsedTimer m_activation;
    QElapsedTimer m_lastKey;
};
