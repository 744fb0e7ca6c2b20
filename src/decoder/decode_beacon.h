#pragma once

#include "decoder/beacon_frame.h"

#include <QLocale>
#include <QStringView>

/// The characters of a field of a beacon text: positions count from 1, and
/// positions past the end hold nothing (a two-character field may yield one
/// character or none).
QStringView FieldCharacters(QStringView beacon, int position, int length);

/// Decodes a beacon text, complete or not, in the given locale's number style.
/// Never fails; characters past the 26th are not read. Missing or unreadable
/// numeric fields read as 0, unknown mode and heater characters give "...".
/// Complete means at least 26 characters once leading and trailing blanks
/// (spaces only) are removed; fields are always read from the untrimmed text.
BeaconFrame DecodeBeacon(QStringView beacon, const QLocale &locale);

/// The same in the user's locale (QLocale()).
BeaconFrame DecodeBeacon(QStringView beacon);
