#include "main_window/beacon_input.h"

#include <QFocusEvent>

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
    if (isUserFocus(event->reason()))
        emit gotFocus();
}
