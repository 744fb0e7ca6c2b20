#include "cw/impulse_blanker.h"

#include <algorithm>

void ImpulseBlanker::process(std::span<const float> in, std::vector<float> &out)
{
    for (const float x : in) {
        m_held.push_back(x);
        m_blockEnergy += double(x) * x;
        if (++m_received % BlockSamples == 0) {
            measureBlock(m_blockEnergy);
            m_blockEnergy = 0;
        }
    }
    // Every sample Delay behind the newest is decided: an open burst has
    // lasted at most MaxBurstBlocks and the window, and its padding
    // reaches PadBlocks before it.
    giveOut(m_received - Delay, out);
}

void ImpulseBlanker::flush(std::vector<float> &out)
{
    // A burst still open at the end may be a mark's start: left as it is.
    m_burstFrom = -1;
    giveOut(m_received, out);
}

void ImpulseBlanker::giveOut(long long until, std::vector<float> &out)
{
    for (; m_heldStart < until; ++m_heldStart) {
        while (!m_blanks.empty() && m_blanks.front().second <= m_heldStart)
            m_blanks.pop_front();
        float x = m_held.front();
        m_held.pop_front();
        if (!m_blanks.empty() && m_blanks.front().first <= m_heldStart) {
            x = 0.0f;
            ++m_blanked;
        }
        out.push_back(x);
    }
}

void ImpulseBlanker::measureBlock(double energy)
{
    const long long block = m_received / BlockSamples - 1;
    m_recent[std::size_t(block % WindowBlocks)] = energy;
    // Judged over a window, not block by block: a low tone's blocks near
    // its zero crossings hold almost nothing, and a noise block alone
    // swings widely.
    double window = 0;
    for (const double e : m_recent)
        window += e;
    window /= WindowBlocks;
    if (m_burstFrom >= 0) {
        if (energy > EndThreshold * m_level)
            m_burstLast = block;
        if (window > EndThreshold * m_level) {
            if (block - m_burstFrom + 1 > MaxBurstBlocks + WindowBlocks) {
                // Too long for a click: a mark, or the receiver's gain
                // went up. Its level is the new reference.
                m_level = window;
                m_burstFrom = -1;
            }
            return;
        }
        m_blanks.emplace_back((m_burstFrom - PadBlocks) * BlockSamples, (m_burstLast + 1 + PadBlocks) * BlockSamples);
        m_burstFrom = -1;
    } else if (window > Threshold * m_level) {
        // The burst began with the first block of the window that stands
        // out on its own: a weak click's rising edge lifts the window late.
        m_burstFrom = m_burstLast = block;
        for (long long b = std::max(0LL, block - WindowBlocks + 1); b < block; ++b) {
            if (m_recent[std::size_t(b % WindowBlocks)] > EndThreshold * m_level) {
                m_burstFrom = b;
                break;
            }
        }
        return;
    }
    // A click's first blocks come before the window stands out: held to
    // EndThreshold, they cannot lift the level over the click. A level
    // that really rises still follows, by 5 % a block, or by a burst
    // found sustained.
    m_level += (std::min(energy, EndThreshold * m_level) - m_level) / LevelBlocks;
}
