#include "share/kept_heard_frame.h"

#include "cw/heard.h"

HistoryFrame KeptHeardFrame(const HeardFrame &heard, const QDateTime &receivedUtc, const QString &callSign,
                            std::optional<qint64> frequencyHz)
{
    return {
        .ReceivedUtc = receivedUtc,
        .Beacon = heard.text,
        .CallSign = callSign,
        .Source = FrameSource::Heard,
        .DoubtfulPositions = heard.doubtfulFromOne(),
        .ReportFile = {},
        .FrequencyHz = frequencyHz,
    };
}
