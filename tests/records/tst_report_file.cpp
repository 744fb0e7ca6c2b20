/*
 * Checks that ReportFileName and ReportPath take fixed character positions of the date and time,
 * that BuildReport turns a ReportContent into 18 CR LF lines, and that AppendReport and its folder
 * variants append that report to the named file under a lock. WindowContent gives the window's
 * texts for SampleBeacon, Lines splits a report and refuses any line without CR LF, and Entries
 * lists the temporary directory so tests can see what a save created. On Unix, write hooks, FIFOs,
 * held locks and a lowered file size limit make saves fail, and each failure must leave files and
 * folders unchanged.
 */
#include "common/test_files.h"
#include "records/file_size_limit.h"
#include "records/report_file.h"
#include "records/report_folder.h"

#include <QtTest>

#include <optional>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <dirent.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

/// The window's captions (trailing blanks included) and units, with the
/// values the sample beacon decodes to in an English locale.
ReportContent WindowContent()
{
    ReportContent content;
    content.Date = QStringLiteral("2010-08-13");
    content.Time = QStringLiteral("21:38");
    content.Beacon = SampleBeacon;
    content.CallSign = QStringLiteral("K1ABC");
    // Fourteen entries in each list, indexed like the window's value fields 0 to 13; blankRun and
    // valueLinesCarryTextsUnchanged overwrite single indexes of this content.
    content.Captions = {
        QStringLiteral("Solar Cell Voltage"),     QStringLiteral("Solar Panel 6 Cur (+Z)"),
        QStringLiteral("Solar Panel 2 Cur (+Y)"), QStringLiteral("Solar Panel 3 Cur (-X)"),
        QStringLiteral("Solar Panel 4 Cur (-Y)"), QStringLiteral("Solar Panel 5 Cur (-Z)"),
        QStringLiteral("EPS Reset Counter "),     QStringLiteral("Power Level       "),
        QStringLiteral("Heater Active     "),     QStringLiteral("Power Safe Counter"),
        QStringLiteral("Emergency Mode Counter"), QStringLiteral("Battery Voltage   "),
        QStringLiteral("Battery Current   "),     QStringLiteral("Battery Temperature"),
    };
    content.Values = {
        QStringLiteral("3.92"),   QStringLiteral("320.00"), QStringLiteral("640.00"),
        QStringLiteral("796.86"), QStringLiteral("0.00"),   QStringLiteral("163.14"),
        QStringLiteral("5"),      QStringLiteral("Battery Capacity OK"),
        QStringLiteral("Battery Heater ON"), QStringLiteral("2"), QStringLiteral("0"),
        QStringLiteral("3.53"),   QStringLiteral("282.35"), QStringLiteral("-26"),
    };
    content.Units = {
        QStringLiteral("V"),  QStringLiteral("mA"), QStringLiteral("mA"), QStringLiteral("mA"),
        QStringLiteral("mA"), QStringLiteral("mA"), QString(), QString(), QString(), QString(),
        QString(), QStringLiteral("V"), QStringLiteral("mA"), QString::fromUtf8("\xC2\xB0" "C"),
    };
    return content;
}

// Returns an empty list, not a shorter one, when a line lacks its CR or the bytes do not end in
// LF, so tests that check a count or an index fail plainly on a wrong line end. Example:
// "a\r\nb\r\n" splits into "a\r", "b\r" and "", and gives {"a", "b"}.
QList<QByteArray> Lines(const QByteArray &bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    // Every line must end in CR LF; the piece after the last LF is empty.
    if (lines.takeLast() != QByteArray())
        return {};
    for (QByteArray &line : lines) {
        if (!line.endsWith('\r'))
            return {};
        line.chop(1);
    }
    return lines;
}

/// Every entry below root, hidden ones included.
QStringList Entries(const QString &root)
{
    QStringList entries;
    // Subdirectories are walked too, so a file made below the top level still shows up; sorting
    // makes the list comparable whatever order the file system returns.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(root).relativeFilePath(it.next());
    entries.sort();
    return entries;
}

#ifdef Q_OS_UNIX
// How many EINTR failures InterruptTwiceThenWrite has returned so far; interruptedWriteIsRetried
// resets it before its save.
int interruptions = 0;

// Default options with only the write hook replaced, for tests that need nothing else changed.
AppendOptions Writing(WriteCall write)
{
    AppendOptions options;
    options.Write = write;
    return options;
}

// Counts calls to WriteHalfThenDiskFull so that only its first call writes; failureChangesNothing
// sets it to zero before each row.
int writeCalls = 0;

// Reports 0 bytes taken without setting an error; the row using it expects the message to contain
// "only 0 of".
qint64 WriteNothing(int, const char *, qint64)
{
    return 0;
}

/// The first write takes half the report, the next finds the disk full:
/// what a disk that fills up during the write does.
qint64 WriteHalfThenDiskFull(int fd, const char *data, qint64 size)
{
    // Half the buffer is written and reported as a successful short write, so the save must call
    // again for the rest, and that call then fails with ENOSPC.
    if (writeCalls++ == 0)
        return ::write(fd, data, size_t(size / 2));
    errno = ENOSPC;
    return -1;
}

// Writes half the buffer for real and still reports EIO for the call, so the file holds part of a
// report that the save must not leave behind; the row expects "the disk reported an error".
qint64 WriteHalfThenFail(int fd, const char *data, qint64 size)
{
    if (::write(fd, data, size_t(size / 2)) < 0)
        return -1;
    errno = EIO;
    return -1;
}

// Fails with EINTR on the first two calls and then writes the whole buffer, so a save that gave up
// at the first EINTR would fail interruptedWriteIsRetried.
qint64 InterruptTwiceThenWrite(int fd, const char *data, qint64 size)
{
    if (interruptions < 2) {
        ++interruptions;
        errno = EINTR;
        return -1;
    }
    return ::write(fd, data, size_t(size));
}

/// 1 when another open file description could not take the lock while the
/// report was written, 0 when it could, -1 when the check did not run.
int lockHeldDuringWrite = -1;

// Sets 1 only when flock fails with EWOULDBLOCK; any other result gives 0, and if the reopen fails
// the value stays -1. The buffer is then written whole.
qint64 WriteCheckingLock(int fd, const char *data, qint64 size)
{
    // Opening through /proc gives a new open file description, which flock
    // treats like another program.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    const int other = ::open(self.constData(), O_WRONLY | O_CLOEXEC);
    if (other >= 0) {
        lockHeldDuringWrite = ::flock(other, LOCK_EX | LOCK_NB) < 0 && errno == EWOULDBLOCK ? 1 : 0;
        ::close(other);
    }
    return ::write(fd, data, size_t(size));
}

/// The names in a folder as the file system's bytes: QDir leaves out the
/// ones that are not valid in the locale's encoding.
QList<QByteArray> NameBytes(const QByteArray &folder)
{
    QList<QByteArray> names;
    if (DIR *stream = ::opendir(folder.constData())) {
        while (const dirent *entry = ::readdir(stream)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names << name;
        }
        ::closedir(stream);
    }
    // readdir gives names in no fixed order, so they are sorted before tests compare them with an
    // expected list.
    std::sort(names.begin(), names.end());
    return names;
}

/// A descriptor closed when it goes.
struct Descriptor
{
    // -1 means nothing is open; failureChangesNothing closes the descriptor itself and sets it
    // back to -1, so the destructor does not close the number twice.
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Each value selects how failureChangesNothing sets up a failing save; the enum is a QTest data
// column, hence the metatype declaration below.
enum class Fault {
    DirectoryInPlace,
    LinkToFullDevice,
    FifoWithoutReader,
    FifoWithIdleReader,
    NameTooLong,
    DiskFullPartWay,
    FailAfterPart,
    WriteTakesNothing,
    FileSizeLimit,
    LockHeld,
    InputIsTheFile,
};
#endif

} // namespace

#ifdef Q_OS_UNIX
// Lets QTest::addColumn<Fault> and QFETCH carry the enum as test data.
Q_DECLARE_METATYPE(Fault)
#endif

class TestReportFile : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void fileName_data();
    void fileName();
    void path_data();
    void path();
    void fullReportBytes();
    void header_data();
    void header();
    void valueLinesCarryTextsUnchanged();
    void blankRun_data();
    void blankRun();
    void twoSavesGiveOneFileOf36Lines();
    void differentMonthsShareAFile();
    void savingKeepsEarlierContent();
    void separatorIsRefused_data();
    void separatorIsRefused();
    void charactersOutsideTheNameAreFree_data();
    void charactersOutsideTheNameAreFree();
    void folderOfProgramPath_data();
    void folderOfProgramPath();
    void programFolderIsTheRunningExecutables();
#ifdef Q_OS_UNIX
    void failureChangesNothing_data();
    void failureChangesNothing();
    void interruptedWriteIsRetried();
    void appendWaitsForTheLock();
    void writeHappensUnderTheLock();
    void folderNamesAreTheFileSystemsBytes_data();
    void folderNamesAreTheFileSystemsBytes();
    void closedProgramFolderFallsBackToTheDataFolder();
#endif

private:
    std::unique_ptr<QTemporaryDir> dir;
};

// Each test gets a fresh temporary directory, so Entries can demand that it holds exactly the
// files the test expects.
void TestReportFile::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

void TestReportFile::fileName_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("name");

    // Trace: date characters 9-12 give "13", characters 1-3 give "201" and 5-6 give "-0", then an
    // underscore, time characters 1-2 "21" and 4-5 "38", then ".txt". The month's second digit and
    // the year's last digit are not used, which is why the next rows share this name.
    QTest::newRow("worked example") << "2010-08-13" << "21:38" << "tarnel_13201-0_2138.txt";
    QTest::newRow("September shares August's name") << "2010-09-13" << "21:38" << "tarnel_13201-0_2138.txt";
    QTest::newRow("months 10 to 12 give -1") << "2010-10-13" << "21:38" << "tarnel_13201-1_2138.txt";
    QTest::newRow("years with the same first three digits share") << "2019-08-13" << "21:38"
                                                                  << "tarnel_13201-0_2138.txt";
    QTest::newRow("next decade differs") << "2020-08-13" << "21:38" << "tarnel_13202-0_2138.txt";
    QTest::newRow("emptied time: underscore then extension") << "2010-08-13" << "" << "tarnel_13201-0_.txt";
    // Pieces are taken by position, not parsed: "9:05" gives characters 1-2 "9:" and 4-5 "5".
    QTest::newRow("one-digit hour puts the colon into the name") << "2010-08-13" << "9:05"
                                                                 << "tarnel_13201-0_9:5.txt";
    QTest::newRow("time typed without separator") << "2010-08-13" << "1405" << "tarnel_13201-0_145.txt";
    QTest::newRow("time with seconds") << "2010-08-13" << "21:38:59" << "tarnel_13201-0_2138.txt";
    QTest::newRow("one-character time") << "2010-08-13" << "2" << "tarnel_13201-0_2.txt";
    QTest::newRow("three-character time") << "2010-08-13" << "213" << "tarnel_13201-0_21.txt";
    QTest::newRow("nine-character date") << "2010-08-1" << "21:38" << "tarnel_1201-0_2138.txt";
    // Positions past the end are simply left out: "2010-" has no characters 9-12 and only "-" at
    // 5-6, giving "201-".
    QTest::newRow("five-character date") << "2010-" << "21:38" << "tarnel_201-_2138.txt";
    QTest::newRow("two-character date") << "20" << "21:38" << "tarnel_20_2138.txt";
    QTest::newRow("empty date") << "" << "21:38" << "tarnel__2138.txt";
    QTest::newRow("non-ASCII characters pass unchanged") << "2010-08-13" << QString::fromUtf8("\xC3\xA4" "1:38")
                                                         << QString::fromUtf8("tarnel_13201-0_\xC3\xA4" "138.txt");
}

void TestReportFile::fileName()
{
    QFETCH(QString, date);
    QFETCH(QString, time);
    QFETCH(QString, name);
    QCOMPARE(ReportFileName(date, time), name);
}

void TestReportFile::path_data()
{
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("path");
    QTest::newRow("directory without closing separator") << "/opt/tarnel" << "/opt/tarnel/tarnel_13201-0_2138.txt";
    QTest::newRow("closing separator not doubled") << "/opt/tarnel/" << "/opt/tarnel/tarnel_13201-0_2138.txt";
    QTest::newRow("root directory") << "/" << "/tarnel_13201-0_2138.txt";
#ifdef Q_OS_UNIX
    // On Unix a backslash is an ordinary name character, so it does not count as a closing
    // separator and a slash is still added after it.
    QTest::newRow("a closing backslash is part of the folder's name")
        << "/opt/tarnel\\" << "/opt/tarnel\\/tarnel_13201-0_2138.txt";
#endif
}

void TestReportFile::path()
{
    QFETCH(QString, directory);
    QFETCH(QString, path);
    QCOMPARE(ReportPath(directory, u"2010-08-13", u"21:38"), path);
}

void TestReportFile::fullReportBytes()
{
    // Values begin in column 25, the panel currents' in column 29; lines with
    // an empty unit end in a blank; the degree sign is C2 B0.
    const QByteArray expected =
        "2010-08-13 21:38 UTC C8331A007F6605010200B42DE6 K1ABC\r\n"
        "--------------------------------------------------------------------\r\n"
        "Solar Cell Voltage      3.92 V\r\n"
        "Solar Panel 6 Cur (+Z)      320.00 mA\r\n"
        "Solar Panel 2 Cur (+Y)      640.00 mA\r\n"
        "Solar Panel 3 Cur (-X)      796.86 mA\r\n"
        "Solar Panel 4 Cur (-Y)      0.00 mA\r\n"
        "Solar Panel 5 Cur (-Z)      163.14 mA\r\n"
        "EPS Reset Counter       5 \r\n"
        "Power Level             Battery Capacity OK \r\n"
        "Heater Active           Battery Heater ON \r\n"
        "Power Safe Counter      2 \r\n"
        "Emergency Mode Counter  0 \r\n"
        "Battery Voltage         3.53 V\r\n"
        "Battery Current         282.35 mA\r\n"
        "Battery Temperature     -26 \xC2\xB0" "C\r\n"
        "\r\n"
        "\r\n";
    const QByteArray report = BuildReport(WindowContent());
    QCOMPARE(report, expected);
    // Eighteen lines: the header, the dashes, fourteen value lines and two empty lines, which keep
    // this report apart from the next one appended to the same file.
    QCOMPARE(Lines(report).size(), 18);
    QCOMPARE(Lines(report).at(1), QByteArray(68, '-'));
}

void TestReportFile::header_data()
{
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("beacon");
    QTest::addColumn<QString>("callSign");
    QTest::addColumn<QByteArray>("header");

    // The header joins date, time, "UTC", the upper-cased beacon and the call sign with single
    // blanks, so an empty part shows as two blanks in a row or as a trailing blank.
    QTest::newRow("empty call sign ends with the blank after the beacon")
        << "21:38" << SampleBeacon << "" << QByteArray("2010-08-13 21:38 UTC C8331A007F6605010200B42DE6 ");
    QTest::newRow("empty beacon leaves two blanks between UTC and call sign")
        << "21:38" << "" << "K1ABC" << QByteArray("2010-08-13 21:38 UTC  K1ABC");
    QTest::newRow("lower-case beacon upper-cased")
        << "21:38" << "c8331a007f66" << "k1abc" << QByteArray("2010-08-13 21:38 UTC C8331A007F66 k1abc");
    QTest::newRow("emptied time leaves two blanks between date and UTC")
        << "" << "C8" << "K1ABC" << QByteArray("2010-08-13  UTC C8 K1ABC");
    QTest::newRow("typed time as it stands")
        << "1405 local" << "C8" << "K1ABC" << QByteArray("2010-08-13 1405 local UTC C8 K1ABC");
    QTest::newRow("call sign in the system encoding")
        << "21:38" << "C8" << QString::fromUtf8("OH2\xC3\x85X") << QByteArray("2010-08-13 21:38 UTC C8 OH2\xC3\x85X");
    // Each control, format or separator character becomes exactly one blank: ESC and U+202E each
    // turn into a single blank in the bytes.
    QTest::newRow("escape and direction override written as blanks")
        << "21:38" << "C8" << QString::fromUtf16(u"K1\x1B[0m\u202EABC") << QByteArray("2010-08-13 21:38 UTC C8 K1 [0m ABC");
    QTest::newRow("tab and paragraph separator written as blanks")
        << QString::fromUtf16(u"21:38\u2029") << "C8\t33" << "K1ABC" << QByteArray("2010-08-13 21:38  UTC C8 33 K1ABC");
    // A high surrogate with no partner at the end of a text is dropped rather than written, while
    // a whole pair is written as its four UTF-8 bytes.
    QTest::newRow("a lone first half of a pair at the end dropped, as the command line cuts")
        << "21:38" << QString::fromUtf16(u"C8\xD83D") << "K1ABC" << QByteArray("2010-08-13 21:38 UTC C8 K1ABC");
    QTest::newRow("a whole pair kept")
        << "21:38" << QString::fromUtf16(u"C8\U0001F600") << "K1ABC" << QByteArray("2010-08-13 21:38 UTC C8\xF0\x9F\x98\x80 K1ABC");
}

void TestReportFile::header()
{
    QFETCH(QString, time);
    QFETCH(QString, beacon);
    QFETCH(QString, callSign);
    QFETCH(QByteArray, header);

    ReportContent content = WindowContent();
    content.Time = time;
    content.Beacon = beacon;
    content.CallSign = callSign;
    const QList<QByteArray> lines = Lines(BuildReport(content));
    QCOMPARE(lines.size(), 18);
    QCOMPARE(lines.at(0), header);
}

void TestReportFile::valueLinesCarryTextsUnchanged()
{
    // Only the beacon is upper-cased; the value and unit texts go into their lines exactly as
    // given.
    ReportContent content = WindowContent();
    content.Beacon = QStringLiteral("c8331a007f6605010200b42de6");
    content.Values[7] = QStringLiteral("lower case ...");
    content.Units[0] = QStringLiteral("mV");
    const QList<QByteArray> lines = Lines(BuildReport(content));
    QCOMPARE(lines.at(0), QByteArray("2010-08-13 21:38 UTC C8331A007F6605010200B42DE6 K1ABC"));
    QCOMPARE(lines.at(2), QByteArray("Solar Cell Voltage      3.92 mV"));
    QCOMPARE(lines.at(9), QByteArray("Power Level             lower case ... "));
}

void TestReportFile::blankRun_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QByteArray>("line");

    // The run belongs to the field, not to the caption's length.
    QTest::newRow("field 0: six blanks") << 0 << "Cap" << "u" << QByteArray("Cap      7 u");
    // Field 5's caption is short here, yet the run stays six blanks; in the real content "Solar
    // Panel 5 Cur (-Z)" (22 characters) plus six blanks puts its value in column 29.
    QTest::newRow("field 5: six blanks") << 5 << "Cap" << "u" << QByteArray("Cap      7 u");
    // With its real 22-character caption "Emergency Mode Counter", two blanks put field 10's value
    // in column 25, where six blanks after an 18-character caption put the others.
    QTest::newRow("field 10: two blanks") << 10 << "Cap" << "u" << QByteArray("Cap  7 u");
    QTest::newRow("field 12: six blanks") << 12 << "Cap" << "u" << QByteArray("Cap      7 u");
    QTest::newRow("field 13: five blanks") << 13 << "Cap" << "u" << QByteArray("Cap     7 u");
    QTest::newRow("field 6 without unit ends with a blank")
        << 6 << "EPS Reset Counter " << "" << QByteArray("EPS Reset Counter       7 ");
    QTest::newRow("field 7 without unit ends with a blank")
        << 7 << "Power Level       " << "" << QByteArray("Power Level             7 ");
    QTest::newRow("field 8 without unit ends with a blank")
        << 8 << "Heater Active     " << "" << QByteArray("Heater Active           7 ");
    QTest::newRow("field 9 without unit ends with a blank")
        << 9 << "Power Safe Counter" << "" << QByteArray("Power Safe Counter      7 ");
    QTest::newRow("field 10 without unit ends with a blank")
        << 10 << "Emergency Mode Counter" << "" << QByteArray("Emergency Mode Counter  7 ");
}

void TestReportFile::blankRun()
{
    QFETCH(int, field);
    QFETCH(QString, caption);
    QFETCH(QString, unit);
    QFETCH(QByteArray, line);

    ReportContent content = WindowContent();
    content.Captions[field] = caption;
    content.Values[field] = QStringLiteral("7");
    content.Units[field] = unit;
    QCOMPARE(Lines(BuildReport(content)).at(2 + field), line);
}

void TestReportFile::twoSavesGiveOneFileOf36Lines()
{
    const ReportContent first = WindowContent();
    ReportContent second = first;
    second.Beacon = QStringLiteral("C8");

    // Both saves derive the same name from the same date and time, so the second appends to the
    // first one's file instead of making another.
    const SaveResult one = AppendReport(dir->path(), first);
    const SaveResult two = AppendReport(dir->path(), second);
    const QString path = dir->filePath(QStringLiteral("tarnel_13201-0_2138.txt"));
    QVERIFY2(one.Ok, qPrintable(one.Error));
    QVERIFY2(two.Ok, qPrintable(two.Error));
    QCOMPARE(one.Path, path);
    QCOMPARE(two.Path, path);
    QCOMPARE(one.Error, QString());
    QCOMPARE(Entries(dir->path()), QStringList{QStringLiteral("tarnel_13201-0_2138.txt")});

    const QByteArray bytes = ReadAll(path);
    QCOMPARE(bytes, BuildReport(first) + BuildReport(second));
    const QList<QByteArray> lines = Lines(bytes);
    QCOMPARE(lines.size(), 36);
    // The two empty lines end the first report, so the second report's header follows at index 18.
    QCOMPARE(lines.at(16), QByteArray());
    QCOMPARE(lines.at(17), QByteArray());
    QCOMPARE(lines.at(18), QByteArray("2010-08-13 21:38 UTC C8 K1ABC"));
}

void TestReportFile::differentMonthsShareAFile()
{
    ReportContent august = WindowContent();
    ReportContent september = august;
    september.Date = QStringLiteral("2010-09-13");
    // August and September both give the month piece "-0", so the second save lands in the first
    // one's file.
    QVERIFY(AppendReport(dir->path(), august).Ok);
    QVERIFY(AppendReport(dir->path(), september).Ok);
    QCOMPARE(Entries(dir->path()), QStringList{QStringLiteral("tarnel_13201-0_2138.txt")});
    const QList<QByteArray> lines = Lines(ReadAll(dir->filePath(QStringLiteral("tarnel_13201-0_2138.txt"))));
    QCOMPARE(lines.size(), 36);
    QVERIFY(lines.at(0).startsWith("2010-08-13 21:38 UTC"));
    QVERIFY(lines.at(18).startsWith("2010-09-13 21:38 UTC"));
}

void TestReportFile::savingKeepsEarlierContent()
{
    const QString path = dir->filePath(QStringLiteral("tarnel_13201-0_2138.txt"));
    const QByteArray earlier("written by hand, no line end");
    QVERIFY(WriteAll(path, earlier));
    // The directory is passed with a closing slash, and the report lands right after the
    // hand-written bytes with nothing inserted between them.
    QVERIFY(AppendReport(dir->path() + u'/', WindowContent()).Ok);
    QCOMPARE(ReadAll(path), earlier + BuildReport(WindowContent()));
}

void TestReportFile::separatorIsRefused_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("character");

    const QString slash = QStringLiteral("\"/\"");
    const QString backslash = QStringLiteral("\"\\\"");
    // Positions count from 1 within the field's text, as the message shows them: in "2/:38" the
    // slash is character 2.
    QTest::newRow("slash in the hour") << "2010-08-13" << "2/:38" << "time" << 2 << slash;
    QTest::newRow("slash climbing out of the directory") << "2010-08-13" << "/../x" << "time" << 1 << slash;
    QTest::newRow("backslash in the minutes") << "2010-08-13" << "21:3\\" << "time" << 5 << backslash;
    QTest::newRow("backslash climbing out") << "2010-08-13" << "\\..\\x" << "time" << 1 << backslash;
    QTest::newRow("slash in the date's month") << "2010/08/13" << "21:38" << "date" << 5 << slash;
    QTest::newRow("slash in the date's day") << "2010-08-1/" << "21:38" << "date" << 10 << slash;
    QTest::newRow("null character in the time")
        << "2010-08-13" << QStringView(u"2\u00001:38", 6).toString() << "time" << 2 << "U+0000, a control character";
    QTest::newRow("escape in the minutes") << "2010-08-13" << "21:3\x1B" << "time" << 5 << "U+001B, a control character";
    QTest::newRow("tab in the year") << "20\t0-08-13" << "21:38" << "date" << 3 << "U+0009, a control character";
    QTest::newRow("C1 control in the day") << QString::fromUtf16(u"2010-08-\u00851") << "21:38" << "date" << 9
                                           << "U+0085, a control character";
    QTest::newRow("line separator in the minutes")
        << "2010-08-13" << QString::fromUtf16(u"21:\u20288") << "time" << 4 << "U+2028, a line separator";
    QTest::newRow("right-to-left override in the day") << QString::fromUtf16(u"2010-08-\u202E1") << "21:38" << "date" << 9
                                                       << "U+202E, a direction embedding or override";
    // The emoji is a surrogate pair at positions 5 and 6; position 5 belongs to the name and holds
    // only the pair's first half, U+D83D.
    QTest::newRow("an emoji cut in half by the end of the minutes")
        << "2010-08-13" << QString::fromUtf16(u"21:3\U0001F600") << "time" << 5 << "U+D83D, half of a character";
    // Time character 1 is part of the name, so a direction isolate there is refused.
    QTest::newRow("direction isolate before the hour")
        << "2010-08-13" << QString::fromUtf16(u"\u206621:38") << "time" << 1 << "U+2066, a direction isolate";
}

void TestReportFile::separatorIsRefused()
{
    QFETCH(QString, date);
    QFETCH(QString, time);
    QFETCH(QString, field);
    QFETCH(int, position);
    QFETCH(QString, character);

    // The report directory sits one level down, so a name escaping it would
    // show up in the temporary directory.
    const QString reports = dir->filePath(QStringLiteral("app"));
    QVERIFY(QDir().mkdir(reports));
    ReportContent content = WindowContent();
    content.Date = date;
    content.Time = time;
    const SaveResult result = AppendReport(reports, content);
    QVERIFY(!result.Ok);
    // The refusal comes before any file is made: no path is returned and, as checked below, only
    // the app directory exists.
    QCOMPARE(result.Path, QString());
    // The message shows the text as typed, the control character as a
    // blank, so that it cannot turn the message round.
    QString shown = field == u"time" ? time : date;
    // Only the rows whose character cannot be shown get a blank at that 1-based position; slashes
    // and backslashes are shown as typed.
    if (character.contains(u"control") || character.contains(u"direction") || character.contains(u"separator"))
        shown[position - 1] = u' ';
    // The expected text is matched as a part of result.Error, so words around it may differ.
    const QString expected = QStringLiteral("character %1 of the %2 \"%3\" is %4, which cannot be part of the report's file name")
                                 .arg(QString::number(position), field, shown, character);
    QVERIFY2(result.Error.contains(expected), qPrintable(result.Error + QStringLiteral("\nexpected: ") + expected));
    QCOMPARE(Entries(dir->path()), QStringList{QStringLiteral("app")});

    // A valid date and time into the same directory then succeeds, so the refusal left nothing
    // that blocks the next save.
    content.Date = QStringLiteral("2010-08-13");
    content.Time = QStringLiteral("21:38");
    QVERIFY(AppendReport(reports, content).Ok);
    QCOMPARE(ReadAll(reports + QStringLiteral("/tarnel_13201-0_2138.txt")), BuildReport(content));
}

void TestReportFile::charactersOutsideTheNameAreFree_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QByteArray>("header");

    // Only date characters 1-3, 5-6 and 9-12 and time characters 1-2 and 4-5
    // make the name.
    QTest::newRow("text after the minutes") << "2010-08-13" << "21:38 SSB/CW" << QByteArray("2010-08-13 21:38 SSB/CW UTC");
    QTest::newRow("backslash as the time's separator") << "2010-08-13" << "21\\38" << QByteArray("2010-08-13 21\\38 UTC");
    QTest::newRow("tab after the minutes, written as a blank") << "2010-08-13" << "21:38\tlocal"
                                                               << QByteArray("2010-08-13 21:38 local UTC");
    QTest::newRow("an emoji after the minutes") << "2010-08-13" << QString::fromUtf16(u"21:38\U0001F600")
                                                << QByteArray("2010-08-13 21:38\xF0\x9F\x98\x80 UTC");
    // The date's fourth character is the year's last digit, which the name never uses, so a slash
    // there is allowed and kept in the header.
    QTest::newRow("slash as the date's fourth character") << "201/-08-13" << "21:38" << QByteArray("201/-08-13 21:38 UTC");
}

void TestReportFile::charactersOutsideTheNameAreFree()
{
    QFETCH(QString, date);
    QFETCH(QString, time);
    QFETCH(QByteArray, header);

    ReportContent content = WindowContent();
    content.Date = date;
    content.Time = time;
    const SaveResult saved = AppendReport(dir->path(), content);
    QVERIFY2(saved.Ok, qPrintable(saved.Error));
    QCOMPARE(saved.Path, dir->filePath(QStringLiteral("tarnel_13201-0_2138.txt")));
    QCOMPARE(Entries(dir->path()), QStringList{QStringLiteral("tarnel_13201-0_2138.txt")});
    const QByteArray bytes = ReadAll(saved.Path);
    QCOMPARE(bytes, BuildReport(content));
    // The header is followed by a blank and the beacon, so the expected header plus one blank must
    // start the file.
    QVERIFY2(bytes.startsWith(header + ' '), bytes.left(60).constData());
}

void TestReportFile::folderOfProgramPath_data()
{
    QTest::addColumn<QByteArray>("program");
    QTest::addColumn<QByteArray>("folder");

    QTest::newRow("installed program") << QByteArray("/opt/tarnel/tarnel-decode") << QByteArray("/opt/tarnel");
    QTest::newRow("bytes that are not UTF-8 stay") << QByteArray("/tmp/bad\xFF-dir/prog") << QByteArray("/tmp/bad\xFF-dir");
    QTest::newRow("a closing backslash is part of the folder") << QByteArray("/tmp/dir\\/prog") << QByteArray("/tmp/dir\\");
    // The folder is everything before the last slash, as raw bytes; a program in the root keeps
    // "/", and a name without a slash gives empty bytes.
    QTest::newRow("a program in the root") << QByteArray("/prog") << QByteArray("/");
    QTest::newRow("no folder at all") << QByteArray("prog") << QByteArray();
    QTest::newRow("nothing") << QByteArray() << QByteArray();
}

void TestReportFile::folderOfProgramPath()
{
    QFETCH(QByteArray, program);
    QFETCH(QByteArray, folder);
    QCOMPARE(FolderOfProgramPath(program), folder);
}

void TestReportFile::programFolderIsTheRunningExecutables()
{
    QString error;
    // ProgramFolder returns the running executable's directory as encoded bytes and leaves error
    // empty when it succeeds.
    QCOMPARE(ProgramFolder(error), QFile::encodeName(QCoreApplication::applicationDirPath()));
    QCOMPARE(error, QString());

    // Without a folder nothing is written, and never into the root.
    const QByteArray data = QFile::encodeName(dir->filePath(QStringLiteral("data")));
    // Both entry points get empty program folder bytes; neither may save anywhere, and the data
    // folder stays absent, as the final Entries check shows.
    for (const SaveResult &result : {AppendReportInFolder(QByteArray(), WindowContent()),
                                     AppendReportBesideProgram(QByteArray(), data, WindowContent())}) {
        QVERIFY(!result.Ok);
        QVERIFY2(result.Error.startsWith(QStringLiteral("The report was not saved: ")), qPrintable(result.Error));
    }
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tarnel_13201-0_2138.txt")));
    QCOMPARE(Entries(dir->path()), QStringList());
}

#ifdef Q_OS_UNIX
void TestReportFile::failureChangesNothing_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<bool>("earlierFile");
    QTest::addColumn<QString>("reason");

    QTest::newRow("a folder where the file goes")
        << Fault::DirectoryInPlace << false << "a folder stands where the file goes (Is a directory)";
    QTest::newRow("a link to a device is not written")
        << Fault::LinkToFullDevice << false << "it is a device, not a regular file";
    QTest::newRow("a FIFO without a reader does not hang")
        << Fault::FifoWithoutReader << false << "it is not a regular file (No such device or address)";
    QTest::newRow("a FIFO whose reader does not read is not written")
        << Fault::FifoWithIdleReader << false << "it is a pipe (FIFO), not a regular file";
    QTest::newRow("a name too long") << Fault::NameTooLong << false << "the name is too long (File name too long)";
    QTest::newRow("disk full part way names the cause")
        << Fault::DiskFullPartWay << true << "the disk is full (No space left on device)";
    // Without an earlier file the save must leave no new file behind, since Entries has to match
    // the listing taken before the save.
    QTest::newRow("disk full on a new file leaves no file") << Fault::DiskFullPartWay << false << "the disk is full";
    QTest::newRow("a write failing after part of the report")
        << Fault::FailAfterPart << true << "the disk reported an error (Input/output error)";
    QTest::newRow("a write that takes nothing") << Fault::WriteTakesNothing << true << "only 0 of";
    QTest::newRow("a file size limit below the file's size")
        << Fault::FileSizeLimit << true << "the file is too large (File too large)";
    QTest::newRow("a file size limit inside a new file's report leaves no file")
        << Fault::FileSizeLimit << false << "the file is too large";
    QTest::newRow("another program holds the lock")
        << Fault::LockHeld << true << "the report file is in use by another program";
    QTest::newRow("the file is the input being read") << Fault::InputIsTheFile << true << "it is also the input being read";
}

void TestReportFile::failureChangesNothing()
{
    QFETCH(Fault, fault);
    QFETCH(bool, earlierFile);
    QFETCH(QString, reason);

    const ReportContent content = WindowContent();
    const QString path = dir->filePath(QStringLiteral("tarnel_13201-0_2138.txt"));
    const QByteArray pathBytes = QFile::encodeName(path);
    // A whole report plus a tail without line end, so any partial append or truncation shows as
    // changed bytes.
    const QByteArray earlier = earlierFile ? BuildReport(WindowContent()) + "earlier" : QByteArray();
    if (earlierFile)
        QVERIFY(WriteAll(path, earlier));
    QString directory = dir->path();
    AppendOptions options;
    Descriptor other;
    // Reset so that WriteHalfThenDiskFull writes on its first call in this row.
    writeCalls = 0;

    switch (fault) {
    case Fault::DirectoryInPlace:
        // A directory at the report's exact path; opening it for writing gives EISDIR, the "Is a
        // directory" in the expected reason.
        QVERIFY(QDir().mkdir(path));
        break;
    case Fault::LinkToFullDevice:
        // Writing /dev/full fails as a full disk would; it is not written at all.
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), path));
        break;
    case Fault::FifoWithoutReader:
    case Fault::FifoWithIdleReader:
        // With no reader, opening the FIFO for writing either blocks or, without blocking, fails
        // with ENXIO, whose text the expected reason contains.
        QCOMPARE(::mkfifo(pathBytes.constData(), 0600), 0);
        if (fault == Fault::FifoWithIdleReader) {
            // The reader opens without blocking and then never reads, so the pipe could take
            // bytes; the read after the save shows that none arrived.
            other.fd = ::open(pathBytes.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            QVERIFY(other.fd >= 0);
        }
        break;
    case Fault::NameTooLong:
        // The name pieces hold at most nine characters of the texts, so only
        // the directory can make a path component too long.
        directory = dir->filePath(QString(300, u'd'));
        break;
    case Fault::DiskFullPartWay:
        options.Write = WriteHalfThenDiskFull;
        break;
    case Fault::FailAfterPart:
        options.Write = WriteHalfThenFail;
        break;
    case Fault::WriteTakesNothing:
        options.Write = WriteNothing;
        break;
    case Fault::FileSizeLimit:
        break;
    case Fault::LockHeld:
    case Fault::InputIsTheFile:
        // Another open file description: for flock, another program.
        other.fd = ::open(pathBytes.constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(other.fd >= 0);
        // LockHeld keeps an exclusive flock on this descriptor for the whole save; InputIsTheFile
        // instead passes the same file, opened only for reading, as the save's input.
        if (fault == Fault::LockHeld)
            QCOMPARE(::flock(other.fd, LOCK_EX), 0);
        else
            options.Input = RegularFileOn(other.fd);
        break;
    }
    // Taken after setup and before the save, so the directory, link or FIFO made for the row is
    // expected to remain.
    const QStringList entries = Entries(dir->path());

    QElapsedTimer timer;
    timer.start();
    std::optional<FileSizeLimit> limit;
    // At the earlier file's size the first write fails; a new file takes a
    // part of the report first.
    if (fault == Fault::FileSizeLimit)
        limit.emplace(earlierFile ? rlim_t(earlier.size()) : rlim_t(100));
    const SaveResult failed = AppendReport(directory, content, options);
    // The earlier limit and SIGXFSZ handler are restored right after the call, before any check
    // writes files.
    limit.reset();
    const qint64 elapsed = timer.elapsed();

    const QString expectedPath = directory + QStringLiteral("/tarnel_13201-0_2138.txt");
    QVERIFY(!failed.Ok);
    QCOMPARE(failed.Path, expectedPath);
    // The message must name the full path in double quotes as well as give the reason.
    QVERIFY2(failed.Error.contains(u'"' + expectedPath + u'"'), qPrintable(failed.Error));
    QVERIFY2(failed.Error.contains(reason), qPrintable(failed.Error));

    // Nothing changed: the same entries (no file made for nothing stays),
    // the earlier bytes, nothing sent to a reader; the lock was tried for
    // its whole time before the save gave up.
    QCOMPARE(Entries(dir->path()), entries);
    if (earlierFile)
        QCOMPARE(ReadAll(path), earlier);
    if (fault == Fault::FifoWithIdleReader) {
        char byte = 0;
        // On the idle reader, 0 or -1 with an empty pipe means no byte of the report reached it.
        QVERIFY(::read(other.fd, &byte, 1) <= 0);
    }
    // The save must have waited the whole LockWaitMs before giving up, not failed at the first
    // refused lock.
    if (fault == Fault::LockHeld)
        QVERIFY2(elapsed >= LockWaitMs, qPrintable(QString::number(elapsed)));

    // Once the cause is gone the next save works.
    ::close(other.fd);
    // Set back to -1 after the close above, which for rows without another descriptor is close(-1)
    // and just fails with EBADF, so Descriptor does not close the number again.
    other.fd = -1;
    if (fault == Fault::DirectoryInPlace)
        QVERIFY(QDir().rmdir(path));
    if (fault == Fault::LinkToFullDevice || fault == Fault::FifoWithoutReader || fault == Fault::FifoWithIdleReader)
        QVERIFY(QFile::remove(path));
    // The retry goes to dir->path() rather than directory, so the NameTooLong row saves to the
    // normal place.
    const SaveResult saved = AppendReport(dir->path(), content);
    QVERIFY2(saved.Ok, qPrintable(saved.Error));
    QCOMPARE(ReadAll(path), earlier + BuildReport(content));
}

void TestReportFile::interruptedWriteIsRetried()
{
    // Reset so that the hook's first two calls fail again.
    interruptions = 0;
    const SaveResult saved = AppendReport(dir->path(), WindowContent(), Writing(InterruptTwiceThenWrite));
    QVERIFY2(saved.Ok, qPrintable(saved.Error));
    // Two EINTR failures were taken and the report still arrived whole.
    QCOMPARE(interruptions, 2);
    QCOMPARE(ReadAll(saved.Path), BuildReport(WindowContent()));
}

void TestReportFile::appendWaitsForTheLock()
{
    const QString path = dir->filePath(QStringLiteral("tarnel_13201-0_2138.txt"));
    // Created and locked here first through a separate open file description, so the save in the
    // thread has to wait for it.
    const int other = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY(other >= 0);
    QCOMPARE(::flock(other, LOCK_EX), 0);

    SaveResult saved;
    // The lambda writes saved by reference; it is read only after the thread has finished.
    std::unique_ptr<QThread> thread(QThread::create([&] { saved = AppendReport(dir->path(), WindowContent()); }));
    thread->start();
    // After 300 ms with the lock held, the thread must still be running and the file still empty.
    const bool finishedWhileLocked = thread->wait(QDeadlineTimer(300));
    const qint64 sizeWhileLocked = QFileInfo(path).size();
    ::flock(other, LOCK_UN);
    ::close(other);
    // Once unlocked, the save gets up to ten seconds to take the lock and finish.
    QVERIFY(thread->wait(QDeadlineTimer(10000)));

    QVERIFY(!finishedWhileLocked);
    QCOMPARE(sizeWhileLocked, 0);
    QVERIFY2(saved.Ok, qPrintable(saved.Error));
    QCOMPARE(ReadAll(path), BuildReport(WindowContent()));
}

void TestReportFile::writeHappensUnderTheLock()
{
    lockHeldDuringWrite = -1;
    const SaveResult saved = AppendReport(dir->path(), WindowContent(), Writing(WriteCheckingLock));
    QVERIFY2(saved.Ok, qPrintable(saved.Error));
    // 1 shows that a second open file description could not take the lock while the hook was
    // writing, so the save held it during the write.
    QCOMPARE(lockHeldDuringWrite, 1);
    QCOMPARE(ReadAll(saved.Path), BuildReport(WindowContent()));
}

void TestReportFile::folderNamesAreTheFileSystemsBytes_data()
{
    QTest::addColumn<QByteArray>("folder");
    QTest::newRow("a name that is not UTF-8") << QByteArray("bad\xFF-dir");
    QTest::newRow("a name ending in a backslash") << QByteArray("dir\\");
}

void TestReportFile::folderNamesAreTheFileSystemsBytes()
{
    QFETCH(QByteArray, folder);
    const QByteArray parent = QFile::encodeName(dir->path());
    const QByteArray reports = parent + '/' + folder;
    // The folder is made with mkdir from these raw bytes, and the save must use them as they
    // stand.
    QCOMPARE(::mkdir(reports.constData(), 0700), 0);

    const SaveResult saved = AppendReportInFolder(reports, WindowContent());
    QVERIFY2(saved.Ok, qPrintable(saved.Error));
    const QByteArray file = reports + "/tarnel_13201-0_2138.txt";
    // FilePath holds the exact bytes; Path is their decoded text.
    QCOMPARE(saved.FilePath, file);
    QCOMPARE(saved.Path, QFile::decodeName(file));

    // The report is in that very folder, and nowhere beside it.
    Descriptor report{::open(file.constData(), O_RDONLY | O_CLOEXEC)};
    QVERIFY(report.fd >= 0);
    const QByteArray expected = BuildReport(WindowContent());
    // One byte more than the report is requested, so a longer file would show in read's count.
    QByteArray bytes(expected.size() + 1, '\0');
    QCOMPARE(::read(report.fd, bytes.data(), size_t(bytes.size())), ssize_t(expected.size()));
    QCOMPARE(bytes.left(expected.size()), expected);
    // NameBytes reads raw names, so the folder is seen even where QDir would skip it, and it must
    // be the parent's only entry.
    QCOMPARE(NameBytes(parent), QList<QByteArray>{folder});
    QCOMPARE(NameBytes(reports), QList<QByteArray>{"tarnel_13201-0_2138.txt"});

    // QTemporaryDir cannot remove what it cannot name.
    QCOMPARE(::unlink(file.constData()), 0);
    QCOMPARE(::rmdir(reports.constData()), 0);
}

void TestReportFile::closedProgramFolderFallsBackToTheDataFolder()
{
    // A folder this user may not write: a read-only one, or for root, whom
    // permissions do not stop, /sys.
    QByteArray closed = "/sys";
    if (::geteuid() != 0) {
        closed = QFile::encodeName(dir->filePath(QStringLiteral("program")));
        QCOMPARE(::mkdir(closed.constData(), 0555), 0);
    }
    const QByteArray probe = closed + "/tarnel_probe.txt";
    // If this user can still create a file there, there is no refusing folder and the test is
    // skipped; the probe is removed first.
    if (const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); fd >= 0) {
        ::close(fd);
        ::unlink(probe.constData());
        QSKIP("no folder at hand refuses this user's files");
    }

    // The data folder does not exist yet: it is made.
    const QByteArray data = QFile::encodeName(dir->filePath(QStringLiteral("home/share/")) + QLatin1StringView(DataFolderName));
    const ReportContent content = WindowContent();
    // Two saves: the first makes the data folder, the second appends to the same file, so the file
    // holds the report repeated save times.
    for (int save = 1; save <= 2; ++save) {
        const SaveResult saved = AppendReportBesideProgram(closed, data, content);
        QVERIFY2(saved.Ok, qPrintable(saved.Error));
        QCOMPARE(saved.FilePath, data + "/tarnel_13201-0_2138.txt");
        // The note must quote both the refused program folder and the data folder that took the
        // report.
        QVERIFY2(saved.Note.contains(u'"' + QFile::decodeName(closed) + u'"') && saved.Note.contains(u'"' + QFile::decodeName(data) + u'"'),
                 qPrintable(saved.Note));
        QCOMPARE(ReadAll(saved.Path), BuildReport(content).repeated(save));
    }

    // A program folder that lets the report in comes first, without a note.
    const QByteArray open = QFile::encodeName(dir->filePath(QStringLiteral("open")));
    QCOMPARE(::mkdir(open.constData(), 0700), 0);
    const SaveResult saved = AppendReportBesideProgram(open, data, content);
    QVERIFY2(saved.Ok, qPrintable(saved.Error));
    QCOMPARE(saved.FilePath, open + "/tarnel_13201-0_2138.txt");
    QCOMPARE(saved.Note, QString());
}
#endif

// The tests need a QCoreApplication, for example for applicationDirPath, but no GUI.
QTEST_GUILESS_MAIN(TestReportFile)
#include "tst_report_file.moc"
