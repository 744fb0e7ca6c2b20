#include "main_window/panel_colours.h"

#include <algorithm>
#include <cmath>

namespace {

/// Nearest integer, halves to even: std::nearbyint under the default rounding
/// mode (qRound would take 24.5 to 25).
int RoundHalfEven(double value)
{
    return int(std::nearbyint(value));
}

int Channel(int value)
{
    return std::min(value, 255);
}

} // namespace

Colour LightColor(double milliamperes)
{
    const int c = Channel(RoundHalfEven(0.6 * milliamperes));
    return Colours::FromRgb(c, c, 0);
}

Colour CurrentColor(double milliamperes)
{
    if (milliamperes == 0.0)
        return Colours::Black;
    const double green = 0.255 * milliamperes;
    const int g = Channel(RoundHalfEven(green));
    const int r = Channel(RoundHalfEven(std::fabs(255.0 - green)));
    return Colours::FromRgb(r, g, 0);
}

Colour LabelColour(Colour fill)
{
    return fill >= 0xC0C0 ? Colours::Black : Colours::White;
}
