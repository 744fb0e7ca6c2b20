#include "cli/cli_options.h"

#include <QCommandLineParser>
#include <QDate>

namespace {

bool IsAsciiDigits(QStringView text)
{
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

bool IsDateText(const QString &text)
{
    if (text.size() != 10 || text[4] != u'-' || text[7] != u'-')
        return false;
    if (!IsAsciiDigits(QStringView(text).first(4)) || !IsAsciiDigits(QStringView(text).sliced(5, 2))
        || !IsAsciiDigits(QStringView(text).sliced(8, 2)))
        return false;
    return QDate::fromString(text, QStringLiteral("yyyy-MM-dd")).isValid();
}

bool IsTimeText(const QString &text)
{
    if (text.size() != 5 || text[2] != u':')
        return false;
    const QStringView hour = QStringView(text).first(2);
    const QStringView minute = QStringView(text).sliced(3);
    return IsAsciiDigits(hour) && IsAsciiDigits(minute) && hour.toInt() <= 23 && minute.toInt() <= 59;
}

} // namespace

ParsedCliOptions ParseCliOptions(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption csv(QStringLiteral("csv"));
    const QCommandLineOption save(QStringLiteral("save"));
    const QCommandLineOption date(QStringLiteral("date"), QString(), QStringLiteral("YYYY-MM-DD"));
    const QCommandLineOption time(QStringLiteral("time"), QString(), QStringLiteral("HH:MM"));
    const QCommandLineOption call(QStringLiteral("call"), QString(), QStringLiteral("TEXT"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    parser.addOptions({csv, save, date, time, call, help, version});

    ParsedCliOptions parsed;
    if (!parser.parse(arguments)) {
        parsed.Error = parser.errorText();
        return parsed;
    }

    CliOptions &options = parsed.Options;
    options.Help = parser.isSet(help);
    options.Version = parser.isSet(version);
    if (options.Help || options.Version)
        return parsed;

    if (parser.isSet(csv) && parser.isSet(save)) {
        parsed.Error = QStringLiteral("--csv and --save cannot be used together.");
        return parsed;
    }
    options.Mode = parser.isSet(csv) ? OutputMode::Csv : parser.isSet(save) ? OutputMode::Save : OutputMode::Report;

    if (parser.isSet(date)) {
        options.Date = parser.value(date);
        if (!IsDateText(*options.Date)) {
            parsed.Error = QStringLiteral("--date \"%1\" is not a date written YYYY-MM-DD (for example 2010-08-13).")
                               .arg(*options.Date);
            return parsed;
        }
    }
    if (parser.isSet(time)) {
        options.Time = parser.value(time);
        if (!IsTimeText(*options.Time)) {
            parsed.Error = QStringLiteral("--time \"%1\" is not a time written HH:MM from 00:00 to 23:59 "
                                          "(for example 21:38).")
                               .arg(*options.Time);
            return parsed;
        }
    }
    if (parser.isSet(call))
        options.CallSign = parser.value(call);

    options.Beacons = parser.positionalArguments();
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
        "\n"
        "  --csv              write CSV instead (RFC 4180, CR LF): a header row, then per\n"
        "                     beacon the beacon, complete (1 or 0), the power mode and\n"
        "                     the fourteen values, numbers written 1600.00\n"
        "  --save             append each report to the report file in the program's\n"
        "                     directory, as \"Save\" does, instead of writing it out\n"
        "  --date YYYY-MM-DD  the report date (default: today in UTC)\n"
        "  --time HH:MM       the report time (default: now in UTC)\n"
        "  --call TEXT        the call sign (default: the first item of mycall.txt in\n"
        "                     the current directory)\n"
        "  -h, --help         show this help and exit\n"
        "  --version          show the version and exit\n"
        "\n"
        "A beacon is at most 26 characters; a longer one is read as its first 26, with a\n"
        "warning. Of a line of input only a CR before the line end is dropped: blanks\n"
        "are part of the beacon. An empty line is an empty beacon (its values read\n"
        "\"...\", as in the window). Put \"--\" before beacons that begin with a hyphen.\n"
        "\n"
        "Exit status: 0 on success, 1 when a report could not be saved or the input or\n"
        "output failed, 2 on a usage error.\n");
}
