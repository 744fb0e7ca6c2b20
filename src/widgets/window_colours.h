#pragma once

#include "decoder/colour.h"

class QWidget;

// The windows draw in fixed colours: a control's ground and its text colour
// are set on the control itself, so the desktop's theme cannot change them.

/// Fills the widget's ground with colour.
void SetBackground(QWidget *widget, Colour colour);

/// Draws the widget's text (and a field's text) in colour.
void SetTextColour(QWidget *widget, Colour colour);

/// Fills a text field's ground (behind its text) with colour.
void SetFieldGround(QWidget *field, Colour colour);
