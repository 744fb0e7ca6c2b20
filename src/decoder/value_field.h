#pragma once

/// The fourteen value fields by value field index: the order of the window's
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
