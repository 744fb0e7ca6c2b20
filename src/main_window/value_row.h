#pragma once

#include "decoder/value_field.h"

#include <array>

/// Where one row of the value grid stands: a caption, a read-only value field
/// and a unit sharing the value field index (their texts are ValueFieldNames).
/// Places are pixels at 96 dpi in the window's client area. Units at x >= 648
/// lie outside the client area on purpose: they are empty and never seen, but
/// reports still read them.
struct ValueRow
{
    int captionX, captionY, captionWidth;
    int fieldX, fieldY, fieldWidth;
    int unitX, unitY;
    const char *toolTip; ///< nullptr for none
};

inline constexpr int ValueFieldHeight = 19;
inline constexpr int CaptionHeight = 17;
inline constexpr int UnitSize = 17;

inline constexpr std::array<ValueRow, ValueFieldCount> ValueRows{{
    {8, 144, 89, 136, 144, 41, 192, 144, nullptr},
    {8, 272, 113, 136, 272, 41, 184, 272, "bottom side"},
    {8, 176, 105, 136, 176, 41, 184, 176, "left side"},
    {8, 200, 105, 136, 200, 41, 184, 200, "back side"},
    {8, 224, 105, 136, 224, 41, 184, 224, "right side"},
    {8, 248, 105, 136, 248, 41, 184, 248, "top side"},
    {248, 144, 105, 400, 144, 41, 752, 144, nullptr},
    {248, 216, 73, 320, 216, 121, 800, 144, nullptr},
    {248, 240, 65, 320, 240, 121, 824, 144, nullptr},
    {248, 168, 97, 400, 168, 41, 728, 144, nullptr},
    {248, 192, 129, 400, 192, 41, 776, 144, nullptr},
    {248, 272, 81, 400, 272, 41, 448, 272, nullptr},
    {248, 296, 81, 400, 296, 41, 448, 296, nullptr},
    {248, 320, 105, 400, 320, 41, 448, 320, nullptr},
}};
