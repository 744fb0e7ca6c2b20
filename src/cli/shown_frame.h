#pragma once

#include "decoder/beacon_frame.h"

#include <QLocale>
#include <QStringView>

/// What the window's value fields hold once the beacon has been typed into
/// the emptied input box: DecodeBeacon of it, except for the empty beacon,
/// which the window does not decode; its fields keep the "..." that focusing
/// the box put there, with no status caption or colour and not complete.
BeaconFrame ShownFrame(QStringView beacon, const QLocale &locale);
