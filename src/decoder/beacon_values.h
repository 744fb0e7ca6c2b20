#pragma once

#include "decoder/frame_fields.h"

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

/// The values of a frame as numbers, by value field index (the
/// window's order): volts, milliamperes, counts, degrees Celsius, and the
/// power level (0..3) and heater (0 or 1) as their digit. A value is empty
/// when the frame does not tell it: a field with characters missing or
/// other than hexadecimal digits (the window shows those as 0), or a power
/// level or heater character that is not one of its digits. The history
/// keeps what the frame says; plots leave unknown values out instead of
/// drawing them as 0.
using FrameValues = std::array<std::optional<double>, ValueFieldCount>;

/// The values of fields read from a beacon.
FrameValues ValuesOfFields(const FrameFields &fields);

/// The values of a beacon text. Characters past the 26th are not read.
FrameValues ValuesOfBeacon(QStringView beacon);

/// How each value field is kept and written: with two decimals (volts and
/// milliamperes) or as a whole number (everything else).
enum class ValueKind { Scaled, Whole };

/// How a value field's byte becomes its number, by value field index; none
/// for the power level and heater, which are read as their digit.
std::optional<FieldConversion> ConversionOfValueField(int valueField);

/// The kind of each value field, by value field index.
ValueKind KindOfValueField(int valueField);

/// A value as machines and tables read it: C-locale digits without
/// grouping, two decimals for a scaled field ("1600.00"), a whole number
/// otherwise ("-26"). The CSV files, the History window's table and its
/// plot's readout write values so.
QString PlainValueText(int valueField, double value);
