#pragma once

#include <QImage>

/// The light grey of the windows, the ground of every opaque picture.
inline constexpr QRgb WindowGround = 0xFFE0E0E0;

/// The "complete entry" mark: a green tick on the window ground, 48 x 48
/// times \a scale (2 for screens of device pixel ratio 2).
QImage MakeTick(int scale);

/// The "incomplete entry" mark: a red cross on the window ground, 48 x 48
/// times \a scale.
QImage MakeCross(int scale);
