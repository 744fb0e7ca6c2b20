#include "common/test_files.h"
#include "records/report_file.h"

#include <QtTest>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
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
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(root).relativeFilePath(it.next());
    entries.sort();
    return entries;
}

#ifdef Q_OS_UNIX
int interruptions = 0;

qint64 WriteHalf(int fd, const char *data, qint64 size)
{
    return ::write(fd, data, size_t(size / 2));
}

qint64 WriteHalfThenFail(int fd, const char *data, qint64 size)
{
    if (::write(fd, data, size_t(size / 2)) < 0)
        return -1;
    errno = EIO;
    return -1;
}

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

enum class Fault { DirectoryInPlace, LinkToFullDevice, FifoInPlace, NameTooLong, ShortWrite, FailAfterPart };
#endif

} // namespace

#ifdef Q_OS_UNIX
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
#ifdef Q_OS_UNIX
    void failureLeavesEarlierBytes_data();
    void failureLeavesEarlierBytes();
    void interruptedWriteIsRetried();
    void appendWaitsForTheLock();
    void writeHappensUnderTheLock();
#endif

private:
    std::unique_ptr<QTemporaryDir> dir;
};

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

    QTest::newRow("worked example") << "2010-08-13" << "21:38" << "tarnel_13201-0_2138.txt";
    QTest::newRow("September shares August's name") << "2010-09-13" << "21:38" << "tarnel_13201-0_2138.txt";
    QTest::newRow("months 10 to 12 give -1") << "2010-10-13" << "21:38" << "tarnel_13201-1_2138.txt";
    QTest::newRow("years with the same first three digits share") << "2019-08-13" << "21:38"
                                                                  << "tarnel_13201-0_2138.txt";
    QTest::newRow("next decade differs") << "2020-08-13" << "21:38" << "tarnel_13202-0_2138.txt";
    QTest::newRow("emptied time: underscore then extension") << "2010-08-13" << "" << "tarnel_13201-0_.txt";
    QTest::newRow("one-digit hour puts the colon into the name") << "2010-08-13" << "9:05"
                                                                 << "tarnel_13201-0_9:5.txt";
    QTest::newRow("time typed without separator") << "2010-08-13" << "1405" << "tarnel_13201-0_145.txt";
    QTest::newRow("time with seconds") << "2010-08-13" << "21:38:59" << "tarnel_13201-0_2138.txt";
    QTest::newRow("one-character time") << "2010-08-13" << "2" << "tarnel_13201-0_2.txt";
    QTest::newRow("three-character time") << "2010-08-13" << "213" << "tarnel_13201-0_21.txt";
    QTest::newRow("nine-character date") << "2010-08-1" << "21:38" << "tarnel_1201-0_2138.txt";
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
    QCOMPARE(Lines(report).size(), 18);
    QCOMPARE(Lines(report).at(1), QByteArray(68, '-'));
}

void TestReportFile::header_data()
{
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("beacon");
    QTest::addColumn<QString>("callSign");
    QTest::addColumn<QByteArray>("header");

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
    QTest::newRow("field 5: six blanks") << 5 << "Cap" << "u" << QByteArray("Cap      7 u");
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
    QCOMPARE(lines.at(16), QByteArray());
    QCOMPARE(lines.at(17), QByteArray());
    QCOMPARE(lines.at(18), QByteArray("2010-08-13 21:38 UTC C8 K1ABC"));
}

void TestReportFile::differentMonthsShareAFile()
{
    ReportContent august = WindowContent();
    ReportContent september = august;
    september.Date = QStringLiteral("2010-09-13");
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
    QVERIFY(AppendReport(dir->path() + u'/', WindowContent()).Ok);
    QCOMPARE(ReadAll(path), earlier + BuildReport(WindowContent()));
}

void TestReportFile::separatorIsRefused_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("field");

    QTest::newRow("slash in the time") << "2010-08-13" << "21/38" << "time";
    QTest::newRow("slash climbing out of the directory") << "2010-08-13" << "/../x" << "time";
    QTest::newRow("backslash in the time") << "2010-08-13" << "21\\38" << "time";
    QTest::newRow("backslash climbing out") << "2010-08-13" << "\\..\\x" << "time";
    QTest::newRow("slash in the date") << "2010/08/13" << "21:38" << "date";
    QTest::newRow("null character in the time") << "2010-08-13" << QStringView(u"2\u00001:38", 6).toString() << "time";
}

void TestReportFile::separatorIsRefused()
{
    QFETCH(QString, date);
    QFETCH(QString, time);
    QFETCH(QString, field);

    // The report directory sits one level down, so a name escaping it would
    // show up in the temporary directory.
    const QString reports = dir->filePath(QStringLiteral("app"));
    QVERIFY(QDir().mkdir(reports));
    ReportContent content = WindowContent();
    content.Date = date;
    content.Time = time;
    const SaveResult result = AppendReport(reports, content);
    QVERIFY(!result.Ok);
    QCOMPARE(result.Path, QString());
    QVERIFY2(result.Error.contains(QStringLiteral("the %1 \"%2\"").arg(field, field == u"time" ? time : date)),
             qPrintable(result.Error));
    QCOMPARE(Entries(dir->path()), QStringList{QStringLiteral("app")});

    content.Date = QStringLiteral("2010-08-13");
    content.Time = QStringLiteral("21:38");
    QVERIFY(AppendReport(reports, content).Ok);
    QCOMPARE(ReadAll(reports + QStringLiteral("/tarnel_13201-0_2138.txt")), BuildReport(content));
}

#ifdef Q_OS_UNIX
void TestReportFile::failureLeavesEarlierBytes_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("reason");

    QTest::newRow("directory standing where the file goes") << Fault::DirectoryInPlace << "Is a directory";
    QTest::newRow("disk full") << Fault::LinkToFullDevice << "No space left on device";
    QTest::newRow("FIFO without a reader does not hang") << Fault::FifoInPlace << "No such device or address";
    QTest::newRow("name too long") << Fault::NameTooLong << "File name too long";
    QTest::newRow("write stops half way") << Fault::ShortWrite << "";
    QTest::newRow("write fails after part of the report") << Fault::FailAfterPart << "Input/output error";
}

void TestReportFile::failureLeavesEarlierBytes()
{
    QFETCH(Fault, fault);
    QFETCH(QString, reason);

    const ReportContent content = WindowContent();
    const QByteArray report = BuildReport(content);
    const QString path = dir->filePath(QStringLiteral("tarnel_13201-0_2138.txt"));
    const QByteArray pathBytes = QFile::encodeName(path);
    QString directory = dir->path();
    QByteArray earlier;
    WriteCall write = nullptr;

    switch (fault) {
    case Fault::DirectoryInPlace:
        QVERIFY(QDir().mkdir(path));
        break;
    case Fault::LinkToFullDevice:
        QVERIFY(QFile::exists(QStringLiteral("/dev/full")));
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), path));
        break;
    case Fault::FifoInPlace:
        QCOMPARE(::mkfifo(pathBytes.constData(), 0600), 0);
        break;
    case Fault::NameTooLong:
        // The name pieces hold at most nine characters of the texts, so only
        // the directory can make a path component too long.
        directory = dir->filePath(QString(300, u'd'));
        break;
    case Fault::ShortWrite:
        reason = QStringLiteral("only %1 of %2 bytes could be written").arg(report.size() / 2).arg(report.size());
        write = WriteHalf;
        earlier = BuildReport(WindowContent()) + "earlier";
        QVERIFY(WriteAll(path, earlier));
        break;
    case Fault::FailAfterPart:
        write = WriteHalfThenFail;
        earlier = "earlier report\r\n";
        QVERIFY(WriteAll(path, earlier));
        break;
    }

    const QString expectedPath = directory + QStringLiteral("/tarnel_13201-0_2138.txt");
    const SaveResult failed = AppendReport(directory, content, write);
    QVERIFY(!failed.Ok);
    QCOMPARE(failed.Path, expectedPath);
    QVERIFY2(failed.Error.contains(u'"' + expectedPath + u'"'), qPrintable(failed.Error));
    QVERIFY2(failed.Error.contains(reason), qPrintable(failed.Error));

    // Nothing changed, then the cause goes away and the next save works.
    switch (fault) {
    case Fault::DirectoryInPlace:
        QCOMPARE(Entries(dir->path()), QStringList{QStringLiteral("tarnel_13201-0_2138.txt")});
        QVERIFY(QDir().rmdir(path));
        break;
    case Fault::LinkToFullDevice:
        QCOMPARE(QFileInfo(path).symLinkTarget(), QStringLiteral("/dev/full"));
        QVERIFY(QFile::remove(path));
        break;
    case Fault::FifoInPlace:
        QVERIFY(QFileInfo(path).exists() && !QFileInfo(path).isFile());
        QVERIFY(QFile::remove(path));
        break;
    case Fault::NameTooLong:
        QCOMPARE(Entries(dir->path()), QStringList());
        break;
    case Fault::ShortWrite:
    case Fault::FailAfterPart:
        QCOMPARE(ReadAll(path), earlier);
        break;
    }
    const SaveResult saved = AppendReport(dir->path(), content);
    QVERIFY2(saved.Ok, qPrintable(saved.Error));
    QCOMPARE(ReadAll(path), earlier + report);
}

void TestReportFile::interruptedWriteIsRetried()
{
    interruptions = 0;
    const SaveResult saved = AppendReport(dir->path(), WindowContent(), InterruptTwiceThenWrite);
    QVERIFY2(saved.Ok, qPrintable(saved.Error));
    QCOMPARE(interruptions, 2);
    QCOMPARE(ReadAll(saved.Path), BuildReport(WindowContent()));
}

void TestReportFile::appendWaitsForTheLock()
{
    const QString path = dir->filePath(QStringLiteral("tarnel_13201-0_2138.txt"));
    const int other = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY(other >= 0);
    QCOMPARE(::flock(other, LOCK_EX), 0);

    SaveResult saved;
    std::unique_ptr<QThread> thread(QThread::create([&] { saved = AppendReport(dir->path(), WindowContent()); }));
    thread->start();
    const bool finishedWhileLocked = thread->wait(QDeadlineTimer(300));
    const qint64 sizeWhileLocked = QFileInfo(path).size();
    ::flock(other, LOCK_UN);
    ::close(other);
    QVERIFY(thread->wait(QDeadlineTimer(10000)));

    QVERIFY(!finishedWhileLocked);
    QCOMPARE(sizeWhileLocked, 0);
    QVERIFY2(saved.Ok, qPrintable(saved.Error));
    QCOMPARE(ReadAll(path), BuildReport(WindowContent()));
}

void TestReportFile::writeHappensUnderTheLock()
{
    lockHeldDuringWrite = -1;
    const SaveResult saved = AppendReport(dir->path(), WindowContent(), WriteCheckingLock);
    QVERIFY2(saved.Ok, qPrintable(saved.Error));
    QCOMPARE(lockHeldDuringWrite, 1);
    QCOMPARE(ReadAll(saved.Path), BuildReport(WindowContent()));
}
#endif

QTEST_GUILESS_MAIN(TestReportFile)
#include "tst_report_file.moc"
