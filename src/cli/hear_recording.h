#pragma once

#include "cw/heard.h"

#include <QString>

#include <functional>

/// What hearing a recording hands on, as the decoder gives it (a few
/// seconds behind the audio read).
struct HeardHandlers
{
    /// The frame and the recording's sample rate its times count in.
    std::function<void(const HeardFrame &frame, int sampleRate)> Frame;
    /// The stretch and the recording's sample rate its times count in.
    std::function<void(const HeardStretch &stretch, int sampleRate)> Stretch;
    /// After what one block gave was handed on, progress wiped meanwhile:
    /// the place to write it out before progress is shown again.
    std::function<void()> AfterOutput;
    /// A warning about a recording that was read all the same (it holds
    /// more data than its header admits; samples had to be repaired),
    /// naming the file: at most one of each kind per recording.
    std::function<void(const QString &warning)> Warning;
};

/// What the decoder is held to; 0: it finds the tone, the speed itself.
struct HearingPins
{
    double ToneHz = 0;
    double Wpm = 0;
};

/// Reads the recording at path block by block and decodes its Morse,
/// showing progress (see ProgressLine). Returns an empty text, or what
/// went wrong naming the file: it could not be opened as audio, its rate is
/// outside what the decoder takes, or it ended early (what was heard before
/// the end is still handed on). What was read in spite of a fault goes to
/// handlers.Warning.
QString HearRecording(const QString &path, const HeardHandlers &handlers, const HearingPins &pins = {});
