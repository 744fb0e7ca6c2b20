#include "cli/cli_options.h"
#include "share/server_url.h"

#include <QtTest>

namespace {

/// Stands in the tables for an option that was not given, so that an empty
/// value given on purpose ("--call=") reads differently.
const QString Unset = QStringLiteral("<unset>");

ParsedCliOptions Parse(const QStringList &arguments)
{
    return ParseCliOptions(QStringList{QStringLiteral("tarnel-decode")} + arguments);
}

} // namespace

Q_DECLARE_METATYPE(OutputMode)

class TestCliOptions : public QObject
{
    Q_OBJECT

private slots:
    void accepted_data();
    void accepted();
    void usageErrors_data();
    void usageErrors();
    void actions_data();
    void actions();
    void recordingStartAndFrequency();
    void decoderPins_data();
    void decoderPins();
    void helpListsTheOptionsTheParserTakes();
};

Q_DECLARE_METATYPE(CliAction)

void TestCliOptions::accepted_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<OutputMode>("mode");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("callSign");
    QTest::addColumn<QStringList>("beacons");

    QTest::newRow("nothing: reports from standard input, header from the clock and mycall.txt")
        << QStringList() << OutputMode::Report << Unset << Unset << Unset << QStringList();
    QTest::newRow("values as separate arguments")
        << QStringList{"--date", "2010-08-13", "--time", "21:38", "--call", "K1ABC", "C8"} << OutputMode::Report
        << "2010-08-13" << "21:38" << "K1ABC" << QStringList{"C8"};
    QTest::newRow("values after '=', an empty call sign kept as given")
        << QStringList{"--save", "--date=2012-02-29", "--time=00:00", "--call="} << OutputMode::Save
        << "2012-02-29" << "00:00" << "" << QStringList();
    QTest::newRow("last minute of the day")
        << QStringList{"--time=23:59"} << OutputMode::Report << Unset << "23:59" << Unset << QStringList();
    QTest::newRow("call sign with blanks and a comma")
        << QStringList{"--call", "DL1XYZ, portable"} << OutputMode::Report << Unset << Unset << "DL1XYZ, portable"
        << QStringList();
    QTest::newRow("one dash is read as a long option")
        << QStringList{"-csv", "A", "B"} << OutputMode::Csv << Unset << Unset << Unset << QStringList{"A", "B"};
    // Date and time as the window's fields can hold them; what the file name
    // cannot take is refused by the save.
    QTest::newRow("an edited time and a date written another way kept as typed")
        << QStringList{"--date", "13.08.2010", "--time", "21:38 SSB/CW"} << OutputMode::Report << "13.08.2010"
        << "21:38 SSB/CW" << Unset << QStringList();
    QTest::newRow("a time in the Finnish style") << QStringList{"--save", "--time=15.07"} << OutputMode::Save << Unset
                                                 << "15.07" << Unset << QStringList();
    QTest::newRow("emptied date and time") << QStringList{"--date=", "--time="} << OutputMode::Report << "" << ""
                                           << Unset << QStringList();
    QTest::newRow("after '--' hyphens begin beacons, even option names")
        << QStringList{"--csv", "--", "-1", "--save", ""} << OutputMode::Csv << Unset << Unset << Unset
        << QStringList{"-1", "--save", ""};
}

void TestCliOptions::accepted()
{
    QFETCH(QStringList, arguments);
    QFETCH(OutputMode, mode);
    QFETCH(QString, date);
    QFETCH(QString, time);
    QFETCH(QString, callSign);
    QFETCH(QStringList, beacons);

    const ParsedCliOptions parsed = Parse(arguments);
    QCOMPARE(parsed.Error, QString());
    const CliOptions &options = parsed.Options;
    QCOMPARE(options.Mode, mode);
    QCOMPARE(options.Date.value_or(Unset), date);
    QCOMPARE(options.Time.value_or(Unset), time);
    QCOMPARE(options.CallSign.value_or(Unset), callSign);
    QCOMPARE(options.Beacons, beacons);
    QVERIFY(!options.Help);
    QVERIFY(!options.Version);
}

void TestCliOptions::actions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<CliAction>("action");
    QTest::addColumn<bool>("audio");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("exportFrom");
    QTest::addColumn<QString>("exportTo");

    QTest::newRow("recordings saved") << QStringList{"--audio", "--save", "a.wav", "b.flac"} << CliAction::Decode
                                      << true << QStringList{"a.wav", "b.flac"} << "" << "";
    QTest::newRow("recordings heard") << QStringList{"--audio", "--heard", "--", "-a.wav"} << CliAction::Decode << true
                                      << QStringList{"-a.wav"} << "" << "";
    QTest::newRow("a station's observation, saved") << QStringList{"--satnogs=1234567",
                                                                   "--satnogs-time=2026-12-13T10-59-38",
                                                                   "--frequency=145870000", "--save"}
                                                    << CliAction::Decode << true << QStringList() << "" << "";
    QTest::newRow("import") << QStringList{"--import", "--history=h.sqlite", "r.txt"} << CliAction::Import << false
                            << QStringList{"r.txt"} << "" << "";
    QTest::newRow("export of whole days: --to takes its day")
        << QStringList{"--export", "--from=2010-08-13", "--to=2010-08-14"} << CliAction::Export << false
        << QStringList() << "2010-08-13T00:00:00Z" << "2010-08-15T00:00:00Z";
    QTest::newRow("share with settings for the run")
        << QStringList{"--share", "--share-url=http://127.0.0.1:1/", "--norad=1", "--station=N0CALL", "--locator=JN49"}
        << CliAction::Share << false << QStringList() << "" << "";
}

void TestCliOptions::actions()
{
    QFETCH(QStringList, arguments);
    QFETCH(CliAction, action);
    QFETCH(bool, audio);
    QFETCH(QStringList, files);
    QFETCH(QString, exportFrom);
    QFETCH(QString, exportTo);

    const ParsedCliOptions parsed = Parse(arguments);
    QCOMPARE(parsed.Error, QString());
    QCOMPARE(parsed.Options.Action, action);
    QCOMPARE(parsed.Options.Audio, audio);
    QCOMPARE(parsed.Options.Files, files);
    QVERIFY(parsed.Options.Beacons.isEmpty());
    const auto text = [](const QDateTime &time) { return time.isValid() ? time.toString(Qt::ISODate) : QString(); };
    QCOMPARE(text(parsed.Options.ExportRange.From), exportFrom);
    QCOMPARE(text(parsed.Options.ExportRange.To), exportTo);
}

void TestCliOptions::recordingStartAndFrequency()
{
    const CliOptions given = Parse({"--audio", "--start", "2010-08-13 21:38:05", "--frequency=145870000.4",
                                    "a.wav"}).Options;
    QCOMPARE(given.StartUtc, std::optional(QDateTime(QDate(2010, 8, 13), QTime(21, 38, 5), Qt::UTC)));
    QCOMPARE(given.FrequencyHz, std::optional<qint64>(145'870'000));
    QVERIFY(!given.Satnogs);

    // As a station substitutes its placeholders.
    const CliOptions station = Parse({"--satnogs", "1234567", "--satnogs-time",
                                      "2026-12-13T10-59-38", "--frequency", "145870000"}).Options;
    QVERIFY(station.Audio);
    QVERIFY(station.Satnogs);
    QCOMPARE(station.Satnogs->Observation, QStringLiteral("1234567"));
    QCOMPARE(station.Satnogs->Timestamp, QStringLiteral("2026-12-13T10-59-38"));
    QVERIFY(!station.StartUtc);
}

void TestCliOptions::decoderPins_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<double>("tone"); // 0: not given
    QTest::addColumn<double>("wpm");
    QTest::newRow("none: the decoder finds both") << QStringList{"--audio", "a.wav"} << 0.0 << 0.0;
    QTest::newRow("a tone with a fraction") << QStringList{"--audio", "--tone=652.5", "a.wav"} << 652.5 << 0.0;
    QTest::newRow("both, the band's and the speeds' ends")
        << QStringList{"--audio", "--tone", "3000", "--wpm", "6", "a.wav"} << 3000.0 << 6.0;
    QTest::newRow("the lowest tone, the fastest speed")
        << QStringList{"--audio", "--heard", "--tone=150", "--wpm=50", "a.wav"} << 150.0 << 50.0;
}

void TestCliOptions::decoderPins()
{
    QFETCH(QStringList, arguments);
    QFETCH(double, tone);
    QFETCH(double, wpm);
    const ParsedCliOptions parsed = Parse(arguments);
    QCOMPARE(parsed.Error, QString());
    QCOMPARE(parsed.Options.ToneHz.value_or(0), tone);
    QCOMPARE(parsed.Options.Wpm.value_or(0), wpm);
}

void TestCliOptions::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    QTest::newRow("unknown option") << QStringList{"--xml", "C8"} << "Unknown option 'xml'.";
    QTest::newRow("unknown option wins over --help") << QStringList{"--help", "-x"} << "Unknown option 'x'.";
    QTest::newRow("option without its value") << QStringList{"--date"} << "Missing value after '--date'.";
    QTest::newRow("csv and save") << QStringList{"--save", "--csv"} << "--csv and --save cannot be used together.";
    QTest::newRow("two actions") << QStringList{"--import", "--export", "a.txt"}
                                 << "--import and --export cannot be used together.";
    QTest::newRow("audio and share") << QStringList{"--audio", "--share", "a.wav"}
                                     << "--audio and --share cannot be used together.";
    QTest::newRow("heard without audio") << QStringList{"--heard", "C8"} << "--heard needs --audio.";
    QTest::newRow("heard and csv") << QStringList{"--audio", "--heard", "--csv", "a.wav"}
                                   << "--csv and --heard cannot be used together.";
    QTest::newRow("tones without heard") << QStringList{"--audio", "--tones", "a.wav"} << "--tones needs --heard.";
    QTest::newRow("tone without audio") << QStringList{"--tone=650", "C8"} << "--tone needs --audio.";
    QTest::newRow("speed with export") << QStringList{"--export", "--wpm=20"} << "--wpm needs --audio.";
    QTest::newRow("tone below the band") << QStringList{"--audio", "--tone=149", "a.wav"}
                                         << "--tone: \"149\" is not a tone from 150 to 3000 Hz.";
    QTest::newRow("tone above the band") << QStringList{"--audio", "--tone=3001", "a.wav"}
                                         << "--tone: \"3001\" is not a tone from 150 to 3000 Hz.";
    QTest::newRow("tone not a number") << QStringList{"--audio", "--tone=650Hz", "a.wav"}
                                       << "--tone: \"650Hz\" is not a tone from 150 to 3000 Hz.";
    QTest::newRow("speed not a number") << QStringList{"--audio", "--wpm=nan", "a.wav"}
                                        << "--wpm: \"nan\" is not a speed from 6 to 50 WPM.";
    QTest::newRow("speed too fast") << QStringList{"--audio", "--wpm=51", "a.wav"}
                                    << "--wpm: \"51\" is not a speed from 6 to 50 WPM.";
    QTest::newRow("save with import") << QStringList{"--import", "--save", "a.txt"}
                                      << "--save and --import cannot be used together.";
    QTest::newRow("audio without files") << QStringList{"--audio", "--csv"} << "--audio needs at least one FILE.";
    QTest::newRow("import without files") << QStringList{"--import"} << "--import needs at least one FILE.";
    QTest::newRow("export takes no arguments") << QStringList{"--export", "C8"}
                                               << "--export takes no arguments (\"C8\").";
    QTest::newRow("from without export") << QStringList{"--from=2010-08-13"} << "--from needs --export.";
    QTest::newRow("to not a date") << QStringList{"--export", "--to=13.08.2010"}
                                   << "--to: \"13.08.2010\" is not a date (YYYY-MM-DD).";
    // When and on what frequency recordings were made.
    QTest::newRow("start without audio") << QStringList{"--start=2010-08-13 21:38:00", "C8"} << "--start needs --audio.";
    QTest::newRow("start not of its form") << QStringList{"--audio", "--start=2010-08-13T21:38", "a.wav"}
                                           << "--start: \"2010-08-13T21:38\" is not a time (YYYY-MM-DD HH:MM:SS, UTC).";
    QTest::newRow("one start for two recordings")
        << QStringList{"--audio", "--start=2010-08-13 21:38:00", "a.wav", "b.wav"}
        << "--start is the start of one recording: give one FILE with it.";
    QTest::newRow("a run's date for a recording's frames")
        << QStringList{"--audio", "--date=2010-08-13", "a.wav"}
        << "--date: a recording's frames take their times from its start; give --start instead.";
    QTest::newRow("frequency not a number") << QStringList{"--audio", "--frequency=145.87MHz", "a.wav"}
                                            << "--frequency: \"145.87MHz\" is not a frequency in Hz.";
    QTest::newRow("observation without its timestamp") << QStringList{"--satnogs=1234567"}
                                                       << "--satnogs and --satnogs-time go together.";
    QTest::newRow("observation with a file")
        << QStringList{"--satnogs=1", "--satnogs-time=2026-12-13T10-59-38", "a.ogg"}
        << "--satnogs takes no FILE: it finds the observation's audio in the station's output folder "
           "(\"a.ogg\").";
    QTest::newRow("placeholders the station did not substitute")
        << QStringList{"--satnogs={{ID}}", "--satnogs-time={{TIMESTAMP}}"}
        << "--satnogs \"{{ID}}\" and --satnogs-time \"{{TIMESTAMP}}\" are not a SatNOGS "
           "observation's id (digits) and start (YYYY-MM-DDTHH-MM-SS).";
    QTest::newRow("observation and audio") << QStringList{"--audio", "--satnogs=1",
                                                          "--satnogs-time=2026-12-13T10-59-38", "a.wav"}
                                           << "--audio and --satnogs cannot be used together.";
    // Sharing settings are refused with the Settings window's own words.
    QTest::newRow("server URL of another scheme")
        << QStringList{"--save", "--share-url=ftp://example.org/"} << "Server URL: " + ServerUrlOfText(u"ftp://example.org/").Problem;
    QTest::newRow("NORAD ID not a number") << QStringList{"--norad=ISS", "C8"}
                                           << "NORAD ID: give the satellite's catalogue number, a whole number from 1.";
    QTest::newRow("locator and degrees")
        << QStringList{"--locator=JN49", "--lat=49.7", "--lon=8.9"}
        << "Locator: give either a locator or latitude and longitude, not both.";
    QTest::newRow("latitude without longitude") << QStringList{"--lat=49.7"}
                                                << "Longitude: give degrees from -180 (west) to 180 (east), such as 8.95564.";
    QTest::newRow("call sign without digit") << QStringList{"--station=NOCALL"}
                                             << "Call sign: give the station's call sign: letters and digits, parts "
                                                "joined by \"/\" (such as DL1ABC or EA8/DL1ABC).";
}

void TestCliOptions::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QCOMPARE(Parse(arguments).Error, message);
}

void TestCliOptions::helpListsTheOptionsTheParserTakes()
{
    // --help and --version win over every check of the values.
    for (const QString &option : {QStringLiteral("--help"), QStringLiteral("-h"), QStringLiteral("--version")}) {
        const ParsedCliOptions parsed = Parse({QStringLiteral("--csv"), QStringLiteral("--save"),
                                               QStringLiteral("--date=2010-13-01"), option});
        QCOMPARE(parsed.Error, QString());
        QCOMPARE(parsed.Options.Help, option != u"--version");
        QCOMPARE(parsed.Options.Version, option == u"--version");
    }

    // The options block: lines "  -NAME[, --NAME] [VALUE]  description" and
    // their continuation lines, every description starting in one column.
    const QStringList lines = CliHelpText().split(u'\n');
    const qsizetype first = lines.indexOf(QRegularExpression(QStringLiteral("  -.*")));
    QVERIFY(first > 0);
    const QRegularExpression optionLine(QStringLiteral("^  (-\\S+?)(?:, (--\\S+))?(?: ([A-Z][A-Z:-]*))?  +\\S"));
    const QRegularExpression continuation(QStringLiteral("^ +\\S"));
    qsizetype column = -1;
    QStringList names;
    for (qsizetype i = first; i < lines.size() && !lines[i].isEmpty(); ++i) {
        const QString &line = lines[i];
        const QRegularExpressionMatch match = optionLine.match(line);
        QVERIFY2(match.hasMatch() || continuation.match(line).hasMatch(), qPrintable(line));
        const qsizetype start = (match.hasMatch() ? match.capturedLength() : continuation.match(line).capturedLength()) - 1;
        if (column < 0)
            column = start;
        QVERIFY2(start == column, qPrintable(line));
        if (!match.hasMatch())
            continue;

        // Each name the help shows is one the parser takes, wanting a value
        // exactly when the help names one.
        const bool takesValue = match.hasCaptured(3);
        for (const QString &name : {match.captured(1), match.captured(2)}) {
            if (name.isEmpty())
                continue;
            names << name;
            const QString error = Parse({name}).Error;
            if (takesValue)
                QCOMPARE(error, QStringLiteral("Missing value after '%1'.").arg(name));
            else
                QVERIFY2(!error.startsWith(QStringLiteral("Unknown option")) && !error.startsWith(QStringLiteral("Missing")),
                         qPrintable(error));
        }
    }
    // Every option README documents is listed, and nothing else.
    QCOMPARE(names, (QStringList{"--csv", "--save", "--audio", "--heard", "--tones", "--start", "--frequency",
                                 "--satnogs", "--satnogs-time", "--tone", "--wpm", "--date", "--time", "--call",
                                 "--history", "--import", "--export", "--from", "--to", "--share", "--share-url", "--norad",
                                 "--station", "--lat", "--lon", "--locator", "-h", "--help", "--version"}));
}

QTEST_GUILESS_MAIN(TestCliOptions)
#include "tst_cli_options.moc"
