#include "cw/sample_guard.h"

#include <algorithm>
#include <cmath>

namespace {

/// False for NaN, the infinities and samples beyond MostSample: one
/// comparison, as NaN compares false.
bool IsSound(float sample)
{
    return std::abs(sample) <= SampleGuard::MostSample;
}

} // namespace

std::span<const float> SampleGuard::repair(std::span<const float> samples)
{
    const auto bad = std::find_if_not(samples.begin(), samples.end(), IsSound);
    if (bad == samples.end())
        return samples;
    m_repaired.assign(samples.begin(), samples.end());
    for (auto i = std::size_t(bad - samples.begin()); i < m_repaired.size(); ++i) {
        float &sample = m_repaired[i];
        if (IsSound(sample))
            continue;
        // An infinity has a sign but no size: silence, like NaN.
        if (!std::isfinite(sample)) {
            sample = 0.0f;
            ++m_silenced;
        } else {
            sample = std::copysign(FullScale, sample);
            ++m_clipped;
        }
    }
    return m_repaired;
}

QString SampleGuard::note() const
{
    const QString silenced = m_silenced == 1
        ? QStringLiteral("1 sample that was NaN or infinite was read as silence")
        : QStringLiteral("%1 samples that were NaN or infinite were read as silence").arg(m_silenced);
    const QString clipped = m_clipped == 1
        ? QStringLiteral("1 sample far beyond full scale was clipped")
        : QStringLiteral("%1 samples far beyond full scale were clipped").arg(m_clipped);
    if (m_silenced > 0 && m_clipped > 0)
        return silenced + QStringLiteral(" and ") + clipped + u'.';
    if (m_silenced > 0)
        return silenced + u'.';
    if (m_clipped > 0)
        return clipped + u'.';
    return {};
}
