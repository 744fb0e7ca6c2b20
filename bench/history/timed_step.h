#pragma once

#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>

/// The wall time of one step in seconds. A step that fails ends the
/// benchmark: a figure for work not done would mislead.
inline double Seconds(const char *benchmark, const std::function<bool()> &step)
{
    QElapsedTimer timer;
    timer.start();
    if (!step()) {
        std::fprintf(stderr, "%s: a step failed\n", benchmark);
        std::exit(1);
    }
    return double(timer.nsecsElapsed()) / 1e9;
}
