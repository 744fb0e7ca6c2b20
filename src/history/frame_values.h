#pragma once

#include "decoder/beacon_frame.h"

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

/// The fourteen values of a frame as numbers, by value field index (the
/// window's order): volts, milliamperes, counts, degrees Celsius, and the
/// power level (0..3) and heater (0 or 1) as their digit. A value is empty
/// when the frame does not tell it: a field with characters missing or
/// other than hexadecimal digits (the window shows those as 0), or a power
/// level or heater character that is not one of its digits. The history
/// keeps what the frame says; plots leave unknown values out instead of
/// drawing them as 0.
using FrameValues = std::array<std::optional<double>, ValueFieldCount>;

/// The values of a beacon text, read with the decoder's field layout and
/// scaling. Characters past the 26th are not read.
FrameValues ValuesOfBeacon(QStringView beacon);

/// How each value field is kept and written: with two decimals (volts and
/// milliamperes) or as a whole number (everything else).
enum class ValueKind { Scaled, Whole };

/// The kind of each value field, by value field index.
ValueKind KindOfValueField(int valueField);

/// A value field's caption without its trailing blanks, followed by its unit
/// in brackets where it has one: "Solar Cell Voltage [V]". The CSV export's
/// column names and the History window's headings and axes.
QString ValueFieldTitle(int valueField);

/// The store's column name of each value field, by value field index. Part
/// of the file format: never rename one (add a migration step instead).
inline constexpr std::array<const char *, ValueFieldCount> ValueColumns{
    "solar_cell_voltage", "panel_plus_z_current", "panel_plus_y_current",  "panel_minus_x_current",
    "panel_minus_y_current", "panel_minus_z_current", "eps_reset_counter", "power_level",
    "heater_active", "power_safe_counter", "emergency_mode_counter", "battery_voltage",
    "battery_current", "battery_temperature",
};
