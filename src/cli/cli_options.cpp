#include "cli/cli_options.h"

#include "decoder/frame_layout.h"

#include <QCommandLineParser>

#include <array>

namespace {

/// The options by their place in OptionRows.
enum Option : int { Csv, Save, Date, Time, Call, Help, Version, OptionCount };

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
     "beacon the beacon, complete (1 or 0), the power mode and\n"
     "the fourteen values, numbers written 1600.00"},
    {Save, nullptr, "save", nullptr,
     "append each report to the report file in the program's\n"
     "folder (in the user's data folder when the program's\n"
     "folder is not writable), as \"Save\" does, instead of\n"
     "writing it out"},
    {Date, nullptr, "date", "DATE",
     "the report date, any text the window's date field can\n"
     "hold (default: today in UTC, written YYYY-MM-DD)"},
    {Time, nullptr, "time", "TIME",
     "the report time, any text the window's time field can\n"
     "hold, such as an edited \"21:38 SSB\" (default: now in UTC,\n"
     "written HH:MM)"},
    {Call, nullptr, "call", "TEXT",
     "the call sign (default: the first item of mycall.txt in\n"
     "the current directory)"},
    {Help, "h", "help", nullptr, "show this help and exit"},
    {Version, nullptr, "version", nullptr, "show the version and exit"},
}};

constexpr bool RowsInOptionOrder()
{
    for (int i = 0; i < OptionCount; ++i) {
        if (OptionRows[std::size_t(i)].option != i)
            return false;
    }
    return true;
}
static_assert(RowsInOptionOrder(), "OptionRows[o] must describe option o");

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
    QStringList names;
    if (row.shortName)
        names << QLatin1StringView(row.shortName);
    names << QLatin1StringView(row.longName);
    return QCommandLineOption(names, QString::fromUtf8(row.description),
                              row.valueName ? QLatin1StringView(row.valueName) : QString());
}

/// How the help writes an option: "--date YYYY-MM-DD", "-h, --help".
QString HelpLabel(const OptionRow &row)
{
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
    constexpr qsizetype Indent = 2;
    constexpr qsizetype Gap = 2;
    qsizetype labelWidth = 0;
    for (const OptionRow &row : OptionRows)
        labelWidth = qMax(labelWidth, HelpLabel(row).size());

    QString text;
    for (const OptionRow &row : OptionRows) {
        const QStringList lines = QString::fromUtf8(row.description).split(u'\n');
        text += QString(Indent, u' ') + HelpLabel(row).leftJustified(labelWidth + Gap);
        text += lines.join(u'\n' + QString(Indent + labelWidth + Gap, u' ')) + u'\n';
    }
    return text;
}

} // namespace

ParsedCliOptions ParseCliOptions(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    QList<QCommandLineOption> options;
    for (const OptionRow &row : OptionRows)
        options << ParserOption(row);
    parser.addOptions(options);
    const auto isSet = [&](Option option) { return parser.isSet(options[option]); };
    const auto value = [&](Option option) { return parser.value(options[option]); };

    ParsedCliOptions parsed;
    if (!parser.parse(arguments)) {
        parsed.Error = parser.errorText();
        return parsed;
    }

    CliOptions &result = parsed.Options;
    result.Help = isSet(Help);
    result.Version = isSet(Version);
    if (result.Help || result.Version)
        return parsed;

    if (isSet(Csv) && isSet(Save)) {
        parsed.Error = QStringLiteral("%1 and %2 cannot be used together.").arg(Spelled(Csv), Spelled(Save));
        return parsed;
    }
    result.Mode = isSet(Csv) ? OutputMode::Csv : isSet(Save) ? OutputMode::Save : OutputMode::Report;

    // Date and time are taken as the window's fields hold them, whatever
    // the user typed there, so that every save of the window can be made
    // again here; the save refuses the same characters in the file name.
    if (isSet(Date))
        result.Date = value(Date);
    if (isSet(Time))
        result.Time = value(Time);
    if (isSet(Call))
        result.CallSign = value(Call);

    result.Beacons = parser.positionalArguments();
    return parsed;
}

QString CliHelpText()
{
    return QStringLiteral(
               "Usage: tarnel-decode [OPTION]... [--] [BEACON]...\n"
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
              "append to the file it reads as standard input.\n"
              "\n"
              "Exit status: 0 on success, 1 when a report could not be saved or the input or\n"
              "output failed, 2 on a usage error.\n")
              .arg(FrameLength);
}
