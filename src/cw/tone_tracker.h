#pragma once

#include "cw/stft_analyser.h"

#include <complex>
#include <optional>
#include <span>
#include <vector>

/// Finds the tone in the search band and follows it as it drifts.
///
/// Per spectrum row, each search bin scores its power over the row's noise
/// floor (the median bin). A keyed tone's power swings between its marks
/// and its gaps; a steady carrier (or hum, or a birdie) swings only as
/// far as the noise on it lets, so a bin whose power stays within a few dB
/// over the last seconds scores no more than the bins beside it, however
/// strong it is. A leaky dynamic-programming track over the bins
/// (one bin of movement per row at most, each move costs a little) keeps the
/// tone through key-up gaps and fades and follows drift. Decisions are taken
/// with a fixed lag by tracing the best track back, so a row's bin is chosen
/// knowing the next Lag rows. The frequency within the bin comes from the
/// phase advance of the chosen bins between successive rows, averaged around
/// the row (unbiased under linear drift).
class ToneTracker
{
public:
    static constexpr int Lag = 48;        ///< rows (0.48 s)
    static constexpr int FineHalfWidth = 24; ///< rows either side for the fine frequency

    ToneTracker();

    /// Feeds one spectrum row. Returns the tone frequency of the row Lag rows
    /// back once there is one.
    std::optional<double> push(const StftAnalyser::Row &row);
    /// The frequencies of the rows not yet returned, at the end of the input.
    std::vector<double> finish();

    /// Keeps the search within PinnedHalfWidthHz of a frequency; the window
    /// then follows the track as it drifts. A value <= 0 returns to the
    /// whole band.
    void setPinned(double hz);
    bool isPinned() const { return m_pinned > 0; }
    /// The frequency of the last row returned.
    double frequency() const { return m_frequency; }

    /// Keeps the search away from other signals followed elsewhere: the
    /// bins within ExcludedHalfWidthHz of each tone are not searched. Of
    /// the tones of signals found after the one followed here, at ownHz,
    /// the bin nearest ownHz and those beyond it stay searched.
    void setExcluded(std::span<const double> older, std::span<const double> newer = {}, double ownHz = 0);
    static constexpr double ExcludedHalfWidthHz = 60.0;

    struct Peak
    {
        double hz = 0;
        double score = 0;
    };
    /// Where the best track ends after the newest row (no lag), and its
    /// score: the log power over the floor it gathered over the last
    /// second or two, keyed tones counted, steady ones not.
    Peak head() const;
    /// The bin whose own gain over the last half second (the log power
    /// over the floor per row, less the noise's, steady tones not counted)
    /// is the highest of the bins beside it, searched, at least awayHz from
    /// each of the tones given; none with a gain under minGain. Its
    /// frequency lies between the bins, where the gains beside it put it.
    std::optional<Peak> strongestBeside(std::span<const double> tones, double awayHz, double minGain) const;

private:
    int ringIndex(long long row) const;
    std::vector<int> traceBack() const;
    double fineFrequency(long long row, const std::vector<int> &path) const;
    /// What the bin holds in its quiet rows (the score of a steady tone),
    /// after counting this row's level.
    double steadyScore(int bin, int level);

    static constexpr int Ring = 128; ///< rows kept: Lag + FineHalfWidth + 2 < Ring
    int m_lowBin;
    int m_highBin;
    int m_binCount;
    long long m_rows = 0;         ///< rows pushed
    long long m_returned = 0;     ///< rows whose frequency was returned
    std::vector<double> m_score;  ///< accumulated track score per search bin
    std::vector<double> m_next;
    std::vector<std::vector<std::complex<float>>> m_bins; ///< ring of search-band rows (one bin margin)
    std::vector<std::vector<signed char>> m_moves;        ///< ring of back pointers (-1, 0, +1)
    std::vector<int> m_chosen;    ///< ring of decided bins
    std::vector<float> m_power;
    std::vector<unsigned char> m_levels;  ///< ring of each bin's quantised level, KeyingRows x bins
    std::vector<unsigned short> m_counts; ///< per bin, how many rows of the ring lie at each level
    std::vector<double> m_quiet;          ///< per bin, the score of its quiet rows
    std::vector<int> m_contrast;          ///< per bin, its loud rows over its quiet rows, dB
    struct Percentiles
    {
        int low;       ///< level of the quiet rows
        int belowLow;  ///< rows under it
        int high;      ///< level of the loud rows
        int aboveHigh; ///< rows over it
    };
    std::vector<Percentiles> m_percentiles;
    std::vector<double> m_steady;         ///< per bin, what its score loses as steady
    std::vector<unsigned char> m_excluded; ///< per bin, not searched
    std::vector<double> m_keyed;           ///< per bin, its own gain over the last half second
    double m_pinned = 0;
    double m_frequency = 0;
};
