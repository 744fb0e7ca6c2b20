#include "cw_signal_generator.h"

#include "cw/cw_parameters.h"
#include "cw/morse_alphabet.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

/// The bandwidth the SNR is stated in.
constexpr double NoiseBandwidthHz = 2500.0;
/// The Rayleigh gain's table step, in seconds.
constexpr double RayleighStep = 0.01;
/// A click's length, in seconds.
constexpr double ClickSeconds = 0.001;
/// Two equal resonators in a row are this much narrower (-3 dB) than one.
const double TwoPoleNarrowing = std::sqrt(std::sqrt(2.0) - 1.0);
/// The AGC's power detector smooths over this many seconds before its
/// attack and release.
constexpr double AgcDetectorSeconds = 0.001;

} // namespace

CwSignalGenerator::CwSignalGenerator(const CwSignalSettings &settings)
    : m_settings(settings)
    , m_random(settings.seed)
    , m_passPeakRate(settings.passAltitudeKm > 0 ? PassPeakRate(settings) : 0.0)
{
}

namespace {

/// The channel's own random draws (jitter, step times, the carrier's
/// phase) come from a second generator, so a recording without them has
/// the same noise as before they existed.
std::mt19937 ChannelRandom(unsigned seed)
{
    return std::mt19937(seed ^ 0x5bd1e995u);
}

} // namespace

std::vector<bool> CwSignalGenerator::Keying(std::string_view text)
{
    std::vector<bool> keyed;
    bool wordGapDue = false;
    for (const char c : text) {
        if (c == ' ') {
            wordGapDue = !keyed.empty();
            continue;
        }
        const std::string_view code = MorseCodeOf(c);
        if (code.empty())
            continue;
        if (!keyed.empty())
            keyed.insert(keyed.end(), wordGapDue ? CwParameters::WordGapUnits : CwParameters::CharacterGapUnits, false);
        wordGapDue = false;
        const MorseTemplate t = TemplateOf({c, code});
        const std::size_t base = keyed.size();
        keyed.resize(base + t.length, false);
        for (int m = 0; m < t.markCount; ++m)
            std::fill_n(keyed.begin() + std::ptrdiff_t(base + t.markStart[m]), t.markLength[m], true);
    }
    return keyed;
}

std::vector<std::pair<double, double>> CwSignalGenerator::Marks(std::string_view text, const CwKeyingTiming &timing,
                                                              std::mt19937 &random)
{
    std::uniform_real_distribution<double> spread(-1.0, 1.0);
    const auto lasting = [&](double units) { return timing.jitter > 0 ? units * (1.0 + timing.jitter * spread(random)) : units; };
    std::vector<std::pair<double, double>> marks;
    double at = 0;
    bool wordGapDue = false;
    for (const char c : text) {
        if (c == ' ') {
            wordGapDue = !marks.empty();
            continue;
        }
        const std::string_view code = MorseCodeOf(c);
        if (code.empty())
            continue;
        if (!marks.empty())
            at += lasting(wordGapDue ? timing.wordGapUnits : timing.characterGapUnits);
        wordGapDue = false;
        for (std::size_t e = 0; e < code.size(); ++e) {
            if (e > 0)
                at += lasting(timing.elementGapUnits);
            const double length = lasting(code[e] == '-' ? timing.dashUnits : timing.dotUnits);
            marks.emplace_back(at, at + length);
            at += length;
        }
    }
    return marks;
}

double CwSignalGenerator::frequencyAt(long long sample) const
{
    const double t = double(sample) / m_settings.sampleRate;
    const double rate = m_settings.driftHzPerSecond;
    const double pass = m_settings.passAltitudeKm > 0 ? passShift(t - m_settings.passClosestSeconds) : 0.0;
    if (rate == 0)
        return m_settings.toneHz + pass;
    // A triangle between the limits, starting at toneHz going up.
    const double low = m_settings.driftLowHz;
    const double span = m_settings.driftHighHz - low;
    const double travelled = std::fmod(m_settings.toneHz - low + rate * t, 2 * span);
    return low + (travelled <= span ? travelled : 2 * span - travelled) + pass;
}

double CwSignalGenerator::phaseAt(long long sample) const
{
    const double t = double(sample) / m_settings.sampleRate;
    double passPhase = 0;
    if (m_settings.passAltitudeKm > 0) {
        const double closest = m_settings.passClosestSeconds;
        passPhase = 2 * std::numbers::pi * (passCycles(t - closest) - passCycles(-closest));
    }
    if (m_settings.driftHzPerSecond == 0)
        return 2 * std::numbers::pi * m_settings.toneHz * t + passPhase;
    // The integral of the triangle: exact at every sample (trapezoid per
    // sample would drift), from the closed form per leg.
    const double rate = m_settings.driftHzPerSecond;
    const double low = m_settings.driftLowHz;
    const double span = m_settings.driftHighHz - low;
    const double legSeconds = span / rate;
    const double t0 = (m_settings.toneHz - low) / rate; // time into the first rising leg
    // Phase in cycles of a triangle starting at low at time 0, minus its
    // value at t0.
    const auto cycles = [&](double time) {
        const double period = 2 * legSeconds;
        const double whole = std::floor(time / period);
        const double perPeriod = period * (low + span / 2);
        double r = time - whole * period;
        double c = whole * perPeriod;
        if (r <= legSeconds) {
            c += low * r + 0.5 * rate * r * r;
        } else {
            c += low * legSeconds + 0.5 * rate * legSeconds * legSeconds;
            r -= legSeconds;
            c += m_settings.driftHighHz * r - 0.5 * rate * r * r;
        }
        return c;
    };
    return 2 * std::numbers::pi * (cycles(t0 + t) - cycles(t0)) + passPhase;
}

namespace {

constexpr double EarthRadiusKm = 6371.0;
constexpr double EarthGm = 398600.4418; ///< km^3/s^2
constexpr double LightKmPerSecond = 299792.458;

/// A circular orbit seen from the ground: the distance from the observer
/// over time from closest approach.
struct PassGeometry
{
    double orbitKm;     ///< orbit radius
    double omega;       ///< orbital angular rate, rad/s
    double cosOffset;   ///< cosine of the central angle from the observer to the ground track

    explicit PassGeometry(const CwSignalSettings &s)
        : orbitKm(EarthRadiusKm + s.passAltitudeKm)
        , omega(std::sqrt(EarthGm / (orbitKm * orbitKm * orbitKm)))
    {
        const double elevation = std::clamp(s.passMaxElevationDeg, 0.0, 90.0) * std::numbers::pi / 180;
        const double nadir = std::asin(EarthRadiusKm * std::cos(elevation) / orbitKm);
        cosOffset = std::cos(std::numbers::pi / 2 - elevation - nadir);
    }
    double rangeKm(double t) const
    {
        return std::sqrt(orbitKm * orbitKm + EarthRadiusKm * EarthRadiusKm
                         - 2 * orbitKm * EarthRadiusKm * cosOffset * std::cos(omega * t));
    }
    double rangeRate(double t) const
    {
        return orbitKm * EarthRadiusKm * cosOffset * omega * std::sin(omega * t) / rangeKm(t);
    }
};

/// ln cosh x without overflow.
double LogCosh(double x)
{
    const double a = std::abs(x);
    return a + std::log1p(std::exp(-2 * a)) - std::numbers::ln2;
}

} // namespace

double CwSignalGenerator::PassPeakRate(const CwSignalSettings &settings)
{
    const PassGeometry pass(settings);
    const double acceleration = pass.orbitKm * EarthRadiusKm * pass.cosOffset * pass.omega * pass.omega / pass.rangeKm(0);
    return settings.passRadioHz * acceleration / LightKmPerSecond;
}

double CwSignalGenerator::passShift(double t) const
{
    const double swing = m_settings.passSwingHz;
    if (swing > 0)
        return -swing * std::tanh(m_passPeakRate * t / swing);
    return -m_settings.passRadioHz * PassGeometry(m_settings).rangeRate(t) / LightKmPerSecond;
}

double CwSignalGenerator::passCycles(double t) const
{
    const double swing = m_settings.passSwingHz;
    if (swing > 0) {
        return -swing * swing / m_passPeakRate * LogCosh(m_passPeakRate * t / swing);
    }
    const PassGeometry pass(m_settings);
    return -m_settings.passRadioHz * (pass.rangeKm(t) - pass.rangeKm(0)) / LightKmPerSecond;
}

std::complex<double> CwSignalGenerator::rayleighAt(long long sample) const
{
    if (m_rayleigh.empty())
        return 1.0;
    const double at = double(sample) / m_settings.sampleRate / RayleighStep;
    const std::size_t i = std::min(std::size_t(std::max(at, 0.0)), m_rayleigh.size() - 2);
    const double f = std::clamp(at - double(i), 0.0, 1.0);
    return (1.0 - f) * m_rayleigh[i] + f * m_rayleigh[i + 1];
}

double CwSignalGenerator::gainAt(long long sample) const
{
    const double t = double(sample) / m_settings.sampleRate;
    double db = 0;
    if (m_settings.fadeDepthDb > 0)
        db -= m_settings.fadeDepthDb * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * t / m_settings.fadePeriodSeconds));
    double gain = db == 0 ? 1.0 : std::pow(10.0, db / 20.0);
    if (m_settings.spinDepthDb > 0) {
        const double floor = std::pow(10.0, -m_settings.spinDepthDb / 10.0);
        const double c = std::cos(std::numbers::pi * (t - m_spinOffset) / m_settings.spinPeriodSeconds + std::numbers::pi / 2);
        gain *= std::sqrt(floor + (1.0 - floor) * c * c);
    }
    if (!m_rayleigh.empty())
        gain *= std::abs(rayleighAt(sample));
    return gain;
}

CwKeyingTiming CwSignalGenerator::EffectiveTiming(const CwSignalSettings &settings)
{
    CwKeyingTiming timing = settings.timing;
    const double c = settings.wpm;
    const double s = settings.farnsworthWpm;
    if (s > 0 && s < c) {
        // "PARIS " at the text speed: its 19 units of gaps take the time the
        // slower text leaves, shared 3 : 7 between character and word gaps.
        const double gapSeconds = (60.0 * c - 37.2 * s) / (c * s);
        const double unitSeconds = CwParameters::UnitSecondsAtOneWpm / c;
        timing.characterGapUnits = 3.0 * gapSeconds / 19.0 / unitSeconds;
        timing.wordGapUnits = 7.0 * gapSeconds / 19.0 / unitSeconds;
    }
    return timing;
}

double CwSignalGenerator::levelAt(long long sample) const
{
    // Steps taken so far: an odd count is the lowered level.
    const double t = double(sample) / m_settings.sampleRate;
    const auto steps = std::upper_bound(m_stepTimes.begin(), m_stepTimes.end(), t) - m_stepTimes.begin();
    return steps % 2 == 1 ? std::pow(10.0, -m_settings.levelStepDb / 20.0) : 1.0;
}

double CwSignalGenerator::noiseVariance() const
{
    if (!m_settings.withNoise)
        return 0;
    const double tonePower = m_settings.amplitude * m_settings.amplitude / 2;
    const double noiseInBand = tonePower / std::pow(10.0, m_settings.snrDb / 10.0);
    return noiseInBand * (m_settings.sampleRate / 2.0) / NoiseBandwidthHz;
}

GeneratedSignal CwSignalGenerator::generate(std::string_view text)
{
    GeneratedSignal out;
    std::mt19937 channel = ChannelRandom(m_settings.seed);
    const CwKeyingTiming timing = EffectiveTiming(m_settings);
    if (timing.isStandard())
        out.keyed = Keying(text);
    const std::vector<std::pair<double, double>> unitMarks = Marks(text, timing, channel);
    const double rate = m_settings.sampleRate;
    out.samplesPerUnit = CwParameters::UnitSecondsAtOneWpm / m_settings.wpm * rate;
    out.textStart = std::llround(m_settings.leadSeconds * rate);
    const double keyedUnits = unitMarks.empty() ? 0.0 : unitMarks.back().second;
    const long long length = out.textStart + std::llround(keyedUnits * out.samplesPerUnit + m_settings.tailSeconds * rate);
    out.samples.assign(std::size_t(length), 0.0f);
    for (const auto &[from, to] : unitMarks)
        out.marks.emplace_back(double(out.textStart) + from * out.samplesPerUnit, double(out.textStart) + to * out.samplesPerUnit);

    m_stepTimes.clear();
    if (m_settings.levelStepDb > 0) {
        std::uniform_real_distribution<double> wait(m_settings.levelStepMinSeconds, m_settings.levelStepMaxSeconds);
        const double seconds = double(length) / rate;
        for (double t = m_settings.levelStepFirstSeconds; t < seconds; t += wait(channel)) {
            m_stepTimes.push_back(t);
            if (m_settings.levelStepMinSeconds <= 0)
                break;
        }
    }

    // Key envelope: raised-cosine edges centred on the mark boundaries.
    // (The channel's later draws: the carrier's phase, then the spin, the
    // Rayleigh gain and the clicks.)
    const double edge = std::max(m_settings.edgeSeconds * rate, 1.0);
    const auto keyMark = [&](std::vector<float> &key, double from, double to) {
        const long long first = std::max(0LL, std::llround(std::floor(from - edge / 2)));
        const long long last = std::min(length - 1, std::llround(std::ceil(to + edge / 2)));
        for (long long n = first; n <= last; ++n) {
            const double t = double(n);
            double k = 1.0;
            if (t < from + edge / 2)
                k = 0.5 - 0.5 * std::cos(std::numbers::pi * std::clamp((t - (from - edge / 2)) / edge, 0.0, 1.0));
            if (t > to - edge / 2)
                k = std::min(k, 0.5 + 0.5 * std::cos(std::numbers::pi * std::clamp((t - (to - edge / 2)) / edge, 0.0, 1.0)));
            key[std::size_t(n)] = std::max(key[std::size_t(n)], float(k));
        }
    };
    std::vector<float> key(out.samples.size(), 0.0f);
    for (const auto &[from, to] : out.marks)
        keyMark(key, from, to);
    // The other station: its own key envelope, repeating its text until
    // the recording ends.
    std::vector<float> otherKey;
    if (!m_settings.otherText.empty()) {
        otherKey.assign(out.samples.size(), 0.0f);
        const double otherUnit = CwParameters::UnitSecondsAtOneWpm / m_settings.otherWpm * rate;
        const std::vector<std::pair<double, double>> once = Marks(m_settings.otherText, CwKeyingTiming{}, channel);
        const double period = (once.empty() ? 0.0 : once.back().second) + CwParameters::WordGapUnits;
        for (double start = m_settings.otherLeadSeconds * rate; !once.empty() && start < double(length); start += period * otherUnit)
            for (const auto &[from, to] : once)
                keyMark(otherKey, start + from * otherUnit, start + to * otherUnit);
    }
    std::uniform_real_distribution<double> startPhase(0, 2 * std::numbers::pi);
    const double phase0 = startPhase(m_random);
    const double carrierPhase = m_settings.carrierOffsetHz != 0 ? startPhase(channel) : 0.0;
    m_spinOffset = m_settings.spinDepthDb > 0
        ? std::uniform_real_distribution<double>(0.0, m_settings.spinPeriodSeconds)(channel)
        : 0.0;
    m_rayleigh.clear();
    if (m_settings.rayleighSeconds > 0) {
        // White complex Gaussian values smoothed by a Gaussian kernel, scaled
        // to a mean power of 1.
        const double sigma = m_settings.rayleighSeconds / RayleighStep / 2.5;
        const int reach = int(std::ceil(3 * sigma));
        std::vector<double> kernel(std::size_t(2 * reach + 1));
        double power = 0;
        for (int k = -reach; k <= reach; ++k) {
            kernel[std::size_t(k + reach)] = std::exp(-0.5 * k * k / (sigma * sigma));
            power += kernel[std::size_t(k + reach)] * kernel[std::size_t(k + reach)];
        }
        const std::size_t steps = std::size_t(double(length) / rate / RayleighStep) + 2;
        std::normal_distribution<double> component(0.0, std::sqrt(0.5));
        std::vector<std::complex<double>> white(steps + std::size_t(2 * reach));
        for (auto &w : white)
            w = {component(channel), component(channel)};
        m_rayleigh.assign(steps, 0.0);
        for (std::size_t i = 0; i < steps; ++i)
            for (int k = 0; k <= 2 * reach; ++k)
                m_rayleigh[i] += kernel[std::size_t(k)] * white[i + std::size_t(k)];
        for (auto &g : m_rayleigh)
            g /= std::sqrt(power);
    }
    std::vector<float> clicks(out.samples.size(), 0.0f);
    if (m_settings.clicksPerSecond > 0) {
        std::exponential_distribution<double> wait(m_settings.clicksPerSecond);
        std::bernoulli_distribution sign(0.5);
        const double peak = m_settings.amplitude / std::sqrt(2.0) * std::pow(10.0, m_settings.clickDb / 20.0);
        const int width = std::max(2, int(std::lround(ClickSeconds * rate)));
        for (double t = wait(channel); t * rate < double(length); t += wait(channel)) {
            const double sgn = sign(channel) ? 1.0 : -1.0;
            const long long at = std::llround(t * rate);
            for (int k = 0; k < width && at + k < length; ++k)
                clicks[std::size_t(at + k)] += float(sgn * peak * std::sin(std::numbers::pi * (k + 0.5) / width));
        }
    }
    const double carrierAmplitude = m_settings.amplitude * std::pow(10.0, m_settings.carrierDb / 20.0);
    const double carrierStep = 2 * std::numbers::pi * (m_settings.toneHz + m_settings.carrierOffsetHz) / rate;
    const double otherPhase = otherKey.empty() ? 0.0 : startPhase(channel);
    const double otherAmplitude = m_settings.amplitude * std::pow(10.0, m_settings.otherDb / 20.0);
    const double otherStep = 2 * std::numbers::pi * (m_settings.toneHz + m_settings.otherOffsetHz) / rate;
    std::normal_distribution<double> gauss(0.0, std::sqrt(noiseVariance()));
    for (long long n = 0; n < length; ++n) {
        double x = 0;
        // An upper-sideband receiver hears the tone only between 0 Hz and
        // half its rate.
        const bool audible = m_settings.passAltitudeKm <= 0 || m_settings.passSwingHz > 0
            || std::abs(frequencyAt(n) - rate / 4) < rate / 4;
        if (key[std::size_t(n)] > 0 && audible) {
            const double rayleighPhase = m_rayleigh.empty() ? 0.0 : std::arg(rayleighAt(n));
            x = m_settings.amplitude * gainAt(n) * key[std::size_t(n)] * std::cos(phaseAt(n) + phase0 + rayleighPhase);
        }
        if (m_settings.carrierOffsetHz != 0)
            x += carrierAmplitude * std::cos(carrierStep * double(n) + carrierPhase);
        x += clicks[std::size_t(n)];
        if (!otherKey.empty() && otherKey[std::size_t(n)] > 0)
            x += otherAmplitude * otherKey[std::size_t(n)] * std::cos(otherStep * double(n) + otherPhase);
        if (m_settings.withNoise)
            x += gauss(m_random);
        out.samples[std::size_t(n)] = float(x);
    }
    if (m_settings.filterBandwidthHz > 0)
        applyCwFilter(out.samples);
    if (m_settings.agcReleaseSeconds > 0)
        applyAgc(out.samples);
    if (!m_stepTimes.empty())
        for (long long n = 0; n < length; ++n)
            out.samples[std::size_t(n)] = float(out.samples[std::size_t(n)] * levelAt(n));
    return out;
}

void CwSignalGenerator::applyCwFilter(std::vector<float> &samples) const
{
    // Two equal band-pass resonators (unit gain at the centre) in a row.
    const double rate = m_settings.sampleRate;
    const double w0 = 2 * std::numbers::pi * m_settings.toneHz / rate;
    const double q = m_settings.toneHz / (m_settings.filterBandwidthHz / TwoPoleNarrowing);
    const double alpha = std::sin(w0) / (2 * q);
    const double a0 = 1 + alpha;
    const double b0 = alpha / a0;
    const double a1 = -2 * std::cos(w0) / a0;
    const double a2 = (1 - alpha) / a0;
    for (int stage = 0; stage < 2; ++stage) {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (float &v : samples) {
            const double x = v;
            const double y = b0 * x - b0 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            v = float(y);
        }
    }
}

void CwSignalGenerator::applyAgc(std::vector<float> &samples) const
{
    const double rate = m_settings.sampleRate;
    const double target = m_settings.amplitude * m_settings.amplitude / 2;
    const double detector = 1 - std::exp(-1 / (AgcDetectorSeconds * rate));
    const double attack = 1 - std::exp(-1 / (std::max(m_settings.agcAttackSeconds, 1.0 / rate) * rate));
    const double release = 1 - std::exp(-1 / (m_settings.agcReleaseSeconds * rate));
    const double maxGain = std::pow(10.0, m_settings.agcMaxGainDb / 20.0);
    double power = target;
    double level = target;
    for (float &v : samples) {
        power += (double(v) * v - power) * detector;
        level += (power - level) * (power > level ? attack : release);
        v = float(v * std::min(std::sqrt(target / std::max(level, 1e-30)), maxGain));
    }
}
