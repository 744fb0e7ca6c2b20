#pragma once

#include "decoder/colour.h"

#include <array>

/// One power mode of the satellite, keyed by the beacon's 15th character: the
/// text of the power level field, the status label's caption and its colour.
struct PowerModeRow
{
    char16_t character;
    const char *levelText; ///< Latin-1
    const char *caption;   ///< Latin-1
    Colour colour;
};

/// Any other character leaves the mode unknown.
inline constexpr std::array<PowerModeRow, 4> PowerMode{{
    {u'0', "Battery Capacity OK", "NOMINAL MODE", Colours::Green},
    {u'1', "Low Battery Capacity", "POWERSAFE MODE", Colours::Yellow},
    {u'2', "Critical Battery Capacity", "EMERGENCY MODE", Colours::Red},
    {u'3', "Battery Charging", "CHARGING BATTS", Colours::Green},
}};
