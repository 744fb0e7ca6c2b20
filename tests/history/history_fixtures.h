#pragma once

#include "history/history_frame.h"

#include "decoder/decode_beacon.h"
#include "records/report_file.h"
#include "records/report_of_frame.h"

#include <QFile>
#include <QLocale>
#include <QTimeZone>

namespace Fixtures {

inline const QString SampleBeacon = QStringLiteral("C8331A007F6605010200B42DE6");

inline QDateTime Utc(const QString &iso)
{
    QDateTime time = QDateTime::fromString(iso, Qt::ISODate);
    time.setTimeZone(QTimeZone::utc());
    return time;
}

inline HistoryFrame Frame(const QString &iso, const QString &beacon = SampleBeacon,
                          const QString &callSign = QStringLiteral("K1ABC"),
                          FrameSource source = FrameSource::Saved)
{
    HistoryFrame frame;
    frame.ReceivedUtc = Utc(iso);
    frame.Beacon = beacon;
    frame.CallSign = callSign;
    frame.Source = source;
    return frame;
}

/// A report exactly as the window saves it, values in locale's style.
inline QByteArray Report(const QString &date, const QString &time, const QString &beacon = SampleBeacon,
                         const QString &callSign = QStringLiteral("K1ABC"),
                         const QLocale &locale = QLocale(QLocale::English, QLocale::UnitedStates))
{
    return BuildReport(ReportOfFrame(date, time, beacon, callSign, DecodeBeacon(beacon, locale)));
}

inline bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace Fixtures
