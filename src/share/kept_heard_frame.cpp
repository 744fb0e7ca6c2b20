#include "share/kept_heard_frame.h"

#include "cw/heard.h"

QList<int> DoubtfulPositionsFromOne(const HeardFrame &heard)
{
    QList<int> positions;
    positions.reserve(heard.doubtful.size());
    for (const int position : heard.doubtful)
        positions << position + 1;
    return positions;
}

HistoryFrame KeptHeardFrame(const HeardFrame &heard, const QDateTime &receivedUtc, const QString &callSign,
                            std::optional<qint64> frequencyHz)
{
    return {
        .ReceivedUtc = receivedUtc,
        .Beacon = heard.text,
        .CallSign = callSign,
        .Source = FrameSource::Heard,
        .DoubtfulPositions = DoubtfulPositionsFromOne(heard),
        .ReportFile = {},
        .FrequencyHz = frequencyHz,
    };
}
