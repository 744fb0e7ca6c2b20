#include "cw_signal_generator.h"

#include "cw/cw_parameters.h"
#include "cw/morse_alphabet.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

/// The bandwidth the SNR is stated in.
constexpr double NoiseBandwidthHz = 2500.0;

} // namespace

CwSignalGenerator::CwSignalGenerator(const CwSignalSettings &settings)
    : m_settings(settings)
    , m_random(settings.seed)
{
}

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

double CwSignalGenerator::frequencyAt(long long sample) const
{
    const double t = double(sample) / m_settings.sampleRate;
    const double rate = m_settings.driftHzPerSecond;
    if (rate == 0)
        return m_settings.toneHz;
    // A triangle between the limits, starting at toneHz going up.
    const double low = m_settings.driftLowHz;
    const double span = m_settings.driftHighHz - low;
    const double travelled = std::fmod(m_settings.toneHz - low + rate * t, 2 * span);
    return low + (travelled <= span ? travelled : 2 * span - travelled);
}

double CwSignalGenerator::phaseAt(long long sample) const
{
    const double t = double(sample) / m_settings.sampleRate;
    if (m_settings.driftHzPerSecond == 0)
        return 2 * std::numbers::pi * m_settings.toneHz * t;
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
    return 2 * std::numbers::pi * (cycles(t0 + t) - cycles(t0));
}

double CwSignalGenerator::gainAt(long long sample) const
{
    if (m_settings.fadeDepthDb <= 0)
        return 1.0;
    const double t = double(sample) / m_settings.sampleRate;
    const double db = -m_settings.fadeDepthDb * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * t / m_settings.fadePeriodSeconds));
    return std::pow(10.0, db / 20.0);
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
    out.keyed = Keying(text);
    const double rate = m_settings.sampleRate;
    out.samplesPerUnit = CwParameters::UnitSecondsAtOneWpm / m_settings.wpm * rate;
    out.textStart = std::llround(m_settings.leadSeconds * rate);
    const long long length = out.textStart + std::llround(double(out.keyed.size()) * out.samplesPerUnit + m_settings.tailSeconds * rate);
    out.samples.assign(std::size_t(length), 0.0f);

    // Key envelope: raised-cosine edges centred on the unit boundaries.
    const double edge = std::max(m_settings.edgeSeconds * rate, 1.0);
    std::vector<float> key(out.samples.size(), 0.0f);
    for (std::size_t u = 0; u < out.keyed.size(); ++u) {
        if (!out.keyed[u] || (u > 0 && out.keyed[u - 1]))
            continue;
        std::size_t end = u;
        while (end < out.keyed.size() && out.keyed[end])
            ++end;
        const double from = double(out.textStart) + double(u) * out.samplesPerUnit;
        const double to = double(out.textStart) + double(end) * out.samplesPerUnit;
        const long long first = std::max(0LL, std::llround(std::floor(from - edge / 2)));
        const long long last = std::min(length - 1, std::llround(std::ceil(to + edge / 2)));
        for (long long n = first; n <= last; ++n) {
            const double t = double(n);
            double k = 1.0;
            if (t < from + edge / 2)
                k = 0.5 - 0.5 * std::cos(std::numbers::pi * std::clamp((t - (from - edge / 2)) / edge, 0.0, 1.0));
            else if (t > to - edge / 2)
                k = 0.5 + 0.5 * std::cos(std::numbers::pi * std::clamp((t - (to - edge / 2)) / edge, 0.0, 1.0));
            key[std::size_t(n)] = float(k);
        }
    }
    std::uniform_real_distribution<double> startPhase(0, 2 * std::numbers::pi);
    const double phase0 = startPhase(m_random);
    std::normal_distribution<double> gauss(0.0, std::sqrt(noiseVariance()));
    for (long long n = 0; n < length; ++n) {
        double x = 0;
        if (key[std::size_t(n)] > 0)
            x = m_settings.amplitude * gainAt(n) * key[std::size_t(n)] * std::cos(phaseAt(n) + phase0);
        if (m_settings.withNoise)
            x += gauss(m_random);
        out.samples[std::size_t(n)] = float(x);
    }
    return out;
}
