#pragma once

#include "history/time_range.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

/// What tarnel-decode writes for each beacon.
enum class OutputMode {
    Report, ///< the report bytes "Save" would append, to standard output
    Csv,    ///< one CSV row, to standard output
    Save,   ///< the report appended to the report file, as "Save" does
};

/// What a run does besides decoding beacons: the history and sharing
/// commands, each a run of its own.
enum class CliAction {
    Decode, ///< beacons typed or heard, written as Mode says
    Import, ///< report files and history CSV files into the history
    Export, ///< the history as CSV to standard output
    Share,  ///< what waits in the outbox, sent to the telemetry server
};

/// Sharing settings given for this run, each overriding the stored one;
/// empty when not given.
struct ShareOverrides
{
    std::optional<QString> ServerUrl; ///< given: sharing is on for the run
    std::optional<QString> NoradId;
    std::optional<QString> Station;
    std::optional<QString> Latitude;
    std::optional<QString> Longitude;
    std::optional<QString> Locator;

    bool Any() const { return ServerUrl || NoradId || Station || Latitude || Longitude || Locator; }
};

/// A SatNOGS station's observation as its post-observation script is given
/// it: {{ID}} and {{TIMESTAMP}}, checked to be of the station's form.
struct SatnogsRun
{
    QString Observation;
    QString Timestamp;
};

/// The command line, checked.
struct CliOptions
{
    OutputMode Mode = OutputMode::Report;
    CliAction Action = CliAction::Decode;
    /// The files are recordings: their heard frames are the beacons.
    bool Audio = false;
    /// With Audio: print the stretches of Morse heard instead of frames.
    bool Heard = false;
    /// With Heard: each stretch says the tone it was heard on.
    bool Tones = false;
    /// With Audio: when the one recording started (--start), UTC; else
    /// each recording's name may tell it.
    std::optional<QDateTime> StartUtc;
    /// With Audio: the radio frequency (--frequency); else each
    /// recording's name may tell it.
    std::optional<qint64> FrequencyHz;
    /// A SatNOGS station's observation (--satnogs and --satnogs-time):
    /// Audio, its recording found in the station's
    /// output folder, and the outbox sent after it.
    std::optional<SatnogsRun> Satnogs;
    /// With Audio: the tone (Hz) and the speed (WPM) the decoder is held
    /// to, as the Listen window's click on a signal and its speed field do;
    /// not given: it finds them itself.
    std::optional<double> ToneHz;
    std::optional<double> Wpm;
    std::optional<QString> Date;     ///< as given, any text the date field can hold
    std::optional<QString> Time;     ///< as given, any text the time field can hold
    std::optional<QString> CallSign; ///< as given, possibly empty
    /// The history file; empty means HistoryStore::defaultPath().
    std::optional<QString> HistoryPath;
    /// What --export writes: every frame unless --from or --to limit it.
    TimeRange ExportRange;
    ShareOverrides Share;
    /// Beacons given as arguments; none means standard input.
    QStringList Beacons;
    /// Recordings (Audio) or files to import (Import).
    QStringList Files;
    bool Help = false;
    bool Version = false;
};

/// The outcome of reading a command line: Error is a one-line message for a
/// usage error (exit status 2), empty when Options can be used.
struct ParsedCliOptions
{
    CliOptions Options;
    QString Error;
};

/// Reads the arguments, the program name first. Usage errors: an unknown
/// option, an option without its value, --csv together with --save, two
/// of --audio, --import, --export and --share, an option that the chosen
/// one does not take, --audio or --import without files, a --from or --to
/// that is not a date, a --tone or --wpm outside what the decoder hears,
/// and a sharing setting the Settings window would
/// refuse (with its message). --date and --time take any text, as the
/// window's fields do (an edited "21:38 SSB", "15.07", an empty text);
/// characters that cannot go into the report file's name are refused by the
/// save, as in the window. Beacons that begin with a hyphen follow "--".
/// --help and --version win over everything but an unknown option.
ParsedCliOptions ParseCliOptions(const QStringList &arguments);

/// The text --help prints. Its option lines come from the table of options
/// the parser is set up from, so the two cannot drift apart.
QString CliHelpText();
