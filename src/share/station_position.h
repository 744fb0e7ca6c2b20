#pragma once

#include <QString>
#include <QStringView>

#include <optional>

/// Where the receiving station is, in degrees: north and east positive.
struct StationPosition
{
    double Latitude = 0;
    double Longitude = 0;
};

inline constexpr double LatitudeLimit = 90;
inline constexpr double LongitudeLimit = 180;

/// The centre of a Maidenhead locator square of 2, 4, 6 or 8 characters
/// (field A-R, square 0-9, subsquare A-X, extended square 0-9; letters in
/// either case, blanks around it ignored); empty for anything else.
std::optional<StationPosition> PositionOfLocator(QStringView locator);

/// A number of degrees typed by a person: an optional sign, digits and at
/// most one decimal point or comma ("49.73", "-8,9"), within -limit..limit.
/// Empty for anything else: no exponents, no "nan", no hemisphere letters.
std::optional<double> DegreesOfText(QStringView text, double limit);

/// The degrees as a text DegreesOfText reads back: up to six decimals
/// (about 0.1 m), without trailing zeros.
QString DegreesText(double degrees);
