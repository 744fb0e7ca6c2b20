#pragma once

#include "decoder/colour.h"

/// Fill colours of a panel face from its current in mA (0 to 1600).
/// Both round halves to the even integer and limit each channel to 255.

/// Light scheme: (c, c, 0) with c = round(0.6 * x); black at 0, yellow from
/// 424.17 mA on.
Colour LightColor(double milliamperes);

/// Current scheme: green round(0.255 * x), red round(|255 - 0.255 * x|); an
/// exact zero is black, not red; 1000 mA is pure green, above it red rises again.
Colour CurrentColor(double milliamperes);

/// Label and outline colour for a fill: black from 0xC0C0 (as an integer) up,
/// white below. With blue 0 that is green >= 193, or green 192 and red >= 192.
Colour LabelColour(Colour fill);
