#pragma once

#include "decoder/beacon_frame.h"

#include <array>

/// Caption and unit of each value field, by value field index. They are the
/// window's labels and also what every report prints, so the captions keep
/// their trailing blanks: reports line the values up by them.
struct ValueFieldName
{
    const char *caption; ///< UTF-8
    const char *unit;    ///< UTF-8; empty for counters and table texts
};

inline constexpr std::array<ValueFieldName, ValueFieldCount> ValueFieldNames{{
    {"Solar Cell Voltage", "V"},
    {"Solar Panel 6 Cur (+Z)", "mA"},
    {"Solar Panel 2 Cur (+Y)", "mA"},
    {"Solar Panel 3 Cur (-X)", "mA"},
    {"Solar Panel 4 Cur (-Y)", "mA"},
    {"Solar Panel 5 Cur (-Z)", "mA"},
    {"EPS Reset Counter ", ""},
    {"Power Level       ", ""},
    {"Heater Active     ", ""},
    {"Power Safe Counter", ""},
    {"Emergency Mode Counter", ""},
    {"Battery Voltage   ", "V"},
    {"Battery Current   ", "mA"},
    {"Battery Temperature", "\u00B0C"},
}};
