#include "share/share_rule.h"

#include "decoder/frame_layout.h"

bool IsCompleteBeacon(QStringView beacon)
{
    beacon = beacon.trimmed();
    if (beacon.size() != FrameLength)
        return false;
    for (const QChar c : beacon) {
        const QChar upper = c.toUpper();
        if (!((upper >= u'0' && upper <= u'9') || (upper >= u'A' && upper <= u'F')))
            return false;
    }
    return true;
}

bool MayBeShared(const HistoryFrame &frame)
{
    return frame.Source != FrameSource::Imported && frame.ReceivedUtc.isValid() && frame.DoubtfulPositions.isEmpty()
        && IsCompleteBeacon(frame.Beacon);
}
