#pragma once

#include "decoder/value_field.h"

#include <array>

/// How a numeric beacon field turns its raw value v (0..255) into a display text.
enum class FieldConversion {
    Voltage,     ///< v * 5 / 255, shown as a value text
    Current,     ///< v * 1.6 / 255 * 1000 mA, shown as a value text
    Counter,     ///< v unchanged, decimal integer
    Temperature, ///< two's complement byte, decimal integer
};

/// The characters of each numeric field.
inline constexpr int NumericFieldLength = 2;

/// One two-character numeric field of the 26-character frame.
struct NumericField
{
    int position;   ///< first character, counted from 1
    int valueField; ///< index of the window's value field it fills
    FieldConversion conversion;
};

/// The numeric fields in frame order. The five panel currents come as
/// +Z, -Z, -Y, -X, +Y.
inline constexpr auto NumericFields = std::to_array<NumericField>({
    {1, ValueField::SolarCellVoltage, FieldConversion::Voltage},
    {3, ValueField::PanelPlusZ, FieldConversion::Current},
    {5, ValueField::PanelMinusZ, FieldConversion::Current},
    {7, ValueField::PanelMinusY, FieldConversion::Current},
    {9, ValueField::PanelMinusX, FieldConversion::Current},
    {11, ValueField::PanelPlusY, FieldConversion::Current},
    {13, ValueField::EpsResetCounter, FieldConversion::Counter},
    {17, ValueField::PowerSafeCounter, FieldConversion::Counter},
    {19, ValueField::EmergencyModeCounter, FieldConversion::Counter},
    {21, ValueField::BatteryVoltage, FieldConversion::Voltage},
    {23, ValueField::BatteryCurrent, FieldConversion::Current},
    {25, ValueField::BatteryTemperature, FieldConversion::Temperature},
});

/// One character each, keyed by power_modes.h and "0"/"1" for the heater.
inline constexpr int PowerModePosition = 15;
inline constexpr int PowerModeValueField = ValueField::PowerLevel;
inline constexpr int HeaterPosition = 16;
inline constexpr int HeaterValueField = ValueField::HeaterActive;

/// Every value field is filled by exactly one field of the frame: a value
/// added to value_field.h without its place here fails to build.
constexpr bool EveryValueFieldHasOneField()
{
    std::array<int, ValueFieldCount> filled{};
    for (const NumericField &field : NumericFields)
        ++filled[std::size_t(field.valueField)];
    ++filled[PowerModeValueField];
    ++filled[HeaterValueField];
    for (const int count : filled) {
        if (count != 1)
            return false;
    }
    return true;
}
static_assert(EveryValueFieldHasOneField(), "the frame layout and the value fields disagree");

/// A whole beacon: the most characters the input box keeps and a line of
/// the command-line tool's input is read as.
inline constexpr int FrameLength = 26;
