#pragma once

#include "cw/heard.h"

#include <optional>
#include <vector>

/// Merges repeated copies of the same frame. Copies agreeing at most
/// positions belong together; per position each copy is evidence for its
/// character in proportion to its confidence (the rest spread over the other
/// fifteen), multiplied over the copies.
class FrameCombiner
{
public:
    /// Adds a copy; returns the combined frame of its group when the group
    /// now has two or more copies.
    std::optional<HeardFrame> add(const HeardFrame &copy);

    /// Positions that must agree (weighted by confidence) for two copies to
    /// be the same frame.
    static constexpr double SameFrameAgreement = 0.6;

    static HeardFrame Combine(const std::vector<HeardFrame> &copies);

private:
    static double Agreement(const HeardFrame &a, const HeardFrame &b);
    static constexpr std::size_t MaxGroups = 64;
    std::vector<std::vector<HeardFrame>> m_groups;
};
