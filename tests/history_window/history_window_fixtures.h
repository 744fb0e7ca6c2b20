#pragma once

#include "history/history_store.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QtTest>

namespace Fixtures {

/// The time of the first generated frame; each next one is a minute later.
inline QDateTime FirstFrameTime()
{
    return QDateTime(QDate(2010, 8, 13), QTime(0, 0), Qt::UTC);
}

/// A beacon of random hexadecimal digits, but a power level digit (0..3)
/// that stays for a few frames at a time, as the satellite's mode does.
inline QString GeneratedBeacon(QRandomGenerator &random, int index)
{
    QString beacon;
    for (int i = 0; i < 26; ++i)
        beacon += QLatin1Char("0123456789ABCDEF"[random.bounded(16)]);
    // The power level is the beacon's 15th character.
    beacon[14] = QLatin1Char("0123"[(index / 7) % 4]);
    return beacon;
}

/// Writes count generated frames, a minute apart, into the store at path in
/// one transaction.
inline bool WriteGeneratedStore(const QString &path, int count)
{
    HistoryStore store;
    if (!store.open(path).Ok() || !store.beginWrite().Ok())
        return false;
    QRandomGenerator random(20100813);
    QDateTime time = FirstFrameTime();
    for (int i = 0; i < count; ++i, time = time.addSecs(60)) {
        HistoryFrame frame{time, GeneratedBeacon(random, i), QStringLiteral("K1ABC"), FrameSource::Imported, {}, {}, {}};
        if (!store.insert(frame).Added)
            return false;
    }
    return store.commitWrite().Ok();
}

/// The shown top-level window named name, or nullptr.
inline QWidget *TopLevel(const QString &name)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == name && widget->isVisible())
            return widget;
    }
    return nullptr;
}

} // namespace Fixtures
