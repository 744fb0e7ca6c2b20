#pragma once

#include "share/station_position.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringView>

/// What one post to a SiDS telemetry server says about one frame.
struct SidsPost
{
    int NoradId = 0;
    /// The receiving station's call sign.
    QString Source;
    QDateTime ReceivedUtc;
    /// The beacon text as received.
    QString Beacon;
    StationPosition Position;
    /// The program's version.
    QString Version;
};

/// The post as an application/x-www-form-urlencoded body, fields in this
/// order: noradID, source, timestamp, frame, locator ("longLat"), longitude,
/// latitude, version. Every byte but letters, digits and "-._~" is
/// percent-encoded, so no server can read a field differently.
QByteArray SidsFormBody(const SidsPost &post);

/// "2010-08-13T21:38:41.000Z": UTC to the millisecond.
QString SidsTimestamp(const QDateTime &time);
/// The beacon text's ASCII bytes in upper-case hex, the convention for a CW
/// beacon's frame: "C8" gives "4338".
QByteArray SidsFrameHex(QStringView beacon);
/// Five decimals and a hemisphere letter: "49.73145N", "8.95564E", "0.12500W".
QString SidsLatitude(double degrees);
QString SidsLongitude(double degrees);
