#pragma once

#include "decoder/beacon_values.h"
#include "decoder/value_field_names.h"

#include <array>

/// The store's column name of each value field, by value field index. Part
/// of the file format: never rename one (add a migration step instead).
inline constexpr std::array<const char *, ValueFieldCount> ValueColumns{
    "solar_cell_voltage", "panel_plus_z_current", "panel_plus_y_current",  "panel_minus_x_current",
    "panel_minus_y_current", "panel_minus_z_current", "eps_reset_counter", "power_level",
    "heater_active", "power_safe_counter", "emergency_mode_counter", "battery_voltage",
    "battery_current", "battery_temperature",
};
