#pragma once

#include <QImage>
#include <QString>

/// Font families the logo is set in; both must be installed.
QString LogoFontFamily();
QString LogoNarrowFontFamily();

/// The mission logo, 144 x 38 on the window ground: a small cube satellite in
/// its orbit beside "TARNEL-1" and "CW TELEMETRY".
QImage MakeLogo();

/// The window icon, 32 x 32 with a transparent ground: the cube satellite of
/// the logo, drawn plainer so that it still reads at 16 x 16.
QImage MakeIcon();
