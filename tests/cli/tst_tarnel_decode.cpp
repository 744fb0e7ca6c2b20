#include "common/test_files.h"
#include "csv_records.h"
#include "run_program.h"
#include "decoder/decode_beacon.h"
#include "decoder/frame_layout.h"
#include "records/report_file.h"
#include "records/report_of_frame.h"

#include <QtTest>

#include <functional>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const QString Date = QStringLiteral("2010-08-13");
const QString Time = QStringLiteral("21:38");
const QString Call = QStringLiteral("K1ABC");
/// The CSV column of the beacon: the UTC time and the call sign come first.
constexpr qsizetype BeaconColumn = 2;

QStringList HeaderOptions()
{
    return {QStringLiteral("--date"), Date, QStringLiteral("--time"), Time, QStringLiteral("--call"), Call};
}

/// What the window's Save appends for beacon, shown in locale.
QByteArray ExpectedReport(const QString &beacon, const QLocale &locale, const QString &call = Call)
{
    return BuildReport(ReportOfFrame(Date, Time, beacon, call, DecodeBeacon(beacon, locale)));
}

/// Lines of a report text, without their CR LF. Fails unless every line
/// ends in CR LF.
QList<QByteArray> CrLfLines(const QByteArray &bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    if (lines.takeLast() != QByteArray())
        return {QByteArray("<text does not end in LF>")};
    for (QByteArray &line : lines) {
        if (!line.endsWith('\r'))
            return {QByteArray("<line without CR>")};
        line.chop(1);
    }
    return lines;
}

} // namespace

class TestTarnelDecode : public QObject
{
    Q_OBJECT

private slots:
    void sampleReportBytes();
    void reportFollowsLocale_data();
    void reportFollowsLocale();
    void standardInputLines();
    void argumentsOverStandardInput();
    void longBeaconWarns_data();
    void longBeaconWarns();
    void headerFromClockAndCallSignFile();
    void csvIgnoresTheUserLocale();
    void usageErrors_data();
    void usageErrors();
    void helpAndVersion_data();
    void helpAndVersion();
    void saveAppendsTwice();
    void saveFailure_data();
    void saveFailure();
#ifdef Q_OS_UNIX
    void closedOrBrokenStandardStreams_data();
    void closedOrBrokenStandardStreams();
    void saveGoesIntoTheProgramsOwnFolder_data();
    void saveGoesIntoTheProgramsOwnFolder();
    void readOnlyProgramFolderFallsBackToTheDataFolder();
#endif
};

void TestTarnelDecode::sampleReportBytes()
{
    const Run run = RunProgram(HeaderOptions() << SampleBeacon);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.out, ExpectedReport(SampleBeacon, QLocale(QLocale::English, QLocale::UnitedStates)));

    // A few lines written out, so that a fault shared with the report code
    // does not pass unseen.
    const QList<QByteArray> lines = CrLfLines(run.out);
    QCOMPARE(lines.size(), 18);
    QCOMPARE(lines[0], QByteArray("2010-08-13 21:38 UTC C8331A007F6605010200B42DE6 K1ABC"));
    QCOMPARE(lines[1], QByteArray(68, '-'));
    QCOMPARE(lines[2], QByteArray("Solar Cell Voltage      3.92 V"));
    QCOMPARE(lines[3], QByteArray("Solar Panel 6 Cur (+Z)      320.00 mA"));
    QCOMPARE(lines[7], QByteArray("Solar Panel 5 Cur (-Z)      163.14 mA"));
    QCOMPARE(lines[9], QByteArray("Power Level             Battery Capacity OK "));
    QCOMPARE(lines[12], QByteArray("Emergency Mode Counter  0 "));
    QCOMPARE(lines[15], QByteArray("Battery Temperature     -26 \xC2\xB0" "C"));
    QCOMPARE(lines[16], QByteArray());
    QCOMPARE(lines[17], QByteArray());
}

void TestTarnelDecode::reportFollowsLocale_data()
{
    QTest::addColumn<QString>("localeName");
    QTest::addColumn<QString>("beacon");
    QTest::addColumn<QByteArray>("expectedLine");
    QTest::addColumn<int>("lineIndex");

    QTest::newRow("English groups with a comma")
        << QStringLiteral("en_US.UTF-8") << QString(FrameLength, u'F') << QByteArray("Solar Panel 6 Cur (+Z)      1,600.00 mA") << 3;
    QTest::newRow("German swaps point and comma")
        << QStringLiteral("de_DE.UTF-8") << QString(FrameLength, u'F') << QByteArray("Solar Panel 6 Cur (+Z)      1.600,00 mA") << 3;
    QTest::newRow("lower case beacon is written in upper case")
        << QStringLiteral("en_US.UTF-8") << SampleBeacon.toLower()
        << QByteArray("2010-08-13 21:38 UTC C8331A007F6605010200B42DE6 K1ABC") << 0;
}

void TestTarnelDecode::reportFollowsLocale()
{
    QFETCH(QString, localeName);
    QFETCH(QString, beacon);
    QFETCH(QByteArray, expectedLine);
    QFETCH(int, lineIndex);

    const Run run = RunProgram(HeaderOptions() << beacon, {}, QStringLiteral(TARNEL_DECODE_PATH), {},
                               {QStringLiteral("LC_ALL=") + localeName, QStringLiteral("LANG=") + localeName});
    QCOMPARE(run.exitCode, 0);
    const QList<QByteArray> lines = CrLfLines(run.out);
    QCOMPARE(lines.size(), 18);
    QCOMPARE(lines[lineIndex], expectedLine);
    QCOMPARE(run.out, ExpectedReport(beacon, QLocale(localeName.section(u'.', 0, 0))));
}

void TestTarnelDecode::standardInputLines()
{
    // CR LF line ends, a beacon with a leading blank (which shifts the
    // frame), an empty line, a blank-only line and a last line without LF.
    const QString shifted = u' ' + SampleBeacon.left(FrameLength - 1);
    const QByteArray input = SampleBeacon.toLatin1() + "\r\n" + shifted.toLatin1() + "\r\n\r\n  \n" + "ff";
    const Run run = RunProgram(HeaderOptions(), input);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());

    const QLocale english(QLocale::English, QLocale::UnitedStates);
    ReportContent empty = ReportOfFrame(Date, Time, QString(), Call, BeaconFrame{});
    empty.Values.fill(QStringLiteral("..."));
    QCOMPARE(run.out, ExpectedReport(SampleBeacon, english) + ExpectedReport(shifted, english)
                          + BuildReport(empty) + ExpectedReport(QStringLiteral("  "), english)
                          + ExpectedReport(QStringLiteral("ff"), english));

    const QList<QByteArray> lines = CrLfLines(run.out);
    QCOMPARE(lines.size(), 5 * 18);
    QCOMPARE(lines[18], QByteArray("2010-08-13 21:38 UTC  C8331A007F6605010200B42DE K1ABC"));
    // The blank before the beacon moves every field one place: field 0 reads
    // " C", which is 12, and gives 12 * 5 / 255 V.
    QCOMPARE(lines[20], QByteArray("Solar Cell Voltage      0.24 V"));
    // The empty line is an empty box: its fields show "...", as after focus.
    QCOMPARE(lines[36], QByteArray("2010-08-13 21:38 UTC  K1ABC"));
    QCOMPARE(lines[38], QByteArray("Solar Cell Voltage      ... V"));
    QCOMPARE(lines[54], QByteArray("2010-08-13 21:38 UTC    K1ABC"));
    QCOMPARE(lines[72], QByteArray("2010-08-13 21:38 UTC FF K1ABC"));
}

void TestTarnelDecode::argumentsOverStandardInput()
{
    const Run run = RunProgram(QStringList{QStringLiteral("--csv"), QStringLiteral("--"), QStringLiteral("-1"), QString()},
                               SampleBeacon.toLatin1() + "\n");
    QCOMPARE(run.exitCode, 0);
    const QList<QStringList> records = ParseCsv(run.out);
    QCOMPARE(records.size(), 3);
    QCOMPARE(records[1].value(BeaconColumn), QStringLiteral("-1"));
    QCOMPARE(records[2].value(BeaconColumn), QString());
    QCOMPARE(records[2].value(BeaconColumn + 3), QStringLiteral("..."));
}

void TestTarnelDecode::longBeaconWarns_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("warning");

    QTest::newRow("third line of standard input")
        << QStringList{QStringLiteral("--csv")} << QByteArray("A\nB\n" + SampleBeacon.toLatin1() + "0123\nC\n")
        << QByteArray("tarnel-decode: line 3 is longer than 26 characters; only its first 26 are read.\n");
    QTest::newRow("third argument")
        << QStringList{QStringLiteral("--csv"), QStringLiteral("A"), QStringLiteral("B"), SampleBeacon + QStringLiteral("0123"),
                       QStringLiteral("C")}
        << QByteArray()
        << QByteArray("tarnel-decode: argument 3 is longer than 26 characters; only its first 26 are read.\n");
}

void TestTarnelDecode::longBeaconWarns()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, warning);

    const Run run = RunProgram(arguments, input);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, warning);
    const QList<QStringList> records = ParseCsv(run.out);
    QCOMPARE(records.size(), 5);
    QCOMPARE(records[3].value(BeaconColumn), SampleBeacon);
    QCOMPARE(records[3].value(BeaconColumn + 1), QStringLiteral("1"));
    QCOMPARE(records[4].value(BeaconColumn), QStringLiteral("C"));
}

void TestTarnelDecode::headerFromClockAndCallSignFile()
{
    QTemporaryDir directory;
    QVERIFY(WriteAll(directory.filePath(QStringLiteral("mycall.txt")), "  \"DL1XYZ, portable\"\r\nK1ABC\r\n"));

    const QDateTime before = QDateTime::currentDateTimeUtc();
    const Run run = RunProgram({SampleBeacon}, {}, QStringLiteral(TARNEL_DECODE_PATH), directory.path());
    const QDateTime after = QDateTime::currentDateTimeUtc();
    QCOMPARE(run.exitCode, 0);

    const QString header = QString::fromUtf8(CrLfLines(run.out).value(0));
    QVERIFY2(header.endsWith(QStringLiteral(" UTC ") + SampleBeacon + QStringLiteral(" DL1XYZ, portable")),
             qPrintable(header));
    const QDateTime stamp = QDateTime::fromString(header.left(16), QStringLiteral("yyyy-MM-dd HH:mm"));
    QVERIFY2(stamp.isValid(), qPrintable(header));
    const auto minute = [](const QDateTime &t) { return t.toString(QStringLiteral("yyyy-MM-dd HH:mm")); };
    QVERIFY2(header.left(16) == minute(before) || header.left(16) == minute(after), qPrintable(header));

    // --call wins over the file, also when it is empty.
    const Run given = RunProgram({QStringLiteral("--call="), SampleBeacon}, {}, QStringLiteral(TARNEL_DECODE_PATH),
                                 directory.path());
    QVERIFY(QString::fromUtf8(CrLfLines(given.out).value(0)).endsWith(SampleBeacon + u' '));
}

void TestTarnelDecode::csvIgnoresTheUserLocale()
{
    // The user's locale decides the numbers of a report, not those of CSV.
    const Run run = RunProgram({QStringLiteral("--csv"), QString(FrameLength, u'F')}, {},
                               QStringLiteral(TARNEL_DECODE_PATH), {},
                               {QStringLiteral("LC_ALL=de_DE.UTF-8"), QStringLiteral("LANG=de_DE.UTF-8")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());
    const QList<QStringList> records = ParseCsv(run.out);
    QCOMPARE(records.size(), 2);
    QCOMPARE(records[1].value(BeaconColumn + 3), QStringLiteral("5.00"));
    QCOMPARE(records[1].value(BeaconColumn + 4), QStringLiteral("1600.00"));
}

void TestTarnelDecode::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    // One error of the parser and one of the checks after it; every message
    // is tested in tst_cli_options.
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--xml"), SampleBeacon} << QStringLiteral("Unknown option 'xml'.");
    QTest::newRow("option without its value") << QStringList{QStringLiteral("--date")}
                                              << QStringLiteral("Missing value after '--date'.");
}

void TestTarnelDecode::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    ProgramCopy copy;
    QVERIFY(!copy.program.isEmpty());
    const Run run = RunProgram(QStringList{QStringLiteral("--save")} + arguments, SampleBeacon.toLatin1(), copy.program);
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QByteArray());
    const QString err = QString::fromUtf8(run.err);
    QVERIFY2(err.startsWith(QStringLiteral("tarnel-decode: ")) && err.contains(message), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("--help")), qPrintable(err));
    // Nothing was saved.
    QCOMPARE(QDir(copy.directory.path()).entryList(QDir::Files), QStringList{QStringLiteral("tarnel-decode")});
}

void TestTarnelDecode::helpAndVersion_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("expected");

    QTest::newRow("--help") << QStringLiteral("--help") << QStringLiteral("Usage: tarnel-decode");
    QTest::newRow("-h") << QStringLiteral("-h") << QStringLiteral("Usage: tarnel-decode");
    QTest::newRow("--version") << QStringLiteral("--version") << QStringLiteral("tarnel-decode 2.3\n");
}

void TestTarnelDecode::helpAndVersion()
{
    QFETCH(QString, option);
    QFETCH(QString, expected);

    // Neither reads standard input nor decodes the beacon given.
    const Run run = RunProgram({option, QStringLiteral("--save"), SampleBeacon}, SampleBeacon.toLatin1());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());
    QVERIFY2(run.out.startsWith(expected.toUtf8()), run.out.constData());
}

void TestTarnelDecode::saveAppendsTwice()
{
    ProgramCopy copy;
    QVERIFY(!copy.program.isEmpty());
    const QLocale english(QLocale::English, QLocale::UnitedStates);

    // Started from another directory: the report still goes beside the program.
    QTemporaryDir elsewhere;
    const Run first = RunProgram(HeaderOptions() << QStringLiteral("--save") << SampleBeacon, {}, copy.program,
                                 elsewhere.path());
    QCOMPARE(first.exitCode, 0);
    QCOMPARE(first.err, QByteArray());
    QCOMPARE(first.out, "File saved to: " + copy.ReportPath().toUtf8() + "\n");
    QCOMPARE(ReadAll(copy.ReportPath()), ExpectedReport(SampleBeacon, english));

    const QByteArray input = QString(FrameLength, u'F').toLatin1() + "\n" + SampleBeacon.toLower().toLatin1() + "\n";
    const Run second = RunProgram(HeaderOptions() << QStringLiteral("--save"), input, copy.program, elsewhere.path());
    QCOMPARE(second.exitCode, 0);
    QCOMPARE(ReadAll(copy.ReportPath()), ExpectedReport(SampleBeacon, english) + ExpectedReport(QString(FrameLength, u'F'), english)
                                             + ExpectedReport(SampleBeacon.toLower(), english));
    QCOMPARE(CrLfLines(ReadAll(copy.ReportPath())).size(), 3 * 18);
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files), QStringList());
}

void TestTarnelDecode::saveFailure_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<int>("beacons");
    QTest::addColumn<int>("reportsThatFit");
    QTest::addColumn<QString>("reason");

    // Every way a save fails is tested at AppendReport (tst_report_file);
    // here what the program adds: the exit status, the message naming the
    // file, how many reports of the run were saved, earlier reports untouched.
    QTest::newRow("directory where the file goes") << QStringLiteral("directory") << 1 << 0 << QStringLiteral("Is a directory");
    QTest::newRow("file size limit reached in the second report")
        << QStringLiteral("limit") << 3 << 1 << QStringLiteral("The 1 report before it was saved.");
    QTest::newRow("file size limit reached in the first report")
        << QStringLiteral("limit") << 1 << 0 << QStringLiteral("the file is too large (File too large)");
    // The reports would be read back as input and the file grow until the
    // disk is full.
    QTest::newRow("standard input is the report file")
        << QStringLiteral("input") << 0 << 0 << QStringLiteral("it is also the input being read");
}

void TestTarnelDecode::saveFailure()
{
    QFETCH(QString, obstacle);
    QFETCH(int, beacons);
    QFETCH(int, reportsThatFit);
    QFETCH(QString, reason);

    ProgramCopy copy;
    QVERIFY(!copy.program.isEmpty());
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QByteArray report = ExpectedReport(SampleBeacon, english);

    // A report saved before, in the file that now fails, or beside it.
    const QString earlierPath = obstacle == u"directory" ? copy.directory.filePath(QStringLiteral("tarnel_13201-0_2139.txt"))
                                                          : copy.ReportPath();
    QVERIFY(WriteAll(earlierPath, report));

    std::function<void()> childSetup;
    if (obstacle == u"directory") {
        QVERIFY(QDir(copy.directory.path()).mkdir(QStringLiteral("tarnel_13201-0_2138.txt")));
    } else {
#ifdef Q_OS_UNIX
        if (obstacle == u"input") {
            const QByteArray input = QFile::encodeName(copy.ReportPath());
            childSetup = [input] {
                const int fd = ::open(input.constData(), O_RDONLY);
                ::dup2(fd, STDIN_FILENO);
            };
        } else {
            // Room for the reports that fit and part of the next one. The
            // signal keeps its default action, which would end the program:
            // the save itself turns it into a failed write.
            const rlim_t limit = rlim_t(report.size()) * rlim_t(1 + reportsThatFit) + 100;
            childSetup = [limit] {
                ::signal(SIGXFSZ, SIG_DFL);
                const struct rlimit size{limit, limit};
                ::setrlimit(RLIMIT_FSIZE, &size);
            };
        }
#else
        QSKIP("needs a file size limit and a redirected standard input");
#endif
    }

    QByteArray input;
    for (int i = 0; i < beacons; ++i)
        input += SampleBeacon.toLatin1() + "\n";
    // A history of its own: whether the limit stops the history depends on
    // how large its file already is, and other suites write the shared one.
    const QStringList environment{QStringLiteral("XDG_DATA_HOME=") + copy.directory.filePath(QStringLiteral("data"))};
    const Run run = RunProgram(HeaderOptions() << QStringLiteral("--save"), input, copy.program, {}, environment, childSetup);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QByteArray());
    const QString err = QString::fromUtf8(run.err);
    // The report file read as input also warns of its long lines first.
    const QString last = err.section(u'\n', -2);
    QVERIFY2(last.startsWith(QStringLiteral("tarnel-decode: Could not save the report to \"") + copy.ReportPath() + u'"'),
             qPrintable(err));
    QVERIFY2(last.contains(reason), qPrintable(err));
    // A saved report goes into the history too, which the file size limit
    // stops as well: one more line says so, and nothing else changes.
    const qsizetype historyLines = err.count(QStringLiteral("tarnel-decode: The history was not updated. "));
    QCOMPARE(historyLines, qsizetype(obstacle == u"limit" && reportsThatFit > 0 ? 1 : 0));
    QVERIFY2(last.endsWith(u'\n') && err.count(u'\n') == historyLines + (obstacle == u"input" ? 2 : 1), qPrintable(err));

    // The earlier report and the ones that fit are whole, and nothing of the
    // failed one is left.
    QByteArray expected = report;
    if (obstacle != u"directory")
        expected += report.repeated(reportsThatFit);
    QCOMPARE(ReadAll(earlierPath), expected);
}

#ifdef Q_OS_UNIX
void TestTarnelDecode::closedOrBrokenStandardStreams_data()
{
    QTest::addColumn<QString>("stream");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    // Closed before the program starts, the descriptor would be taken by the
    // first file the program opens.
    QTest::newRow("standard output closed") << QStringLiteral("output") << QStringList{QStringLiteral("--save"), SampleBeacon}
                                            << QStringLiteral("tarnel-decode: standard output is closed.\n");
    QTest::newRow("standard input closed") << QStringLiteral("input") << QStringList{QStringLiteral("--save")}
                                           << QStringLiteral("tarnel-decode: standard input is closed.\n");
    // SIGPIPE keeps its default action, which would end the program.
    QTest::newRow("the output's reader gone") << QStringLiteral("pipe") << QStringList{SampleBeacon}
                                              << QStringLiteral("tarnel-decode: cannot write the output: Broken pipe\n");
}

void TestTarnelDecode::closedOrBrokenStandardStreams()
{
    QFETCH(QString, stream);
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    ProgramCopy copy;
    QVERIFY(!copy.program.isEmpty());
    std::function<void()> childSetup;
    if (stream == u"output")
        childSetup = [] { ::close(STDOUT_FILENO); };
    else if (stream == u"input")
        childSetup = [] { ::close(STDIN_FILENO); };
    else
        childSetup = [] {
            int ends[2];
            if (::pipe(ends) == 0) {
                ::dup2(ends[1], STDOUT_FILENO);
                ::close(ends[0]);
                ::close(ends[1]);
            }
            ::signal(SIGPIPE, SIG_DFL);
        };

    const Run run = RunProgram(HeaderOptions() + arguments, {}, copy.program, {}, {}, childSetup);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(QString::fromUtf8(run.err), message);
    // Nothing was saved, and no report file took the closed descriptor's place.
    QCOMPARE(QDir(copy.directory.path()).entryList(QDir::Files), QStringList{QStringLiteral("tarnel-decode")});
}

void TestTarnelDecode::saveGoesIntoTheProgramsOwnFolder_data()
{
    QTest::addColumn<QByteArray>("folder");
    QTest::newRow("a folder name that is not UTF-8") << QByteArray("bad\xFF-dir");
    QTest::newRow("a folder name ending in a backslash") << QByteArray("dir\\");
}

void TestTarnelDecode::saveGoesIntoTheProgramsOwnFolder()
{
    QFETCH(QByteArray, folder);

    // The program sits in the folder and is started through a link with a
    // plain name; the folder is found from the running executable.
    QTemporaryDir root;
    const QByteArray parent = QFile::encodeName(root.path());
    const QByteArray programFolder = parent + '/' + folder;
    const QByteArray program = programFolder + "/tarnel-decode";
    QCOMPARE(::mkdir(programFolder.constData(), 0700), 0);
    QFile original(QStringLiteral(TARNEL_DECODE_PATH));
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray executable = original.readAll();
    const int fd = ::open(program.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
    QVERIFY(fd >= 0);
    const bool copied = ::write(fd, executable.constData(), size_t(executable.size())) == ssize_t(executable.size());
    ::close(fd);
    QVERIFY(copied);
    const QString link = root.filePath(QStringLiteral("link"));
    QCOMPARE(::symlink(program.constData(), QFile::encodeName(link).constData()), 0);

    const Run run = RunProgram(HeaderOptions() << QStringLiteral("--save") << SampleBeacon, {}, link, root.path());
    const QByteArray report = programFolder + "/tarnel_13201-0_2138.txt";
    const bool found = ::access(report.constData(), F_OK) == 0;
    // What QTemporaryDir cannot name it cannot remove.
    ::unlink(report.constData());
    ::unlink(program.constData());
    ::rmdir(programFolder.constData());

    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.out, "File saved to: " + report + "\n");
    QVERIFY(found);
}

void TestTarnelDecode::readOnlyProgramFolderFallsBackToTheDataFolder()
{
    // Root writes through permissions: the program then runs as nobody.
    QStringList command;
    if (::geteuid() == 0) {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty())
            QSKIP("running as root without setpriv: a read-only folder would not stop the save");
        command << setpriv << QStringLiteral("--reuid=65534") << QStringLiteral("--regid=65534")
                << QStringLiteral("--clear-groups");
    }

    ProgramCopy copy;
    QVERIFY(!copy.program.isEmpty());
    QTemporaryDir home;
    const auto openTo = [](const QString &path, QFile::Permissions permissions) {
        return QFile::setPermissions(path, permissions);
    };
    const QFile::Permissions readAndRun = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::ExeOther;
    QVERIFY(openTo(copy.directory.path(), readAndRun));
    QVERIFY(openTo(home.path(), readAndRun | QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
    const QString dataHome = home.filePath(QStringLiteral("share"));

    command << copy.program << HeaderOptions() << QStringLiteral("--save") << SampleBeacon;
    // Its settings in a folder nobody may read too: the tests' own is root's.
    const Run run = RunProgram(command.mid(1), {}, command.first(), home.path(),
                               {QStringLiteral("XDG_DATA_HOME=") + dataHome,
                                QStringLiteral("XDG_CONFIG_HOME=") + home.filePath(QStringLiteral("config"))});
    QVERIFY(openTo(copy.directory.path(), readAndRun | QFile::WriteOwner));

    const QString report = dataHome + QStringLiteral("/tarnel-1/tarnel_13201-0_2138.txt");
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(QString::fromUtf8(run.out), QStringLiteral("File saved to: ") + report + u'\n');
    const QString err = QString::fromUtf8(run.err);
    QVERIFY2(err.startsWith(QStringLiteral("tarnel-decode: The program's folder \"") + copy.directory.path() + u'"')
                 && err.contains(u'"' + dataHome + QStringLiteral("/tarnel-1\"")),
             qPrintable(err));
    QCOMPARE(ReadAll(report), ExpectedReport(SampleBeacon, QLocale(QLocale::English, QLocale::UnitedStates)));
    QCOMPARE(QDir(copy.directory.path()).entryList(QDir::Files), QStringList{QStringLiteral("tarnel-decode")});
}
#endif

QTEST_GUILESS_MAIN(TestTarnelDecode)
#include "tst_tarnel_decode.moc"
