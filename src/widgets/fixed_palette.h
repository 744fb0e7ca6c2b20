#pragma once

#include <QPalette>

/// The one palette of both windows, whatever the desktop's theme: light grey
/// ground, black text, white input box, a dark blue selection and yellowish
/// tool tips. Under a dark theme the windows keep exactly these colours;
/// taking only some roles from the theme would put light theme text on the
/// fixed light grey ground.
QPalette FixedPalette();
