/*
 * Runs three moving sums of one unit's length: over the samples mixed down at the tone and at the
 * two reference offsets, all sharing one ring head and count. Each sample adds its mixed value and
 * drops the one m_length back. Every EnvelopeStep samples one tone energy and two reference
 * energies are emitted. setLength and the periodic resum rebuild the sums from the ring, so a new
 * length holds at once.
 */
#include "cw/matched_filter.h"

#include "cw/cw_parameters.h"

#include <algorithm>
#include <cmath>
#include <numbers>

MatchedFilter::MatchedFilter()
    : m_length(int(CwParameters::UnitSecondsAtOneWpm / CwParameters::InitialWpm * CwParameters::InternalRate))
{
    for (auto &ring : m_ring)
        ring.assign(Ring, {0.0f, 0.0f});
}

void MatchedFilter::setReferenceOffset(double offsetHz)
{
    m_offsetHz = {0.0, -offsetHz, offsetHz};
}

void MatchedFilter::setLength(int samples)
{
    // Below Ring, so the sample dropped m_length back is still in the ring.
    samples = std::clamp(samples, 1, Ring - 1);
    if (samples == m_length)
        return;
    m_length = samples;
    resum();
}

void MatchedFilter::resum()
{
    for (int c = 0; c < Channels; ++c) {
        m_sum[c] = 0;
        for (int i = 1; i <= m_length; ++i)
            m_sum[c] += std::complex<double>(m_ring[c][(m_head - i + Ring) % Ring]);
    }
}

void MatchedFilter::process(std::span<const float> samples, double startHz, double endHz, std::vector<float> &out,
                            std::vector<float> &noise)
{
    const double n = double(samples.size());
    const double twoPiOverRate = 2.0 * std::numbers::pi / CwParameters::InternalRate;
    // The drop index trails the head by m_length and advances with it, keeping each sum over
    // exactly m_length samples.
    const int oldest = (m_head - m_length + Ring) % Ring;
    int drop = oldest;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Linear in the sample's place: the first sample is at startHz, and endHz itself is never
        // reached inside the block.
        const double hz = startHz + (endHz - startHz) * (double(i) / n);
        for (int c = 0; c < Channels; ++c) {
            double &phase = m_phase[c];
            phase += twoPiOverRate * (hz + m_offsetHz[c]);
            if (phase > std::numbers::pi)
                phase -= 2.0 * std::numbers::pi;
            const std::complex<float> z = samples[i] * std::complex<float>(float(std::cos(phase)), float(-std::sin(phase)));
            m_sum[c] += std::complex<double>(z) - std::complex<double>(m_ring[c][drop]);
            m_ring[c][m_head] = z;
        }
        m_head = (m_head + 1) % Ring;
        drop = (drop + 1) % Ring;
        ++m_count;
        if (m_count % CwParameters::EnvelopeStep == 0) {
            // Rounding errors of the running sums stay far below the noise,
            // but are cleared now and then anyway.
            if (m_count % (CwParameters::EnvelopeStep * 4096) == 0)
                resum();
            out.push_back(float(std::norm(m_sum[0])));
            // Two reference energies per tone energy, the one below the tone first, then the one
            // above.
            noise.push_back(float(std::norm(m_sum[1])));
            noise.push_back(float(std::norm(m_sum[2])));
        }
    }
}
