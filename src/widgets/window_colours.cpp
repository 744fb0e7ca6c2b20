/*
 * Each function copies the widget's current palette, changes one or two colour roles and sets the
 * palette back on the widget, so every other role stays as it was.
 */
#include "widgets/window_colours.h"

#include "widgets/qt_colour.h"

#include <QPalette>
#include <QWidget>

void SetBackground(QWidget *widget, Colour colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, ToQColor(colour));
    widget->setPalette(palette);
    // Without this a child widget does not paint its Window role, so the colour would show only on
    // top-level windows.
    widget->setAutoFillBackground(true);
}

void SetTextColour(QWidget *widget, Colour colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, ToQColor(colour));
    // WindowText colours labels and Text colours entry fields and views, so both are set to keep
    // every kind of control alike.
    palette.setColor(QPalette::Text, ToQColor(colour));
    widget->setPalette(palette);
}

void SetFieldGround(QWidget *field, Colour colour)
{
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, ToQColor(colour));
    field->setPalette(palette);
}
