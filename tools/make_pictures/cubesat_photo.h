#pragma once

#include <QImage>

/// A "photograph" of a 1U cube-satellite structure, 200 x 187 times \a scale:
/// a rendered aluminium frame with solar cells on one side, an open side
/// showing the board stack and deployed whip antennas, on a studio backdrop.
QImage MakeCubesatPhoto(int scale);
