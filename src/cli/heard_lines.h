#pragma once

#include "cw/heard.h"

#include <QString>

/// What --heard prints for one stretch of Morse: its start in the recording
/// ("MM:SS.s", minutes counting on past 59), with withTone (--tones) the
/// tone of the signal it was heard on ("NNNN Hz", right-aligned), each
/// followed by two blanks, and the text, then, when the decoder doubts any
/// character, a second line with a "^" under each such character and blanks
/// elsewhere (none at its end). Both lines end in LF.
QString HeardLines(const HeardStretch &stretch, int sampleRate, bool withTone);
