#include "cli/shown_frame.h"

#include "decoder/decode_beacon.h"

BeaconFrame ShownFrame(QStringView beacon, const QLocale &locale)
{
    if (!beacon.isEmpty())
        return DecodeBeacon(beacon, locale);
    BeaconFrame frame;
    frame.Values.fill(QStringLiteral("..."));
    return frame;
}
