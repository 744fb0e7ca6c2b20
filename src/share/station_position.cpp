#include "share/station_position.h"

#include <QLocale>

#include <cmath>

namespace {

/// One character pair of a locator: the symbols it counts with. Each pair
/// splits the cell of the one before into Count by Count cells; the first
/// splits the whole globe.
struct LocatorPair
{
    char16_t First;
    int Count;
};

constexpr LocatorPair LocatorPairs[] = {
    {u'A', 18}, // field: 20 by 10 degrees
    {u'0', 10}, // square: 2 by 1 degrees
    {u'A', 24}, // subsquare: 5 by 2.5 minutes
    {u'0', 10}, // extended square: 30 by 15 seconds
};

/// The place of c among a pair's symbols; -1 when it is not one of them.
int SymbolIndex(QChar c, const LocatorPair &pair)
{
    const int index = int(c.toUpper().unicode()) - int(pair.First);
    return index >= 0 && index < pair.Count ? index : -1;
}

} // namespace

std::optional<StationPosition> PositionOfLocator(QStringView locator)
{
    locator = locator.trimmed();
    const qsizetype pairs = locator.size() / 2;
    if (locator.size() % 2 != 0 || pairs < 1 || pairs > qsizetype(std::size(LocatorPairs)))
        return std::nullopt;

    // The south-west corner, then half the last cell to reach its centre.
    double longitude = -LongitudeLimit;
    double latitude = -LatitudeLimit;
    double width = 2 * LongitudeLimit;
    double height = 2 * LatitudeLimit;
    for (qsizetype i = 0; i < pairs; ++i) {
        const LocatorPair &pair = LocatorPairs[i];
        const int east = SymbolIndex(locator[2 * i], pair);
        const int north = SymbolIndex(locator[2 * i + 1], pair);
        if (east < 0 || north < 0)
            return std::nullopt;
        width /= pair.Count;
        height /= pair.Count;
        longitude += east * width;
        latitude += north * height;
    }
    return StationPosition{latitude + height / 2, longitude + width / 2};
}

std::optional<double> DegreesOfText(QStringView text, double limit)
{
    text = text.trimmed();
    QString plain;
    bool digits = false;
    bool point = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isDigit() && c.unicode() < 128) {
            digits = true;
            plain += c;
        } else if ((c == u'.' || c == u',') && !point && digits) {
            point = true;
            plain += u'.';
        } else if ((c == u'-' || c == u'+') && i == 0) {
            plain += c;
        } else {
            return std::nullopt;
        }
    }
    if (!digits || plain.endsWith(u'.'))
        return std::nullopt;
    bool ok = false;
    const double degrees = QLocale::c().toDouble(plain, &ok);
    if (!ok || std::abs(degrees) > limit)
        return std::nullopt;
    return degrees;
}

QString DegreesText(double degrees)
{
    QString text = QString::number(degrees, 'f', 6);
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}
