#pragma once

#include "decoder/beacon_frame.h"

#include <QLocale>
#include <QStringView>

/// Decodes a beacon text, complete or not, in the given locale's number style.
/// Never fails; characters past the 26th are not read. Missing or unreadable
/// numeric fields read as 0, unknown mode and heater characters give "...".
/// Complete means at least 26 characters once leading and trailing blanks
/// (spaces only) are removed; fields are always read from the untrimmed text.
BeaconFrame DecodeBeacon(QStringView beacon, const QLocale &locale);

/// The same in the user's locale (QLocale()).
BeaconFrame DecodeBeacon(QStringView beacon);
