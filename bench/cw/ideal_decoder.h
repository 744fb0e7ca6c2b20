#pragma once

#include "cw/frame_search.h"
#include "cw_signal_generator.h"

/// The non-coherent limit for on-off keying: a receiver told the keying's
/// timing (where each unit lies), the speed, the tone's exact frequency and
/// fading, and the noise level, but not the carrier phase. Per unit it
/// correlates the audio with the tone, turns the energy into the exact
/// key-down log-likelihood ratio, and reads the frame with the same frame
/// search the real decoder uses, pinned to the frame's known start and end.
class IdealDecoder
{
public:
    /// Reads the frame keyed from unit firstUnit (counted from the
    /// signal's text start) over unitCount units.
    FrameReading decode(const GeneratedSignal &signal, const CwSignalGenerator &generator, long long firstUnit,
                        long long unitCount);

private:
    FrameSearch m_search;
};
