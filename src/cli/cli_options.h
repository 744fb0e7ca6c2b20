#pragma once

#include <QString>
#include <QStringList>

#include <optional>

/// What tarnel-decode writes for each beacon.
enum class OutputMode {
    Report, ///< the report bytes "Save" would append, to standard output
    Csv,    ///< one CSV row, to standard output
    Save,   ///< the report appended to the report file, as "Save" does
};

/// The command line, checked.
struct CliOptions
{
    OutputMode Mode = OutputMode::Report;
    std::optional<QString> Date;     ///< "yyyy-MM-dd", a real calendar date
    std::optional<QString> Time;     ///< "hh:mm" on the 24-hour clock
    std::optional<QString> CallSign; ///< as given, possibly empty
    /// Beacons given as arguments; none means standard input.
    QStringList Beacons;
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
/// option, an option without its value, a --date that is not a real date
/// written yyyy-MM-dd, a --time that is not hh:mm from 00:00 to 23:59 (ASCII
/// digits only, both zero-padded), and --csv together with --save. Beacons
/// that begin with a hyphen follow "--". --help and --version win over
/// everything but an unknown option.
ParsedCliOptions ParseCliOptions(const QStringList &arguments);

/// The text --help prints. Its option lines come from the table of options
/// the parser is set up from, so the two cannot drift apart.
QString CliHelpText();
