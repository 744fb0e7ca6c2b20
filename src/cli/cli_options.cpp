/*
 * Turns the command line into CliOptions or a usage message, and builds the help text; both come
 * from one table of option rows indexed by the Option enum. ParseCliOptions registers every row
 * with QCommandLineParser, then checks in a fixed order: help and version first, then clashing
 * actions, options that need another, beacon output options, recording options, pinned decoder
 * values, export dates, sharing overrides and finally the positional arguments. The first problem
 * found becomes the message and parsing stops there, so a command line with several faults reports
 * only the earliest in that order. Small tables of pointers to members let one loop fill different
 * fields of CliOptions, TimeRange and ShareOverrides.
 */
#include "cli/cli_options.h"

#include "cw/cw_parameters.h"
#include "decoder/frame_layout.h"
#include "share/share_settings.h"
#include "sound_file/sound_formats.h"
#include "time/recording_start.h"

#include <QCommandLineParser>
#include <QDate>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

/// The options by their place in OptionRows.
enum Option : int {
    // The order of these names must match OptionRows and the parser's option list, because an
    // Option is used as an index into both; OptionCount must stay last, since it sizes the table.
    Csv, Save, Audio, Heard, Tones,
    Start, Frequency, SatnogsObservation, SatnogsTimestamp,
    Tone, Wpm,
    Date, Time, Call,
    History, Import, Export, From, To,
    Share, ShareUrl, Norad, Station, Lat, Lon, Locator,
    Help, Version, OptionCount
};

/// One option as the parser takes it and the help shows it.
struct OptionRow
{
    Option option;           ///< its place in OptionRows
    const char *shortName;   ///< a one-letter name, or nullptr
    const char *longName;
    const char *valueName;   ///< nullptr when the option takes no value
    /// The help's text for it, broken into lines where the help breaks them.
    const char *description;
};

/// Every option, in the order the help lists them: the one table that both
/// the parser and the help text are made from.
constexpr std::array<OptionRow, OptionCount> OptionRows{{
    {Csv, nullptr, "csv", nullptr,
     "write CSV instead (RFC 4180, CR LF): a header row, then per\n"
     "beacon the UTC time and call sign of the report header,\n"
     "the beacon, complete (1 or 0), the power mode and the\n"
     "fourteen values, numbers written 1600.00"},
    {Save, nullptr, "save", nullptr,
     "append each report to the report file in the program's\n"
     "folder (in the user's data folder when the program's\n"
     "folder is not writable), as \"Save\" does, instead of\n"
     "writing it out; each saved frame also goes into the\n"
     "history"},
    {Audio, nullptr, "audio", nullptr,
     "the arguments are recordings (8 to 48 kHz; formats below):\n"
     "each beacon frame heard in them is handled like a line of\n"
     "input, doubtful characters as their best guess"},
    {Heard, nullptr, "heard", nullptr,
     "with --audio: print each stretch of Morse heard instead,\n"
     "with its start in the recording and a line of \"^\" under\n"
     "the characters it is unsure of"},
    {Tones, nullptr, "tones", nullptr,
     "with --heard: put the tone each stretch was heard on\n"
     "(\"NNNN Hz\") after its start, to tell apart the signals\n"
     "read at once"},
    // When recordings were made, and on what frequency.
    {Start, nullptr, "start", "START",
     "with --audio: when the one recording FILE started, UTC,\n"
     "written \"YYYY-MM-DD HH:MM:SS\"; each heard frame is\n"
     "received at this start plus the time of its last element\n"
     "in the recording (default: from the file's name, see\n"
     "below)"},
    {Frequency, nullptr, "frequency", "HZ",
     "with --audio: the radio frequency, kept with each heard\n"
     "frame in the history (default: from the file's name)"},
    {SatnogsObservation, nullptr, "satnogs", "ID",
     "decode the audio of a SatNOGS station's observation ID\n"
     "(the station's {{ID}}) in its output folder\n"
     "($SATNOGS_OUTPUT_PATH, default /tmp/.satnogs/data), then\n"
     "send the outbox when sharing is on"},
    {SatnogsTimestamp, nullptr, "satnogs-time", "TS",
     "with --satnogs: the station's {{TIMESTAMP}}, when the\n"
     "observation started (YYYY-MM-DDTHH-MM-SS, UTC)"},
    {Tone, nullptr, "tone", "HZ",
     "with --audio: listen near this tone in Hz, following its\n"
     "drift, as a click on a signal in the Listen window does;\n"
     "other signals are left alone"},
    {Wpm, nullptr, "wpm", "N",
     "with --audio: read the Morse at this speed in words per\n"
     "minute instead of measuring it"},
    {Date, nullptr, "date", "DATE",
     "the report date, any text the window's date field can\n"
     "hold (default: today in UTC, written YYYY-MM-DD)"},
    {Time, nullptr, "time", "TIME",
     "the report time, any text the window's time field can\n"
     "hold, such as an edited \"21:38 SSB\" (default: now in\n"
     "UTC, written HH:MM)"},
    {Call, nullptr, "call", "TEXT",
     "the call sign (default: the first item of mycall.txt in\n"
     "the current directory)"},
    {History, nullptr, "history", "PATH",
     "the history file (default: history.sqlite in the user's\n"
     "data folder, shared with the window)"},
    {Import, nullptr, "import", nullptr,
     "the arguments are report files or history CSV files:\n"
     "import their frames into the history"},
    {Export, nullptr, "export", nullptr,
     "write the history as CSV (RFC 4180) to standard output"},
    {From, nullptr, "from", "DATE",
     "with --export: only frames received on or after DATE\n"
     "(YYYY-MM-DD, UTC)"},
    {To, nullptr, "to", "DATE",
     "with --export: only frames received on or before DATE"},
    {Share, nullptr, "share", nullptr,
     "send every frame waiting in the outbox to the telemetry\n"
     "server now, whatever the wait after a failure"},
    {ShareUrl, nullptr, "share-url", "URL",
     "the telemetry server for this run; turns sharing on"},
    {Norad, nullptr, "norad", "NUMBER",
     "the satellite's catalogue number (NORAD ID) for this run"},
    {Station, nullptr, "station", "CALL",
     "the station's call sign sent with shared frames"},
    {Lat, nullptr, "lat", "DEGREES",
     "the station's latitude, north positive (with --lon)"},
    {Lon, nullptr, "lon", "DEGREES",
     "the station's longitude, east positive (with --lat)"},
    {Locator, nullptr, "locator", "LOCATOR",
     "the station's Maidenhead locator, instead of --lat/--lon"},
    {Help, "h", "help", nullptr, "show this help and exit"},
    {Version, nullptr, "version", nullptr, "show the version and exit"},
}};

// Runs at compile time through the static_assert below: moving a row or an enum value without the
// other would otherwise make RowOf and options[option] silently pick the wrong option.
constexpr bool RowsInOptionOrder()
{
    for (int i = 0; i < OptionCount; ++i) {
        if (OptionRows[std::size_t(i)].option != i)
            return false;
    }
    return true;
}
static_assert(RowsInOptionOrder(), "OptionRows[o] must describe option o");

// A plain index into the table, correct only because of the order proven by RowsInOptionOrder.
const OptionRow &RowOf(Option option)
{
    return OptionRows[std::size_t(option)];
}

/// "--date" for Date: how messages name an option.
QString Spelled(Option option)
{
    return QStringLiteral("--") + QLatin1StringView(RowOf(option).longName);
}

QCommandLineOption ParserOption(const OptionRow &row)
{
    // When a row has a short name both names go to one parser option, so -h and --help are the
    // same option and isSet reports either.
    QStringList names;
    if (row.shortName)
        names << QLatin1StringView(row.shortName);
    names << QLatin1StringView(row.longName);
    // An empty value name makes the option a flag that takes no value; a non-null valueName makes
    // the parser demand one. The description is passed as well, though CliHelpText lays out its
    // own options block with OptionsHelp.
    return QCommandLineOption(names, QString::fromUtf8(row.description),
                              row.valueName ? QLatin1StringView(row.valueName) : QString());
}

/// How the help writes an option: "--date YYYY-MM-DD", "-h, --help".
QString HelpLabel(const OptionRow &row)
{
    // For Help this gives "-h, --help", for Start "--start START", for Csv just "--csv".
    QString label = row.shortName ? QStringLiteral("-%1, ").arg(QLatin1StringView(row.shortName)) : QString();
    label += QStringLiteral("--") + QLatin1StringView(row.longName);
    if (row.valueName)
        label += u' ' + QLatin1StringView(row.valueName);
    return label;
}

/// The options block of the help: each label indented by two blanks, the
/// descriptions in one column two blanks right of the longest label.
QString OptionsHelp()
{
    // Two passes over the table: the first finds the widest label, so that every description can
    // start in the same column in the second.
    constexpr qsizetype Indent = 2;
    constexpr qsizetype Gap = 2;
    qsizetype labelWidth = 0;
    for (const OptionRow &row : OptionRows)
        labelWidth = qMax(labelWidth, HelpLabel(row).size());

    QString text;
    for (const OptionRow &row : OptionRows) {
        // A description's embedded line breaks are where the help breaks it; each piece after the
        // first is indented separately below.
        const QStringList lines = QString::fromUtf8(row.description).split(u'\n');
        // leftJustified pads the label with blanks to labelWidth + Gap; no label is wider than
        // labelWidth, so nothing is cut.
        text += QString(Indent, u' ') + HelpLabel(row).leftJustified(labelWidth + Gap);
        // Continuation lines get Indent + labelWidth + Gap blanks, the column where the first
        // line's text began. Example: with a widest label of 20 characters, the first line's text
        // starts after 2 + 20 + 2 = 24 characters and every later line after 24 blanks.
        text += lines.join(u'\n' + QString(Indent + labelWidth + Gap, u' ')) + u'\n';
    }
    return text;
}

/// The file name patterns of RecordingStart, one a line, indented.
QString FileNamePatterns()
{
    QString lines;
    // Each pattern text is taken as RecordingStart gives it, indented by two blanks to sit under
    // the help's prose.
    for (const QString &pattern : RecordingStart::patternDescriptions())
        lines += QStringLiteral("  ") + pattern + u'\n';
    return lines;
}

/// The sound formats libsndfile reads, filled into lines of at most 80
/// characters, indented as the file name patterns are.
QString SoundFormatLines()
{
    // Greedy fill: a word joins the current line unless that would pass Width; a line holding only
    // the indent always takes the word, so a word longer than the width still gets a line of its
    // own instead of an empty line.
    constexpr qsizetype Width = 80;
    const QString indent = QStringLiteral("  ");
    QString lines;
    QString line = indent;
    // The names text is split at single blanks; the formats are taken from the sound file layer,
    // so the help follows whatever the library reports.
    const QStringList words = ReadableSoundFormats().namesText().split(u' ');
    for (const QString &word : words) {
        if (line.size() > indent.size() && line.size() + 1 + word.size() > Width) {
            lines += line + u'\n';
            line = indent;
        }
        // A blank separates words, but none is put right after the indent.
        line += (line.size() > indent.size() ? QStringLiteral(" ") : QString()) + word;
    }
    // The unfinished last line is added here, since the loop only emits a line when the next word
    // does not fit.
    return lines + line + u'\n';
}

/// The start of a day given as YYYY-MM-DD, UTC; invalid for anything else.
QDateTime DayStart(const QString &text)
{
    // The fixed format refuses other layouts and impossible days, such as a 30th of February,
    // giving an invalid date and so an invalid result.
    const QDate day = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    // Midnight in UTC, so --from and --to bounds are whole UTC days whatever the local time zone.
    return day.isValid() ? QDateTime(day, QTime(0, 0), Qt::UTC) : QDateTime();
}

/// The actions, each a run of its own; Decode when none is given.
constexpr std::array<std::pair<Option, CliAction>, 5> ActionOptions{{
    {Audio, CliAction::Decode}, {SatnogsObservation, CliAction::Decode}, {Import, CliAction::Import},
    {Export, CliAction::Export}, {Share, CliAction::Share},
}};

/// The options that only go with one other option.
constexpr std::array<std::pair<Option, Option>, 6> NeedsOption{
    {{Heard, Audio}, {Tones, Heard}, {Tone, Audio}, {Wpm, Audio}, {From, Export}, {To, Export}}};

/// The decoder's pins: each a number within what the decoder hears.
struct PinOptionRow
{
    // The option whose text is read as a number.
    Option option;
    // The CliOptions member that receives the number, written through result.*value by the parse
    // loop.
    std::optional<double> CliOptions::*value;
    // lowest and highest are inclusive bounds, taken from the decoder's own parameters.
    double lowest;
    double highest;
    const char *what; ///< "a tone from %1 to %2 Hz"
};
// One row per pinned decoder value, so a single loop in ParseCliOptions checks the range and
// stores the number for both --tone and --wpm.
constexpr std::array<PinOptionRow, 2> PinOptionRows{{
    {Tone, &CliOptions::ToneHz, CwParameters::SearchLowHz, CwParameters::SearchHighHz, "a tone from %1 to %2 Hz"},
    {Wpm, &CliOptions::Wpm, CwParameters::MinWpm, CwParameters::MaxWpm, "a speed from %1 to %2 WPM"},
}};

/// The runs that hear recordings.
constexpr std::array<Option, 2> RecordingOptions{Audio, SatnogsObservation};

/// The options that write or save beacons, which only a run of beacons
/// (typed or heard) takes.
constexpr std::array<Option, 3> BeaconOutputOptions{Csv, Save, Heard};

/// The sharing options: where each goes in the run's overrides, and the
/// Settings window's field it stands for.
struct ShareOptionRow
{
    Option option;
    // Holds the option's text only when it was given, nullopt otherwise, so an empty text given on
    // purpose differs from no option.
    std::optional<QString> ShareOverrides::*given;
    // The Settings window field the same text fills, so the run's overrides can be checked as that
    // window checks its fields.
    QString ShareSettingsText::*text;
};
// --station fills the CallSign field, the rest fields of their own name.
constexpr std::array<ShareOptionRow, 6> ShareOptionRows{{
    {ShareUrl, &ShareOverrides::ServerUrl, &ShareSettingsText::ServerUrl},
    {Norad, &ShareOverrides::NoradId, &ShareSettingsText::NoradId},
    {Station, &ShareOverrides::Station, &ShareSettingsText::CallSign},
    {Lat, &ShareOverrides::Latitude, &ShareSettingsText::Latitude},
    {Lon, &ShareOverrides::Longitude, &ShareSettingsText::Longitude},
    {Locator, &ShareOverrides::Locator, &ShareSettingsText::Locator},
}};

// The two options are named in the order passed, so callers decide which one the message leads
// with.
QString Together(Option a, Option b)
{
    return QStringLiteral("%1 and %2 cannot be used together.").arg(Spelled(a), Spelled(b));
}

/// The options that say when and on what frequency recordings were made,
/// into result; a usage error's message, or an empty text.
QString ReadRecordingOptions(const QCommandLineParser &parser, const QList<QCommandLineOption> &options,
                             bool recordings, CliOptions &result)
{
    // options is indexed by Option, as ParseCliOptions builds it from OptionRows in table order.
    const auto isSet = [&](Option option) { return parser.isSet(options[option]); };
    const auto value = [&](Option option) { return parser.value(options[option]); };
    // Start and Frequency describe a recording, so any run that hears none refuses them.
    for (const Option option : {Start, Frequency}) {
        if (isSet(option) && !recordings)
            return QStringLiteral("%1 needs %2.").arg(Spelled(option), Spelled(Audio));
    }
    // Either both SatNOGS options or neither: != on the two flags is true exactly when one is set
    // without the other.
    if (isSet(SatnogsObservation) != isSet(SatnogsTimestamp))
        return QStringLiteral("%1 and %2 go together.").arg(Spelled(SatnogsObservation), Spelled(SatnogsTimestamp));
    // Both --start and --satnogs-time give the recording's start, so only one may be given.
    if (isSet(Start) && isSet(SatnogsTimestamp))
        return Together(Start, SatnogsTimestamp);
    // A recording's frames are stamped with their own times: one date and
    // time for the whole run would put them all at one moment.
    if (recordings) {
        for (const Option option : {Date, Time}) {
            if (isSet(option)) {
                return QStringLiteral("%1: a recording's frames take their times from its start; give %2 instead.")
                    .arg(Spelled(option), Spelled(Start));
            }
        }
    }
    if (isSet(Start)) {
        // On a bad text StartUtc is left holding an invalid time, but the message returned below
        // ends the parse, so no caller acts on it.
        result.StartUtc = RecordingStart::fromText(value(Start));
        if (!result.StartUtc->isValid()) {
            return QStringLiteral("%1: \"%2\" is not a time (%3, UTC).")
                .arg(Spelled(Start), value(Start), RecordingStart::textForm());
        }
    }
    if (isSet(Frequency)) {
        bool ok = false;
        // Blanks around the number are trimmed; !(hz > 0) also refuses NaN, and the 1e12 cap keeps
        // the value far inside what llround can give as a qint64. Example: "145.8e6" reads as
        // 145800000.
        const double hz = value(Frequency).trimmed().toDouble(&ok);
        if (!ok || !(hz > 0) || hz > 1e12)
            return QStringLiteral("%1: \"%2\" is not a frequency in Hz.").arg(Spelled(Frequency), value(Frequency));
        // Rounded to the nearest whole hertz, halves away from zero: 437.5 becomes 438.
        result.FrequencyHz = qint64(std::llround(hz));
    }
    if (isSet(SatnogsObservation)) {
        SatnogsRun run{value(SatnogsObservation), value(SatnogsTimestamp)};
        // The id and timestamp are checked by asking RecordingStart for the observation's audio
        // names; an empty list means they do not have the forms it knows.
        if (RecordingStart::satnogsAudioNames(run.Observation, run.Timestamp).isEmpty()) {
            return QStringLiteral("%1 \"%2\" and %3 \"%4\" are not a SatNOGS observation's id (digits) and "
                                  "start (YYYY-MM-DDTHH-MM-SS).")
                .arg(Spelled(SatnogsObservation), run.Observation, Spelled(SatnogsTimestamp), run.Timestamp);
        }
        // Stored only once the check has passed, so a set Satnogs always holds a usable id and
        // timestamp.
        result.Satnogs = run;
    }
    // An empty text tells the caller that no problem was found.
    return {};
}

} // namespace

ParsedCliOptions ParseCliOptions(const QStringList &arguments)
{
    QCommandLineParser parser;
    // A one-dash word such as -csv is taken as --csv rather than as the letters c, s and v.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    QList<QCommandLineOption> options;
    for (const OptionRow &row : OptionRows)
        options << ParserOption(row);
    parser.addOptions(options);
    // isSet and value index options by Option, which holds because options was filled in
    // OptionRows order.
    const auto isSet = [&](Option option) { return parser.isSet(options[option]); };
    const auto value = [&](Option option) { return parser.value(options[option]); };
    // given turns an absent option into nullopt, so an option given with an empty text stays
    // distinguishable from one not given.
    const auto given = [&](Option option) {
        return isSet(option) ? std::optional<QString>(value(option)) : std::nullopt;
    };

    ParsedCliOptions parsed;
    // Unknown options and options missing their value fail here, with the parser's own message.
    if (!parser.parse(arguments)) {
        parsed.Error = parser.errorText();
        return parsed;
    }

    CliOptions &result = parsed.Options;
    result.Help = isSet(Help);
    result.Version = isSet(Version);
    // Help and version return before any other check, so they work even on a command line that
    // would otherwise be refused.
    if (result.Help || result.Version)
        return parsed;

    if (isSet(Csv) && isSet(Save)) {
        parsed.Error = Together(Csv, Save);
        return parsed;
    }
    std::optional<Option> action;
    // At most one action may be set; the second found, in ActionOptions order, names the clash
    // with the first. --audio and --satnogs both map to Decode.
    for (const auto &[option, kind] : ActionOptions) {
        if (!isSet(option))
            continue;
        if (action) {
            parsed.Error = Together(*action, option);
            return parsed;
        }
        action = option;
        result.Action = kind;
    }
    // Each dependent option needs its partner pair by pair: --tones needs --heard, which in turn
    // needs --audio, so the whole chain is enforced.
    for (const auto &[option, needed] : NeedsOption) {
        if (isSet(option) && !isSet(needed)) {
            parsed.Error = QStringLiteral("%1 needs %2.").arg(Spelled(option), Spelled(needed));
            return parsed;
        }
    }
    // True for --audio and --satnogs, the runs that hear sound files.
    const bool recordings = action && std::find(RecordingOptions.begin(), RecordingOptions.end(), *action)
        != RecordingOptions.end();
    for (const Option output : BeaconOutputOptions) {
        // Beacon output options fit only a run of beacons, typed with no action or heard in
        // recordings; with --import, --export or --share they are refused.
        if (action && !recordings && isSet(output)) {
            parsed.Error = Together(output, *action);
            return parsed;
        }
    }
    // --heard prints the stretches of Morse instead of reports, so it excludes both --csv and
    // --save.
    if (isSet(Heard)) {
        for (const Option output : {Csv, Save}) {
            if (isSet(output)) {
                parsed.Error = Together(output, Heard);
                return parsed;
            }
        }
    }
    // --csv and --save were refused together above, so at most one of them can pick the mode here;
    // with neither, reports are written.
    result.Mode = isSet(Csv) ? OutputMode::Csv : isSet(Save) ? OutputMode::Save : OutputMode::Report;
    // Audio is set for --satnogs as well, since that run also hears recordings.
    result.Audio = recordings;
    result.Heard = isSet(Heard);
    result.Tones = isSet(Tones);
    // The recording options are read only after the output checks pass, so their messages never
    // hide an earlier clash.
    if (const QString problem = ReadRecordingOptions(parser, options, recordings, result); !problem.isEmpty()) {
        parsed.Error = problem;
        return parsed;
    }

    // Each pin must parse as a number within its inclusive range; the negated form !(x >= lo && x
    // <= hi) also refuses NaN.
    for (const PinOptionRow &row : PinOptionRows) {
        if (!isSet(row.option))
            continue;
        bool number = false;
        const double pin = value(row.option).toDouble(&number);
        if (!number || !(pin >= row.lowest && pin <= row.highest)) {
            // The message fills the row's range into its what text, so it tells the accepted
            // bounds as the decoder defines them.
            parsed.Error = QStringLiteral("%1: \"%2\" is not %3.")
                               .arg(Spelled(row.option), value(row.option),
                                    QString::fromLatin1(row.what).arg(row.lowest).arg(row.highest));
            return parsed;
        }
        // Writes through the pointer to member, into ToneHz or Wpm.
        result.*row.value = pin;
    }

    // Date and time are taken as the window's fields hold them, whatever
    // the user typed there, so that every save of the window can be made
    // again here; the save refuses the same characters in the file name.
    result.Date = given(Date);
    result.Time = given(Time);
    result.CallSign = given(Call);
    result.HistoryPath = given(History);

    // Both ends are parsed alike, a pointer to member picking the TimeRange field. With --from and
    // --to on the same day, the range runs from that day's midnight to the next: one whole day.
    for (const auto &[option, end] : {std::pair{From, &TimeRange::From}, std::pair{To, &TimeRange::To}}) {
        if (!isSet(option))
            continue;
        const QDateTime start = DayStart(value(option));
        // Any text DayStart cannot read as YYYY-MM-DD is a usage error rather than an open end.
        if (!start.isValid()) {
            parsed.Error = QStringLiteral("%1: \"%2\" is not a date (YYYY-MM-DD).").arg(Spelled(option), value(option));
            return parsed;
        }
        // --to names the last day taken, the range ends before the next.
        result.ExportRange.*end = option == To ? start.addDays(1) : start;
    }

    // Checked as the Settings window checks its fields, with sharing off so
    // that only what was given can be refused; whether everything sharing
    // needs is there is known once the stored settings are read.
    ShareSettingsText text;
    // Every row is copied whether given or not: the overrides hold nullopt for absent options, the
    // text an empty string.
    for (const ShareOptionRow &row : ShareOptionRows) {
        result.Share.*row.given = given(row.option);
        text.*row.text = value(row.option);
    }
    // The check runs only when some sharing option was given, and only the first of its problems
    // is told.
    if (result.Share.Any()) {
        const ShareSettingsParse checked = ParseShareSettings(text);
        if (!checked.Ok()) {
            parsed.Error = checked.Problems.first().Message;
            return parsed;
        }
    }

    // The positional arguments mean different things by action: none for --satnogs, files for
    // --import and --audio, none for --export and --share, beacons when there is no action.
    const QStringList positional = parser.positionalArguments();
    if (result.Satnogs) {
        if (!positional.isEmpty()) {
            parsed.Error = QStringLiteral("%1 takes no FILE: it finds the observation's audio in the station's "
                                          "output folder (\"%2\").")
                               .arg(Spelled(SatnogsObservation), positional.first());
            return parsed;
        }
    } else if (result.Action == CliAction::Import || result.Audio) {
        if (positional.isEmpty()) {
            // action is set here, since both Import and Audio come only from an action option.
            parsed.Error = QStringLiteral("%1 needs at least one FILE.").arg(Spelled(*action));
            return parsed;
        }
        result.Files = positional;
        // --start is one recording's start, so it cannot stamp several files.
        if (result.StartUtc && result.Files.size() > 1) {
            parsed.Error = QStringLiteral("%1 is the start of one recording: give one FILE with it.").arg(Spelled(Start));
            return parsed;
        }
    } else if (action && !positional.isEmpty()) {
        parsed.Error = QStringLiteral("%1 takes no arguments (\"%2\").").arg(Spelled(*action), positional.first());
        return parsed;
    } else {
        // With no action the arguments are beacons; an empty list means they are read from
        // standard input instead.
        result.Beacons = positional;
    }
    return parsed;
}

QString CliHelpText()
{
    // Three parts: the usage text, the options block from OptionRows, and the closing notes. The
    // .arg call binds to the last literal alone, so a percent sign in an option's description is
    // never replaced; its placeholders are filled by number, %1 with FrameLength in both places,
    // %2 with the file name patterns and %3 with the sound formats, even though %3 comes first in
    // the text.
    return QStringLiteral(
               "Usage: tarnel-decode [OPTION]... [--] [BEACON]...\n"
               "  or:  tarnel-decode --audio [OPTION]... [--] FILE...\n"
               "  or:  tarnel-decode --import [--history PATH] [--] FILE...\n"
               "  or:  tarnel-decode --export [--history PATH] [--from DATE] [--to DATE]\n"
               "  or:  tarnel-decode --share [--history PATH] [SHARING OPTION]...\n"
               "  or:  tarnel-decode --satnogs ID --satnogs-time TS [OPTION]...\n"
               "Decodes TARNEL-1 CW beacons given as arguments or, when there are none, read from\n"
               "standard input one per line. For each beacon it writes the decode report that the\n"
               "window's \"Save\" would append, byte for byte (CR LF line ends, numbers in the\n"
               "user's locale).\n"
               "\n")
        + OptionsHelp()
        + QStringLiteral(
              "\n"
              "A beacon is at most %1 characters; a longer one is read as its first %1, with a\n"
              "warning. Of a line of input only a CR before the line end is dropped: blanks\n"
              "are part of the beacon. An empty line is an empty beacon (its values read\n"
              "\"...\", as in the window). Put \"--\" before beacons that begin with a hyphen.\n"
              "\n"
              "Like \"Save\", --save refuses a \"/\", \"\\\" or control character among the date\n"
              "and time characters that make up the report file's name, and it refuses to\n"
              "append to the file it reads as standard input. A frame that cannot go into the\n"
              "history (the file is busy, damaged or full) is still saved, with a warning.\n"
              "\n"
              "Recordings are read with libsndfile, in any format it reads:\n"
              "%3"
              "\n"
              "With --audio each copy of a frame is handled, and where a frame is heard more\n"
              "than once, also the copies combined when that reads differently. A recording\n"
              "has no time of day: its start comes from --start or from its name, where the\n"
              "receiving software wrote it there in one of these forms (UTC):\n"
              "%2"
              "A frame from a recording whose start is not known is kept in the history as\n"
              "\"time unknown\" and never shared. Progress is shown on standard error when it\n"
              "is a terminal.\n"
              "\n"
              "On a SatNOGS station, set SATNOGS_POST_OBSERVATION_SCRIPT to\n"
              "tarnel-decode --satnogs {{ID}} --satnogs-time {{TIMESTAMP}} --frequency {{FREQ}}\n"
              "with the sharing options, or sharing turned on in the window's Settings.\n"
              "\n"
              "Sharing uses the settings of the window's Settings, overridden for this run\n"
              "by the sharing options; when it is on, saved frames and frames heard without\n"
              "doubt go into the outbox in the history file, and --share sends them.\n"
              "\n"
              "Exit status: 0 on success, 1 when a report could not be saved, the input or\n"
              "output failed, a recording or an imported file could not be read, or a frame\n"
              "could not be shared; 2 on a usage error.\n")
              .arg(QString::number(FrameLength), FileNamePatterns(), SoundFormatLines());
}
