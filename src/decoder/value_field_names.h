#pragma once

#include "decoder/beacon_frame.h"

#include <QString>

#include <array>

/// Caption and unit of each value field, by value field index. They are the
/// window's labels and also what every report prints, so the captions keep
/// their trailing blanks: reports line the values up by them, with a run of
/// reportGap blanks between caption and value.
struct ValueFieldName
{
    const char *caption; ///< UTF-8
    const char *unit;    ///< UTF-8; empty for counters and table texts
    int reportGap;
};

inline constexpr std::array<ValueFieldName, ValueFieldCount> ValueFieldNames{{
    {"Solar Cell Voltage", "V", 6},
    {"Solar Panel 6 Cur (+Z)", "mA", 6},
    {"Solar Panel 2 Cur (+Y)", "mA", 6},
    {"Solar Panel 3 Cur (-X)", "mA", 6},
    {"Solar Panel 4 Cur (-Y)", "mA", 6},
    {"Solar Panel 5 Cur (-Z)", "mA", 6},
    {"EPS Reset Counter ", "", 6},
    {"Power Level       ", "", 6},
    {"Heater Active     ", "", 6},
    {"Power Safe Counter", "", 6},
    {"Emergency Mode Counter", "", 2},
    {"Battery Voltage   ", "V", 6},
    {"Battery Current   ", "mA", 6},
    {"Battery Temperature", "\u00B0C", 5},
}};

/// A value added to value_field.h without its names fails to build.
constexpr bool EveryValueFieldIsNamed()
{
    for (const ValueFieldName &name : ValueFieldNames) {
        if (name.caption == nullptr || name.unit == nullptr)
            return false;
    }
    return true;
}
static_assert(EveryValueFieldIsNamed(), "a value field has no caption");

/// A value field's caption without its trailing blanks, followed by its unit
/// in brackets where it has one: "Solar Cell Voltage [V]". The CSV files'
/// column names and the History window's headings and axes.
QString ValueFieldTitle(int valueField);
