#pragma once

#include "decoder/frame_layout.h"

#include <QStringView>

#include <array>

/// What each field of a beacon holds, read once from its characters; the
/// window's texts and the history's numbers are both made from it.
struct FrameFields
{
    /// By value field index. A numeric field's byte (0..255) as the window
    /// reads it: through HexValue, so missing or unreadable characters give
    /// 0 ("G7" gives 0, "7G" gives 7). The power mode's index in PowerMode
    /// and the heater's 0 or 1, each 0 when unknown.
    std::array<int, ValueFieldCount> Raw{};
    /// Whether the frame tells the value: a numeric field's characters are
    /// all there and all hexadecimal digits; the power mode and heater
    /// character is one of theirs.
    std::array<bool, ValueFieldCount> Known{};
};

/// Reads the fields of a beacon text, complete or not. Characters past the
/// 26th are not read.
FrameFields ReadFrameFields(QStringView beacon);

/// The number a numeric field's byte stands for: volts, milliamperes, a
/// count or degrees Celsius.
double FieldNumber(FieldConversion conversion, int raw);

/// The characters of a field of a beacon text: positions count from 1, and
/// positions past the end hold nothing (a two-character field may yield one
/// character or none).
QStringView FieldCharacters(QStringView beacon, int position, int length);
