#pragma once

#include "history/frame_source.h"
#include "history/frame_values.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

/// One frame as it goes into the history. The store works out the values
/// from the beacon itself, so a caller cannot store values that disagree
/// with the frame.
struct HistoryFrame
{
    /// The time of reception, UTC; kept to the second. Invalid when it is
    /// not known ("time unknown": a frame heard in a recording whose start
    /// was not given); such a frame is never shared.
    QDateTime ReceivedUtc;
    /// As received; the store keeps it in upper case, as reports do.
    QString Beacon;
    QString CallSign;
    FrameSource Source = FrameSource::Saved;
    /// Positions (counted from 1) of characters a heard frame is unsure of.
    QList<int> DoubtfulPositions;
    /// The report file the frame was saved to or imported from; empty for
    /// a heard frame.
    QString ReportFile;
    /// The radio frequency the frame was heard on, where the recording's
    /// name carried it.
    std::optional<qint64> FrequencyHz;
};

/// One stored frame as read back.
struct HistoryRow
{
    qint64 Id = 0;
    HistoryFrame Frame;
    FrameValues Values;
};
