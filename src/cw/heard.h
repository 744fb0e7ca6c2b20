#pragma once

#include "decoder/frame_layout.h"

#include <QList>
#include <QString>

#include <array>

/// What the audio decoder reports. Times are sample indices of the input
/// (at the rate the decoder was made for), counted from its first sample.

/// One decided character.
struct HeardCharacter
{
    QChar character;
    double confidence = 0;
    long long startSample = 0;  ///< its first mark's start
    long long endSample = 0;    ///< its last element's end
    bool wordStart = false;     ///< a word gap (or silence) comes before it
    bool stretchStart = false;  ///< silence comes before it: a new stretch
    double toneHz = 0;          ///< the tone of the signal it was heard on
};

/// A stretch of Morse between silences: its text with spaces between words,
/// and the confidence of each character of the text (1 for the spaces).
struct HeardStretch
{
    long long startSample = 0;
    long long endSample = 0;
    QString text;
    QList<double> confidence;
    double toneHz = 0; ///< the signal's tone where the stretch ends
};

/// A beacon frame: the best guess for every position, each position's
/// confidence, and the positions (0-based) below the doubt threshold. A
/// combined frame merges every copy of the same frame heard so far.
struct HeardFrame
{
    QString text;
    std::array<double, FrameLength> confidence{};
    QList<int> doubtful;
    long long startSample = 0;
    long long endSample = 0; ///< the last element of the (last) copy
    int copies = 1;
    bool combined = false;
    double toneHz = 0; ///< the signal's tone at the (last) copy's end

    /// The doubtful positions counted from 1, as a reader of the beacon
    /// counts them.
    QList<int> doubtfulFromOne() const
    {
        QList<int> positions;
        positions.reserve(doubtful.size());
        for (const int position : doubtful)
            positions << position + 1;
        return positions;
    }
};
