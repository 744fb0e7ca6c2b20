#pragma once

#include <QDateTime>

/// A span of reception times: From inclusive, To exclusive. An invalid end
/// leaves that side open, so a default TimeRange is every frame.
struct TimeRange
{
    QDateTime From;
    QDateTime To;
};

/// Where a page of rows ended: the next page starts after this row. Pages
/// are keyed by row, not counted by offset, so fetching page after page
/// costs the same for the last page as for the first.
struct PageKey
{
    QDateTime ReceivedUtc;
    qint64 Id = 0;
};
