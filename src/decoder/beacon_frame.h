#pragma once

#include "decoder/colour.h"
#include "decoder/frame_fields.h"

#include <QString>

#include <array>
#include <optional>

/// What one beacon text decodes to. Values are indexed by value field index,
/// which is the window's field order, not the order of the frame.
struct BeaconFrame
{
    std::array<QString, ValueFieldCount> Values;
    QString StatusCaption;
    /// Empty when the power mode is unknown: the status label then keeps the
    /// colour it already has.
    std::optional<Colour> StatusColour;
    bool Complete = false;
    /// The fields the texts were made from; none for a frame not decoded
    /// from a beacon (the window's emptied box).
    std::optional<FrameFields> Fields;
};
