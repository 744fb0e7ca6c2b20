#include "main_window/beacon_input.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

BeaconInput::BeaconInput(QWidget *parent)
    : QLineEdit(parent)
{
}

bool BeaconInput::isUserFocus(Qt::FocusReason reason)
{
    switch (reason) {
    case Qt::MouseFocusReason:
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason:
        return true;
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason:
    case Qt::NoFocusReason:
        return false;
    }
    return false;
}

void BeaconInput::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    if (isUserFocus(event->reason())) {
        emit gotFocus();
        return;
    }
    // A click into the box of an inactive window activates the window first:
    // the focus comes back with the activation reason and the press follows
    // at once. Only that press, not a later one, counts as a click into it.
    if (event->reason() == Qt::ActiveWindowFocusReason)
        m_activation.start();
}

void BeaconInput::focusOutEvent(QFocusEvent *event)
{
    m_activation.invalidate();
    QLineEdit::focusOutEvent(event);
}

void BeaconInput::keyPressEvent(QKeyEvent *event)
{
    m_activation.invalidate();
    m_lastKey.start();
    QLineEdit::keyPressEvent(event);
}

void BeaconInput::mousePressEvent(QMouseEvent *event)
{
    const bool cameWithActivation = m_activation.isValid() && m_activation.elapsed() <= ActivationClickMs;
    m_activation.invalidate();
    if (cameWithActivation)
        emit gotFocus();
    QLineEdit::mousePressEvent(event);
}
