#pragma once

#include "history/history_frame.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

struct HeardFrame;

/// A frame the audio decoder heard, as it is kept: received at receivedUtc
/// (invalid when the recording's start is not known), by the station of
/// callSign, on frequencyHz when that is known.
HistoryFrame KeptHeardFrame(const HeardFrame &heard, const QDateTime &receivedUtc, const QString &callSign,
                            std::optional<qint64> frequencyHz);
