#pragma once

#include <array>

/// One row of the value grid: a caption, a read-only value field and a unit,
/// sharing the value field index. Places are pixels at 96 dpi in the window's
/// client area. Captions keep their trailing blanks: reports print them as
/// they stand. Units at x >= 648 lie outside the client area on purpose:
/// they are empty and never seen, but reports still read them.
struct ValueRow
{
    const char *caption;
    int captionX, captionY, captionWidth;
    int fieldX, fieldY, fieldWidth;
    const char *unit;
    int unitX, unitY;
    const char *toolTip; ///< nullptr for none
};

inline constexpr int ValueFieldHeight = 19;
inline constexpr int CaptionHeight = 17;
inline constexpr int UnitSize = 17;

inline constexpr std::array<ValueRow, 14> ValueRows{{
    {"Solar Cell Voltage", 8, 144, 89, 136, 144, 41, "V", 192, 144, nullptr},
    {"Solar Panel 6 Cur (+Z)", 8, 272, 113, 136, 272, 41, "mA", 184, 272, "bottom side"},
    {"Solar Panel 2 Cur (+Y)", 8, 176, 105, 136, 176, 41, "mA", 184, 176, "left side"},
    {"Solar Panel 3 Cur (-X)", 8, 200, 105, 136, 200, 41, "mA", 184, 200, "back side"},
    {"Solar Panel 4 Cur (-Y)", 8, 224, 105, 136, 224, 41, "mA", 184, 224, "right side"},
    {"Solar Panel 5 Cur (-Z)", 8, 248, 105, 136, 248, 41, "mA", 184, 248, "top side"},
    {"EPS Reset Counter ", 248, 144, 105, 400, 144, 41, "", 752, 144, nullptr},
    {"Power Level       ", 248, 216, 73, 320, 216, 121, "", 800, 144, nullptr},
    {"Heater Active     ", 248, 240, 65, 320, 240, 121, "", 824, 144, nullptr},
    {"Power Safe Counter", 248, 168, 97, 400, 168, 41, "", 728, 144, nullptr},
    {"Emergency Mode Counter", 248, 192, 129, 400, 192, 41, "", 776, 144, nullptr},
    {"Battery Voltage   ", 248, 272, 81, 400, 272, 41, "V", 448, 272, nullptr},
    {"Battery Current   ", 248, 296, 81, 400, 296, 41, "mA", 448, 296, nullptr},
    {"Battery Temperature", 248, 320, 105, 400, 320, 41, "\u00B0C", 448, 320, nullptr},
}};
