#pragma once

#include <array>
#include <deque>
#include <span>
#include <utility>
#include <vector>

/// A noise blanker: silences short bursts far above the recent level
/// (static crashes, switching clicks, a key's spark) before the spectrum
/// sees them. A click of a millisecond spreads over every bin of a spectrum
/// row and reads as a mark in every signal at once; blanked, it costs the
/// tone a few milliseconds.
///
/// The audio is measured in blocks of BlockSamples. Where the mean energy
/// of the last WindowBlocks stands Threshold times above the level of the
/// audio before, a burst starts; it lasts while that mean stays
/// EndThreshold times above. A burst that falls back within MaxBurstBlocks
/// (and the window) is blanked, from its first block to the last that
/// stood out on its own, with PadBlocks either side; one that lasts longer
/// is sound (a mark after silence, a receiver's gain step) and becomes the
/// new level. Deciding takes that long: the newest Delay samples are held
/// back until more come or the audio ends.
class ImpulseBlanker
{
public:
    static constexpr int BlockSamples = 4;      ///< 0.5 ms at the internal rate
    static constexpr double Threshold = 10.0;   ///< 10 dB: noise alone reaches it once in 10^7 blocks
    static constexpr double EndThreshold = 3.0; ///< a burst ends below this
    /// 2 ms: longer than half a period of the lowest tone, short enough
    /// that a click stands out of the noise at -10 dB.
    static constexpr int WindowBlocks = 4;
    static constexpr int MaxBurstBlocks = 16;   ///< 8 ms: the shortest mark at 50 WPM lasts 24 ms
    static constexpr int PadBlocks = 2;         ///< a burst's rising and falling edges
    /// Blocks whose level decays into the reference: 20 ms.
    static constexpr double LevelBlocks = 40.0;
    static constexpr int Delay = (MaxBurstBlocks + WindowBlocks + PadBlocks + 1) * BlockSamples;

    /// Appends to out the samples decided, blanked where they were bursts.
    void process(std::span<const float> in, std::vector<float> &out);
    /// Appends the samples still held: the audio has ended.
    void flush(std::vector<float> &out);

    /// Samples blanked so far.
    long long blanked() const { return m_blanked; }
    /// Samples and ranges held (for bounds checks).
    std::size_t heldValues() const { return m_held.size() + m_blanks.size(); }

private:
    void measureBlock(double energy);
    void giveOut(long long until, std::vector<float> &out);

    std::deque<float> m_held;                ///< samples not given out yet, from m_heldStart
    long long m_heldStart = 0;               ///< index of m_held.front()
    long long m_received = 0;                ///< samples taken in
    double m_blockEnergy = 0;                ///< of the block being filled
    double m_level = 0;                      ///< block energy of the sound audio; 0 in silence
    std::array<double, WindowBlocks> m_recent{}; ///< the last blocks' energies
    long long m_burstFrom = -1;              ///< first block of the open burst, or -1
    long long m_burstLast = -1;              ///< its last block that stood out
    std::deque<std::pair<long long, long long>> m_blanks; ///< sample ranges to silence
    long long m_blanked = 0;
};
