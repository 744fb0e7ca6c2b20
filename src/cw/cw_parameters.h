#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

/// The fixed numbers of the audio decoder. Every stage works at one internal
/// rate whatever the sound card or file delivers, so the filters, the
/// spectrum and the timing below are designed once.
namespace CwParameters {

/// Accepted input rates (sound cards and files).
inline constexpr int MinInputRate = 8000;
inline constexpr int MaxInputRate = 48000;

/// Where the tone is searched, and the band the waterfall shows: receivers
/// put a CW signal anywhere from a low-cut filter's 150 Hz to the top of a
/// voice passband.
inline constexpr double SearchLowHz = 150.0;
inline constexpr double SearchHighHz = 3000.0;

/// Internal rate: the band reaches 3000 Hz and the noise reference beside
/// the tone 150 Hz above it; at 8 kHz the commonest recordings need no
/// interpolation.
inline constexpr int InternalRate = 8000;
/// Corner of the anti-alias low-pass in front of the rate change: what lies
/// above it folds back above 4700 Hz at the faster input rates.
inline constexpr double AntiAliasCornerHz = 3300.0;

/// Short-time spectrum: 512 points (15.6 Hz bins, 64 ms) every 80 samples.
inline constexpr int FftSize = 512;
inline constexpr int SpectrumHop = 80;
inline constexpr double BinHz = double(InternalRate) / FftSize;
inline constexpr double RowRate = double(InternalRate) / SpectrumHop;

/// Half width of the search around a tone the user pointed at.
inline constexpr double PinnedHalfWidthHz = 80.0;

/// The keying envelope: one value every 20 internal samples (400 Hz), 10 to
/// 80 values per Morse unit over the speed range.
inline constexpr int EnvelopeStep = 20;
inline constexpr double EnvelopeRate = double(InternalRate) / EnvelopeStep;

/// Speeds in words per minute ("PARIS": one unit lasts 1.2 s / WPM).
inline constexpr double MinWpm = 6.0;
inline constexpr double MaxWpm = 50.0;
inline constexpr double InitialWpm = 20.0;
inline constexpr double UnitSecondsAtOneWpm = 1.2;

/// Morse timing in units.
inline constexpr int DotUnits = 1;
inline constexpr int DashUnits = 3;
inline constexpr int ElementGapUnits = 1;
inline constexpr int CharacterGapUnits = 3;
inline constexpr int WordGapUnits = 7;

/// Envelope values per unit at a speed.
constexpr double UnitEnvelopeSamples(double wpm)
{
    return UnitSecondsAtOneWpm / wpm * EnvelopeRate;
}

/// The narrowest timing tolerance at a unit, in envelope values: the
/// matched filter's delay and a tone's edges move an edge by this share of
/// a unit, and a character gap by as much.
inline constexpr double EdgeToleranceUnits = 0.15;
inline int Tolerance(double unit)
{
    return std::max(1, int(std::lround(EdgeToleranceUnits * unit)));
}

/// Where the peak of three evenly spaced samples lies, in steps from the
/// middle one: the vertex of the parabola through them, kept within half a
/// step. Where they do not bend down there is no peak between them: 0.
inline double PeakOffset(double before, double at, double after)
{
    const double curvature = before - 2 * at + after;
    return curvature < 0 ? std::clamp(0.5 * (before - after) / curvature, -0.5, 0.5) : 0.0;
}

/// The log score of what cannot be: below any real score, and a few real
/// scores added to it stay finite and below half of it.
inline constexpr double Impossible = -1e300;

/// The mean level of noise from a set of its powers or energies: they are
/// exponentially distributed, and their median is ln 2 times their mean.
/// A signal in a few of them moves the median little where it would pull
/// the mean. Reorders values; never zero.
inline double MedianNoiseFloor(std::span<float> values)
{
    if (values.empty())
        return 1e-30;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return std::max(double(*middle) / std::numbers::ln2, 1e-30);
}

/// Log prior of a character against key-up: noise must show this much
/// evidence before it reads as a character. The frame search pays it too,
/// so frame and text readings compare fairly.
inline constexpr double CharacterCost = 2.0;

/// A heard character or frame position is doubtful below this confidence.
inline constexpr double DoubtfulBelow = 0.9;

} // namespace CwParameters
