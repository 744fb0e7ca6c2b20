#include "share/share_rule.h"

#include "decoder/frame_layout.h"
#include "decoder/hex_value.h"

#include <algorithm>

bool IsCompleteBeacon(QStringView beacon)
{
    beacon = beacon.trimmed();
    if (beacon.size() != FrameLength)
        return false;
    return std::all_of(beacon.begin(), beacon.end(), IsHexDigit);
}

bool MayBeShared(const HistoryFrame &frame)
{
    return frame.Source != FrameSource::Imported && frame.ReceivedUtc.isValid() && frame.DoubtfulPositions.isEmpty()
        && IsCompleteBeacon(frame.Beacon);
}
