#pragma once

#include <QFont>

/// Stand-ins for the fonts the window was laid out for. The layout's pixel
/// sizes leave no slack: "1,600.00" must fit a 41-pixel field. Liberation Sans
/// Narrow (Debian's fonts-liberation) does; the fallbacks serve Windows.
namespace WindowFonts {

/// The dialog font, "MS Sans Serif" in the original layout.
QFont Dialog(qreal pointSize = 8.25, bool bold = false);

/// The fixed-pitch font of the beacon input box, "Courier" in the original layout.
QFont Fixed(qreal pointSize, bool bold);

} // namespace WindowFonts
