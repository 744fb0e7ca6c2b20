#pragma once

#include <QString>

#include <span>
#include <vector>

/// The decoder's first stage: samples no later stage could take. One that
/// is not a number (NaN, infinite) is silence; one far beyond full scale is
/// clipped to full scale. A single NaN would otherwise spread through the
/// filters and the spectrum into every later value and silence the rest of
/// a recording, and a sample of 3e38 squares to infinity.
///
/// A float recording or sound card may go a little past full scale (a
/// lossy codec's overshoot, a mix left unscaled) and still be sound: that
/// is read as it is. What was repaired is counted, so that whoever reads a
/// file can say so once.
class SampleGuard
{
public:
    /// Full scale of the decoder's input.
    static constexpr float FullScale = 1.0f;
    /// Beyond this a sample is damage, not sound (18 dB over full scale).
    static constexpr float MostSample = 8.0f * FullScale;

    /// samples as they are when all are sound, else a repaired copy, valid
    /// until the next call.
    std::span<const float> repair(std::span<const float> samples);

    /// Samples made silence, samples clipped, since construction.
    long long silenced() const { return m_silenced; }
    long long clipped() const { return m_clipped; }
    long long repaired() const { return m_silenced + m_clipped; }

    /// What was repaired in words, for a warning after a file (empty when
    /// nothing was): "3 samples that were NaN or infinite were read as
    /// silence and 2 samples far beyond full scale were clipped."
    QString note() const;

private:
    std::vector<float> m_repaired;
    long long m_silenced = 0;
    long long m_clipped = 0;
};
