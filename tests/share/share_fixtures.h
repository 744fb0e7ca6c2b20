#pragma once

#include "history/history_frame.h"
#include "history/history_store.h"
#include "history/history_schema.h"
#include "share/sharing_outbox.h"

#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <memory>

namespace Fixtures {

inline const QString SampleBeacon = QStringLiteral("C8331A007F6605010200B42DE6");

inline QDateTime Utc(const QString &iso)
{
    return QDateTime::fromString(iso, Qt::ISODateWithMs).toTimeZone(QTimeZone::utc());
}

inline HistoryFrame Frame(const QString &iso, FrameSource source = FrameSource::Saved,
                          const QString &beacon = SampleBeacon)
{
    HistoryFrame frame;
    frame.ReceivedUtc = Utc(iso);
    frame.Beacon = beacon;
    frame.CallSign = QStringLiteral("K1ABC");
    frame.Source = source;
    return frame;
}

/// A history file with the outbox, as the program opens it, and its outbox.
/// Closing and opening again is what a restart of the program does to it.
class OutboxFile
{
public:
    explicit OutboxFile(const QString &path)
        : m_path(path)
    {
        reopen();
    }
    void reopen()
    {
        m_outbox.reset();
        m_store = std::make_unique<HistoryStore>();
        const HistoryResult opened = m_store->open(m_path, HistoryStore::DefaultBusyTimeoutMs, HistorySchema());
        QVERIFY2(opened.Ok(), qPrintable(opened.Message));
        m_outbox = std::make_unique<SharingOutbox>(*m_store);
    }
    HistoryStore &store() { return *m_store; }
    SharingOutbox &outbox() { return *m_outbox; }
    QList<OutboxEntry> entries()
    {
        const HistoryAnswer<QList<OutboxEntry>> answer = m_outbox->entries();
        [&] { QVERIFY2(answer.Status.Ok(), qPrintable(answer.Status.Message)); }();
        return answer.Value;
    }

private:
    QString m_path;
    std::unique_ptr<HistoryStore> m_store;
    std::unique_ptr<SharingOutbox> m_outbox;
};

} // namespace Fixtures
