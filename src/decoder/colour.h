#pragma once

#include <QtGlobal>

/// A 24-bit colour held as 0x00BBGGRR (red + 256 * green + 65536 * blue).
/// Colours are compared and thresholded as these integers, so the type stays
/// a plain integer rather than a QColor.
using Colour = quint32;

namespace Colours {
inline constexpr Colour Black = 0x000000;
inline constexpr Colour White = 0xFFFFFF;
inline constexpr Colour Green = 0x00FF00;
inline constexpr Colour Yellow = 0x00FFFF;
inline constexpr Colour Red = 0x0000FF;
inline constexpr Colour LightGrey = 0xE0E0E0;
inline constexpr Colour DarkGrey = 0x404040;
inline constexpr Colour Grey = 0x808080;
inline constexpr Colour Blue = 0xFF0000;

constexpr Colour FromRgb(int red, int green, int blue)
{
    return Colour(red) + 256u * Colour(green) + 65536u * Colour(blue);
}
constexpr int RedOf(Colour c) { return int(c & 0xFF); }
constexpr int GreenOf(Colour c) { return int((c >> 8) & 0xFF); }
constexpr int BlueOf(Colour c) { return int((c >> 16) & 0xFF); }
} // namespace Colours
