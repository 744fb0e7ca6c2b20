#pragma once

/// Which of the standard descriptors were closed when the program started.
struct ClosedStandardStreams
{
    bool Input = false;
    bool Output = false;
    bool Error = false;
};

/// Looks at descriptors 0, 1 and 2 before anything else can open one and
/// puts /dev/null on each that is closed. Otherwise the next file opened
/// (the report file, or one the Qt runtime opens) would take the free
/// number and get the output meant for the terminal, or be read as input.
/// Call it first thing in main.
ClosedStandardStreams ClaimStandardStreams();
