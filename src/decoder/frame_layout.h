#pragma once

#include <array>

/// How a numeric beacon field turns its raw value v (0..255) into a display text.
enum class FieldConversion {
    Voltage,     ///< v * 5 / 255, shown as a value text
    Current,     ///< v * 1.6 / 255 * 1000 mA, shown as a value text
    Counter,     ///< v unchanged, decimal integer
    Temperature, ///< two's complement byte, decimal integer
};

/// One two-character numeric field of the 26-character frame.
struct NumericField
{
    int position;   ///< first character, counted from 1
    int valueField; ///< index of the window's value field it fills
    FieldConversion conversion;
};

/// The numeric fields in frame order. The five panel currents come as
/// +Z, -Z, -Y, -X, +Y and go to value fields 1, 5, 4, 3, 2.
inline constexpr std::array<NumericField, 12> NumericFields{{
    {1, 0, FieldConversion::Voltage},
    {3, 1, FieldConversion::Current},
    {5, 5, FieldConversion::Current},
    {7, 4, FieldConversion::Current},
    {9, 3, FieldConversion::Current},
    {11, 2, FieldConversion::Current},
    {13, 6, FieldConversion::Counter},
    {17, 9, FieldConversion::Counter},
    {19, 10, FieldConversion::Counter},
    {21, 11, FieldConversion::Voltage},
    {23, 12, FieldConversion::Current},
    {25, 13, FieldConversion::Temperature},
}};

inline constexpr int PowerModePosition = 15;
inline constexpr int PowerModeValueField = 7;
inline constexpr int HeaterPosition = 16;
inline constexpr int HeaterValueField = 8;
inline constexpr int FrameLength = 26;
