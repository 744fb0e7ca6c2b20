#pragma once

#include <QFont>

/// The fonts both windows are laid out for. The layout's pixel sizes leave no
/// slack: "1,600.00" must fit a 41-pixel field. Liberation Sans Narrow
/// (Debian's fonts-liberation) does; the fallbacks serve Windows.
namespace WindowFonts {

/// The narrow sans-serif dialog font of every caption, field and button.
QFont Dialog(qreal pointSize = 8.25, bool bold = false);

/// The fixed-pitch font of the beacon input box.
QFont Fixed(qreal pointSize, bool bold);

} // namespace WindowFonts
