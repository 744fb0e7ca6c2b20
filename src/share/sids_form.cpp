#include "share/sids_form.h"

#include <QTimeZone>

#include <cmath>
#include <utility>

namespace {

/// Degrees to five decimals (about a metre) with the letter of their side;
/// a value that rounds to zero is on the positive side.
QString Hemisphere(double degrees, QChar positive, QChar negative)
{
    const double rounded = std::round(degrees * 1e5) / 1e5;
    return QString::number(std::abs(rounded), 'f', 5) + (rounded < 0 ? negative : positive);
}

} // namespace

QByteArray SidsFormBody(const SidsPost &post)
{
    const std::pair<const char *, QByteArray> fields[] = {
        {"noradID", QByteArray::number(post.NoradId)},
        {"source", post.Source.toUtf8()},
        {"timestamp", SidsTimestamp(post.ReceivedUtc).toLatin1()},
        {"frame", SidsFrameHex(post.Beacon)},
        {"locator", "longLat"},
        {"longitude", SidsLongitude(post.Position.Longitude).toLatin1()},
        {"latitude", SidsLatitude(post.Position.Latitude).toLatin1()},
        {"version", post.Version.toUtf8()},
    };
    QByteArray body;
    for (const auto &[name, value] : fields) {
        if (!body.isEmpty())
            body += '&';
        body += name;
        body += '=';
        body += value.toPercentEncoding();
    }
    return body;
}

QString SidsTimestamp(const QDateTime &time)
{
    return time.toTimeZone(QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

QByteArray SidsFrameHex(QStringView beacon)
{
    return beacon.toLatin1().toHex().toUpper();
}

QString SidsLatitude(double degrees)
{
    return Hemisphere(degrees, u'N', u'S');
}

QString SidsLongitude(double degrees)
{
    return Hemisphere(degrees, u'E', u'W');
}
