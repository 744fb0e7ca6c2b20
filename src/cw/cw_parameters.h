#pragma once

/// The fixed numbers of the audio decoder. Every stage works at one internal
/// rate whatever the sound card or file delivers, so the filters, the
/// spectrum and the timing below are designed once.
namespace CwParameters {

/// Accepted input rates (sound cards and files).
inline constexpr int MinInputRate = 8000;
inline constexpr int MaxInputRate = 48000;

/// Internal rate: the tone lies in 300-1500 Hz and the waterfall shows up to
/// 2000 Hz, so 6 kHz leaves room for the anti-alias filter's slope.
inline constexpr int InternalRate = 6000;
/// Corner of the anti-alias low-pass in front of the rate change.
inline constexpr double AntiAliasCornerHz = 2300.0;

/// Short-time spectrum: 256 points (23.4 Hz bins, 43 ms) every 64 samples.
inline constexpr int FftSize = 256;
inline constexpr int SpectrumHop = 64;
inline constexpr double BinHz = double(InternalRate) / FftSize;
inline constexpr double RowRate = double(InternalRate) / SpectrumHop;

/// Where the tone is searched.
inline constexpr double SearchLowHz = 300.0;
inline constexpr double SearchHighHz = 1500.0;
/// Half width of the search around a tone the user pointed at.
inline constexpr double PinnedHalfWidthHz = 80.0;

/// The keying envelope: one value every 16 internal samples (375 Hz), 13 to
/// 45 values per Morse unit over the speed range.
inline constexpr int EnvelopeStep = 16;
inline constexpr double EnvelopeRate = double(InternalRate) / EnvelopeStep;

/// Speeds in words per minute ("PARIS": one unit lasts 1.2 s / WPM).
inline constexpr double MinWpm = 10.0;
inline constexpr double MaxWpm = 35.0;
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

/// Log prior of a character against key-up: noise must show this much
/// evidence before it reads as a character. The frame search pays it too,
/// so frame and text readings compare fairly.
inline constexpr double CharacterCost = 2.0;

/// A heard character or frame position is doubtful below this confidence.
inline constexpr double DoubtfulBelow = 0.9;

} // namespace CwParameters
