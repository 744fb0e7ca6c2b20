#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

/// What a recording's file name tells: when the recording started, UTC,
/// and the radio frequency it was made on, where the name carries them.
struct RecordingNameFacts
{
    /// Invalid when the name does not follow a known pattern.
    QDateTime StartUtc;
    std::optional<qint64> FrequencyHz;
};

/// When a recording started, and so when each frame heard in it was
/// received. A recording has no time of day of its own: the start comes
/// from the user (tarnel-decode --start, the Listen window's field) or from
/// the name that receiving software gave the file. The table of those names
/// is here and nowhere else.
class RecordingStart
{
public:
    /// Reads the start as the user gives it: "YYYY-MM-DD HH:MM:SS", UTC.
    /// Anything else, or a date or time that does not exist, gives an
    /// invalid QDateTime.
    static QDateTime fromText(QStringView text);
    /// The same form, for the Listen window's field.
    static QString text(const QDateTime &startUtc);
    /// How the form is written for the user: "YYYY-MM-DD HH:MM:SS".
    static QString textForm();
    /// How a frame whose time of reception is not known is shown (a
    /// recording without a start; History window, export): "time unknown".
    static QString timeUnknownText();

    /// What the name of the file at path (its last component) tells; an
    /// invalid start when it follows none of the patterns.
    static RecordingNameFacts fromFileName(QStringView path);
    /// The name this program gives a recording of its own input that
    /// started at startUtc; fromFileName reads the start back from it.
    static QString ownFileName(const QDateTime &startUtc);
    /// The patterns, one a line, as the help and the manual show them.
    static QStringList patternDescriptions();

    /// The names a SatNOGS station gives the audio of one observation, as
    /// its post-observation script sees them: first the name while the
    /// station still writes it (before it renames it), then the final one.
    /// Empty when observation or timestamp is not of the station's form
    /// ({{ID}} digits, {{TIMESTAMP}} "YYYY-MM-DDTHH-MM-SS").
    static QStringList satnogsAudioNames(QStringView observation, QStringView timestamp);

    /// The time of the sample at index sample of a recording that started
    /// at startUtc and runs at sampleRate; invalid when startUtc is.
    static QDateTime timeOfSample(const QDateTime &startUtc, long long sample, int sampleRate);
};
