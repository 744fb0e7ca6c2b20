#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

class QPainter;

/// Font families the logo is set in; both must be installed.
QString LogoFontFamily();
QString LogoNarrowFontFamily();

/// The mission logo, 144 x 38 times \a scale on the window ground: a small
/// cube satellite in its orbit beside "TARNEL-1" and "CW TELEMETRY".
QImage MakeLogo(int scale);

/// The side of the square the icon is designed in.
inline constexpr int IconDesignSize = 32;

/// The icon, the cube satellite of the logo drawn plainer so that it still
/// reads at 16 x 16, in IconDesignSize units on a transparent ground.
void DrawIcon(QPainter &p);

/// The icon as a \a size x \a size picture; at IconDesignSize it is the
/// window icon.
QImage MakeIcon(int size);

/// The icon as a scalable SVG drawing, the same strokes and fills as
/// MakeIcon() in a viewBox of IconDesignSize.
QByteArray MakeIconSvg();
