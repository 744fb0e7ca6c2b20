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
    std::optional<QString> Date;     ///< as given, any text the date field can hold
    std::optional<QString> Time;     ///< as given, any text the time field can hold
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
/// option, an option without its value, and --csv together with --save.
/// --date and --time take any text, as the window's fields do (an edited
/// "21:38 SSB", "15.07", an empty text); characters that cannot go into the
/// report file's name are refused by the save, as in the window. Beacons
/// that begin with a hyphen follow "--". --help and --version win over
/// everything but an unknown option.
ParsedCliOptions ParseCliOptions(const QStringList &arguments);

/// The text --help prints. Its option lines come from the table of options
/// the parser is set up from, so the two cannot drift apart.
QString CliHelpText();
