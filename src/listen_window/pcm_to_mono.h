#pragma once

#include <QAudioFormat>
#include <QByteArrayView>

#include <vector>

/// Converts interleaved PCM as a sound input delivers it (8-bit unsigned,
/// 16- or 32-bit signed, or float, any number of channels) into mono float
/// samples in -1..1, the channels averaged, appended to out. A partial frame
/// at the end is ignored: the caller keeps it for the next block. Returns the
/// bytes used.
qsizetype PcmToMono(QByteArrayView pcm, const QAudioFormat &format, std::vector<float> &out);
