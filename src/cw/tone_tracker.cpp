#include "cw/tone_tracker.h"

#include "cw/cw_parameters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

/// Memory of the track score: about 1.6 s.
constexpr double Decay = 1.0 - 1.0 / 150.0;
/// Cost of moving one bin: drift of 100 Hz/s moves a bin every 16 rows.
constexpr double MoveCost = 3.0;
/// The fastest sweep followed: 300 Hz/s.
constexpr double MaxSweepBinsPerRow = 300.0 / CwParameters::BinHz / CwParameters::RowRate;
/// Mean of ln(1 + x) for unit exponential noise x: noise bins gain nothing
/// on average.
constexpr double NoiseGain = 0.596;
/// Memory of each bin's own gain, without the track's moves: 0.5 s, as
/// long as a word gap at 10 WPM.
constexpr double KeyedMemoryRows = 50;

/// The loud and the quiet rows of a bin: the highest and the lowest 3 % of
/// its power over the last 3 s. Even dense keying at 40 WPM leaves the bin
/// empty for more than that (character gaps).
constexpr int KeyingRows = 300;
constexpr double QuietShare = 0.03;
/// Until the first gaps between characters have passed, a keyed tone
/// looks steady too.
constexpr int JudgedAfterRows = 150;
/// Levels in whole dB over the row's floor, LowestLevelDb up.
constexpr int LowestLevelDb = -30;
constexpr int LevelCount = 100;
/// The bins beside a bin, each side, whose quiet rows it is compared with.
constexpr int SideFirst = 3;
constexpr int SideLast = 8;
/// The spread of a bin's power between its loudest and its quietest 3 %
/// of rows: noise alone spreads over 21 dB, keying over more; a carrier
/// over a few dB at most, up to 10 dB where it is weak. Bins spreading
/// less than SteadyContrastDb are steady, those spreading more than
/// KeyedContrastDb not at all; a steady bin scores only as much as the
/// quiet rows of the bins beside it allow.
constexpr double SteadyContrastDb = 8;
constexpr double KeyedContrastDb = 14;
/// How far a signal's own gain may lie under that of a signal followed:
/// ln of 40 dB over the marks, which fill about half of the time. Far
/// enough for a signal 20 dB weaker, not for the sidelobes.
constexpr double SidelobeGain = 0.45 * 9.2;
/// A bin spreading more than this is keyed beyond doubt: noise alone
/// spreads 21 dB, a keyed signal 15 dB more than its level over the noise.
constexpr int KeyingSpreadDb = 28;

struct SteadyScores
{
    std::array<double, LevelCount> score{};
    SteadyScores()
    {
        for (int level = 0; level < LevelCount; ++level)
            score[level] = std::log1p(std::pow(10.0, (level + LowestLevelDb) / 10.0));
    }
};
const SteadyScores Steady;

/// The mean of a bin's neighbours past the window's main lobe, on the side
/// where it is higher.
double HigherSide(const std::vector<double> &perBin, int k)
{
    const int last = int(perBin.size()) - 1;
    double left = 0;
    double right = 0;
    for (int d = SideFirst; d <= SideLast; ++d) {
        left += perBin[std::size_t(std::max(0, k - d))];
        right += perBin[std::size_t(std::min(last, k + d))];
    }
    return std::max(left, right) / (SideLast - SideFirst + 1);
}

} // namespace

ToneTracker::ToneTracker()
    : m_lowBin(int(std::lround(CwParameters::SearchLowHz / CwParameters::BinHz)))
    , m_highBin(int(std::lround(CwParameters::SearchHighHz / CwParameters::BinHz)))
    , m_binCount(m_highBin - m_lowBin + 1)
    , m_score(m_binCount, 0.0)
    , m_next(m_binCount, 0.0)
    , m_bins(Ring, std::vector<std::complex<float>>(m_binCount + 2))
    , m_moves(Ring, std::vector<signed char>(m_binCount, 0))
    , m_chosen(Ring, 0)
    , m_power(m_binCount)
    , m_levels(std::size_t(KeyingRows) * m_binCount, 0)
    , m_counts(std::size_t(LevelCount) * m_binCount, 0)
    , m_quiet(m_binCount)
    , m_contrast(m_binCount)
    , m_percentiles(std::size_t(m_binCount), Percentiles{0, 0, LevelCount - 1, 0})
    , m_steady(m_binCount)
    , m_excluded(m_binCount, 0)
    , m_keyed(m_binCount, 0.0)
{
}

double ToneTracker::steadyScore(int bin, int level)
{
    // The percentiles move by a level or so per row, so each is kept with
    // the count of rows beyond it and walked from where it was.
    unsigned short *counts = m_counts.data() + std::size_t(bin) * LevelCount;
    Percentiles &p = m_percentiles[std::size_t(bin)];
    unsigned char &slot = m_levels[std::size_t(m_rows % KeyingRows) * m_binCount + bin];
    if (m_rows >= KeyingRows) {
        --counts[slot];
        p.belowLow -= slot < p.low ? 1 : 0;
        p.aboveHigh -= slot > p.high ? 1 : 0;
    }
    slot = static_cast<unsigned char>(level);
    ++counts[level];
    p.belowLow += level < p.low ? 1 : 0;
    p.aboveHigh += level > p.high ? 1 : 0;
    const int held = int(std::min<long long>(m_rows + 1, KeyingRows));
    const int share = std::max(1, int(QuietShare * held));
    // low: the lowest level with at least share rows at or under it.
    while (p.belowLow + counts[p.low] < share)
        p.belowLow += counts[p.low++];
    while (p.belowLow >= share)
        p.belowLow -= counts[--p.low];
    // high: the highest level with at least share rows at or over it.
    while (p.aboveHigh + counts[p.high] < share)
        p.aboveHigh += counts[p.high--];
    while (p.aboveHigh >= share)
        p.aboveHigh -= counts[++p.high];
    m_contrast[bin] = p.high - p.low;
    return Steady.score[p.low];
}

int ToneTracker::ringIndex(long long row) const
{
    return int(row % Ring);
}

void ToneTracker::setPinned(double hz)
{
    m_pinned = hz > 0 ? std::clamp(hz, CwParameters::SearchLowHz, CwParameters::SearchHighHz) : 0.0;
}

std::optional<double> ToneTracker::push(const StftAnalyser::Row &row)
{
    const int slot = ringIndex(m_rows);
    std::copy(row.begin() + m_lowBin - 1, row.begin() + m_highBin + 2, m_bins[slot].begin());
    for (int k = 0; k < m_binCount; ++k)
        m_power[k] = std::norm(row[m_lowBin + k]);
    std::vector<float> sorted = m_power;
    const double floor = CwParameters::MedianNoiseFloor(sorted);

    int pinLow = 0;
    int pinHigh = m_binCount - 1;
    if (m_pinned > 0) {
        const double centre = m_pinned / CwParameters::BinHz - m_lowBin;
        const double half = CwParameters::PinnedHalfWidthHz / CwParameters::BinHz;
        pinLow = std::max(0, int(std::floor(centre - half)));
        pinHigh = std::min(m_binCount - 1, int(std::ceil(centre + half)));
    }
    for (int k = 0; k < m_binCount; ++k) {
        const double ratio = m_power[k] / floor;
        const int level = std::clamp(int(std::lround(10.0 * std::log10(std::max(ratio, 1e-12)))) - LowestLevelDb, 0,
                                     LevelCount - 1);
        m_quiet[k] = steadyScore(k, level);
    }
    // A steady bin loses what its quiet rows hold beyond those of the bins
    // beside it (past the window's main lobe), on the side that holds
    // more: a receiver's filter raises whole regions, whose edges stand
    // above one side only.
    for (int k = 0; k < m_binCount; ++k) {
        const double beside = HigherSide(m_quiet, k);
        const double steadiness = std::clamp((KeyedContrastDb - m_contrast[k]) / (KeyedContrastDb - SteadyContrastDb), 0.0, 1.0);
        m_steady[k] = m_rows >= JudgedAfterRows ? steadiness * std::max(0.0, m_quiet[k] - beside) : 0.0;
    }
    signed char *moves = m_moves[slot].data();
    for (int k = 0; k < m_binCount; ++k) {
        double best = m_score[k];
        signed char move = 0;
        if (k > 0 && m_score[k - 1] - MoveCost > best) {
            best = m_score[k - 1] - MoveCost;
            move = -1;
        }
        if (k + 1 < m_binCount && m_score[k + 1] - MoveCost > best) {
            best = m_score[k + 1] - MoveCost;
            move = 1;
        }
        // Logarithmic: a click or a burst does not pull the track far, and
        // at high SNR the peak bin still stands out from its neighbours.
        const double gain = std::log1p(m_power[k] / floor) - NoiseGain - m_steady[k];
        m_keyed[k] += (gain - m_keyed[k]) / KeyedMemoryRows;
        const bool allowed = k >= pinLow && k <= pinHigh && m_excluded[k] == 0;
        m_next[k] = allowed ? Decay * best + gain : -1e9;
        moves[k] = move;
    }
    std::swap(m_score, m_next);
    ++m_rows;

    if (m_rows <= Lag)
        return std::nullopt;
    const std::vector<int> path = traceBack();
    const long long row0 = m_rows - 1 - Lag;
    m_chosen[ringIndex(row0)] = path.front();
    const double f = fineFrequency(row0, path);
    m_returned = row0 + 1;
    m_frequency = f;
    if (m_pinned > 0)
        m_pinned = f;
    return f;
}

void ToneTracker::setExcluded(std::span<const double> older, std::span<const double> newer, double ownHz)
{
    std::fill(m_excluded.begin(), m_excluded.end(), 0);
    const double half = ExcludedHalfWidthHz / CwParameters::BinHz;
    const double own = ownHz / CwParameters::BinHz - m_lowBin;
    const auto exclude = [&](double tone, bool yields) {
        const double centre = tone / CwParameters::BinHz - m_lowBin;
        double low = centre - half;
        double high = centre + half;
        // A signal found later starts clear of the one followed here, but
        // may drift up to it, or the skirt of a strong signal's keying
        // pulls its tone in: it never takes the bin nearest the tone
        // followed here, nor those beyond. Else two such newcomers, one
        // each side, shut the track out of its own signal.
        if (yields && own < centre)
            low = std::max(low, own + 0.5);
        else if (yields && own > centre)
            high = std::min(high, own - 0.5);
        for (int k = std::max(0, int(std::ceil(low))); k <= std::min(m_binCount - 1, int(std::floor(high))); ++k)
            m_excluded[k] = 1;
    };
    for (const double tone : older)
        exclude(tone, false);
    for (const double tone : newer)
        exclude(tone, true);
}

ToneTracker::Peak ToneTracker::head() const
{
    const int k = int(std::max_element(m_score.begin(), m_score.end()) - m_score.begin());
    return {(m_lowBin + k) * CwParameters::BinHz, m_score[k]};
}

std::optional<ToneTracker::Peak> ToneTracker::strongestBeside(std::span<const double> tones, double awayHz,
                                                                double minGain) const
{
    std::optional<Peak> best;
    // Until a steady tone is told from a keyed one, and its gain of those
    // rows forgotten, any tone stands out.
    if (m_rows < JudgedAfterRows + 2 * KeyedMemoryRows)
        return best;
    // The sidelobes and key clicks of a strong signal stand out too, where
    // there is little noise, but far below the signal itself.
    double strongest = -1e9;
    for (const double tone : tones) {
        const int k = int(std::lround(tone / CwParameters::BinHz)) - m_lowBin;
        for (int j = std::max(0, k - 1); j <= std::min(m_binCount - 1, k + 1); ++j)
            strongest = std::max(strongest, m_keyed[j]);
    }
    for (int k = 1; k + 1 < m_binCount; ++k) {
        if (m_keyed[k] < strongest - SidelobeGain)
            continue;
        // Not the track scores: the moves of the track spread a tone's
        // score far to the bins beside it, where the noise raises bumps.
        const double score = m_keyed[k];
        if (score < minGain || score < m_keyed[k - 1] || score < m_keyed[k + 1] || m_excluded[k] != 0
            || (best && score <= best->score))
            continue;
        // A receiver's filter raises whole regions of noise over the floor
        // of the band, where the bins gain as much as a weak signal, but
        // evenly: a tone stands over the bins beside it on both sides.
        // Where it does not, only keying that spreads a bin's power further
        // than noise does is taken: near the noise a keyed signal spreads
        // no further than noise alone often does.
        const double beside = HigherSide(m_keyed, k);
        if (score - beside < minGain && m_contrast[k] < KeyingSpreadDb)
            continue;
        // Where between the bins the signal lies: a tone near a bin's edge
        // is that much farther from the tones followed.
        const double offset = CwParameters::PeakOffset(m_keyed[k - 1], score, m_keyed[k + 1]);
        const double hz = (m_lowBin + k + offset) * CwParameters::BinHz;
        if (std::any_of(tones.begin(), tones.end(), [&](double tone) { return std::abs(tone - hz) < awayHz; }))
            continue;
        best = Peak{hz, score};
    }
    return best;
}

std::vector<int> ToneTracker::traceBack() const
{
    // path[i] is the bin of row (m_rows - 1 - Lag + i), i = 0..Lag.
    std::vector<int> path(Lag + 1);
    int k = int(std::max_element(m_score.begin(), m_score.end()) - m_score.begin());
    for (int i = Lag; i >= 0; --i) {
        path[i] = k;
        if (i > 0)
            k += m_moves[ringIndex(m_rows - 1 - Lag + i)][k];
    }
    return path;
}

double ToneTracker::fineFrequency(long long row, const std::vector<int> &path) const
{
    // The bin phase advances by 2 pi f Hop / Rate per row, so the product
    // of successive rows' bins turns by the frequency modulo RowRate. Each
    // product is turned back by a line through the track's bin
    // frequencies around the row; what is left, summed (each row weighed by
    // its power), is the tone's offset from that line. A sweep moves the
    // tone by more than RowRate over the rows summed (200 Hz/s: 100 Hz),
    // which a sum of the bare products would cancel, and a weighted mean
    // of a sweep lies where the marks are, not at the row.
    const long long first = std::max<long long>(1, std::max(row - FineHalfWidth, m_rows - Ring + 1));
    const long long last = std::min(row + FineHalfWidth, m_rows - 1);
    const long long pathStart = m_rows - 1 - Lag;
    const auto binAt = [&](long long r) { return r >= pathStart ? path[r - pathStart] : m_chosen[ringIndex(r)]; };
    // The line: fitted to the track over the Lag rows either side, each
    // row weighed by its power so that noise rows do not tilt it; a track
    // that moves less than a bin over them is taken as standing still.
    const long long fitFirst = std::max<long long>(1, std::max(row - Lag, m_rows - Ring + 1));
    const long long fitLast = std::min<long long>(row + Lag, m_rows - 1);
    double n = 0;
    double sumT = 0;
    double sumTT = 0;
    double sumK = 0;
    double sumTK = 0;
    const int rowBin = binAt(row);
    for (long long r = fitFirst; r <= fitLast; ++r) {
        const int bin = binAt(r);
        // Where the track jumped (between signals, or through the noise
        // before one), it is no sweep.
        if (std::abs(bin - rowBin) > 1 + MaxSweepBinsPerRow * double(std::abs(r - row)))
            continue;
        const double w = std::norm(m_bins[ringIndex(r)][bin + 1]);
        const double t = double(r - row);
        n += w;
        sumT += w * t;
        sumTT += w * t * t;
        sumK += w * bin;
        sumTK += w * t * bin;
    }
    const double spread = n * sumTT - sumT * sumT;
    double slope = spread > 0 ? (n * sumTK - sumT * sumK) / spread : 0.0; // bins per row
    double centre = n > 0 ? (sumK - slope * sumT) / n : 0.0;              // bin at the row
    // A sweep moves the track the same way on both sides of the row. The
    // first rows of a signal have no rows to fit on.
    const int moved = fitFirst < fitLast ? binAt(fitLast) - binAt(fitFirst) : 0;
    const bool sweeping = std::abs(slope) * Lag >= 1.0 && slope * moved > 0 && std::abs(moved) >= 2
        && (binAt(fitLast) - rowBin) * moved > 0 && (rowBin - binAt(fitFirst)) * moved > 0;
    if (!sweeping || !std::isfinite(centre)) {
        slope = 0;
        centre = rowBin;
    }
    const double radiansPerHz = 2.0 * std::numbers::pi / CwParameters::RowRate;
    std::complex<double> sum = 0;
    for (long long r = first; r <= last; ++r) {
        const int k = binAt(r);
        const auto &now = m_bins[ringIndex(r)];
        const auto &before = m_bins[ringIndex(r - 1)];
        const double lineHz = (m_lowBin + centre + slope * double(r - row)) * CwParameters::BinHz;
        sum += std::complex<double>(now[k + 1]) * std::conj(std::complex<double>(before[k + 1]))
            * std::polar(1.0, -radiansPerHz * lineHz);
    }
    const double lineHz = (m_lowBin + centre) * CwParameters::BinHz;
    if (std::abs(sum) == 0)
        return lineHz;
    return lineHz + std::arg(sum) / radiansPerHz;
}

std::vector<double> ToneTracker::finish()
{
    std::vector<double> out;
    if (m_rows == 0)
        return out;
    // The whole remaining path is known now; trace it from the last row.
    std::vector<int> path(Lag + 1, 0);
    const long long pathStart = m_rows - 1 - Lag;
    int k = int(std::max_element(m_score.begin(), m_score.end()) - m_score.begin());
    for (int i = Lag; i >= 0; --i) {
        const long long r = pathStart + i;
        if (r >= 0)
            path[i] = k;
        if (i > 0 && r >= 1)
            k += m_moves[ringIndex(r)][k];
    }
    for (long long r = std::max(m_returned, 0LL); r < m_rows; ++r) {
        m_chosen[ringIndex(r)] = path[r - pathStart];
        m_frequency = fineFrequency(r, path);
        out.push_back(m_frequency);
    }
    m_returned = m_rows;
    return out;
}
