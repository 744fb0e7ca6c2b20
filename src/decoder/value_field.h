#pragma once

/// The value fields by value field index: the order of the window's
/// rows, of the report's value lines and of BeaconFrame::Values. A beacon
/// carries its fields in another order (see frame_layout.h).
namespace ValueField {
enum Index : int {
    SolarCellVoltage,
    PanelPlusZ,
    PanelPlusY,
    PanelMinusX,
    PanelMinusY,
    PanelMinusZ,
    EpsResetCounter,
    PowerLevel,
    HeaterActive,
    PowerSafeCounter,
    EmergencyModeCounter,
    BatteryVoltage,
    BatteryCurrent,
    BatteryTemperature,
    Count
};
} // namespace ValueField

inline constexpr int ValueFieldCount = ValueField::Count;

/// The value fields of the first reports and exports. A value added later
/// takes the next index, after these: a report or export written before it
/// holds the first value fields of today's, and is read with those.
inline constexpr int FirstFormatValueFieldCount = 14;
static_assert(FirstFormatValueFieldCount <= ValueFieldCount, "value fields are added, never taken away");
