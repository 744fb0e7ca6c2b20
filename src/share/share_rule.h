#pragma once

#include "history/history_frame.h"

#include <QStringView>

/// A beacon of FrameLength hex digits (either case, blanks around it
/// ignored): the only kind of beacon that is ever shared.
bool IsCompleteBeacon(QStringView beacon);

/// Whether a frame may go to the telemetry server: only what the station
/// is sure of, since a wrong frame or a wrong time in the network's
/// database cannot be taken back. The frame must be complete, have no
/// doubtful character, carry a known time of reception (an invalid
/// ReceivedUtc means "time unknown") and have come in at this station
/// (saved or heard, never imported). Every path that queues a frame for
/// sharing asks this, and nothing else.
bool MayBeShared(const HistoryFrame &frame);
