#pragma once

#include "decoder/colour.h"

#include <QColor>

/// A 0x00BBGGRR colour as Qt's QColor.
inline QColor ToQColor(Colour c)
{
    return QColor(Colours::RedOf(c), Colours::GreenOf(c), Colours::BlueOf(c));
}
