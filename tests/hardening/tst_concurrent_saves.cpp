// Two programs saving to the same report file at the same moment: every
// report must arrive whole, none torn or interleaved line by line.

#include "common/test_files.h"
#include "decoder/value_field_names.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <memory>
#include <numeric>
#include <vector>

namespace {

constexpr int ReportsPerWriter = 1000;
constexpr int LinesPerReport = 18;
const QString ReportName = QStringLiteral("tarnel_13201-0_2138.txt");

/// Who does the saving.
enum class Writer {
    SaveLoop,     ///< append_reports: AppendReport in a loop, as the window saves
    DecodeSave,   ///< tarnel-decode --save reading beacons from standard input
};

/// The beacon of report number i from tarnel-decode: the number in hex,
/// zero-padded to a whole frame.
QByteArray NumberedBeacon(int i)
{
    return QByteArray::number(i, 16).toUpper().rightJustified(26, '0');
}

#ifdef Q_OS_LINUX
/// True once the process sleeps (blocked reading its input), so that both
/// writers get their input at the same moment rather than one still starting.
bool WaitUntilSleeping(qint64 pid)
{
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        const QByteArray stat = ReadAll(QStringLiteral("/proc/%1/stat").arg(pid));
        const qsizetype end = stat.lastIndexOf(')');
        if (end > 0 && stat.mid(end + 2, 1) == "S")
            return true;
        QThread::msleep(5);
    }
    return false;
}
#endif

} // namespace

Q_DECLARE_METATYPE(Writer)

class TestConcurrentSaves : public QObject
{
    Q_OBJECT

private slots:
    void twoWritersLeaveWholeReports_data();
    void twoWritersLeaveWholeReports();

private:
    /// Starts two writers tagged A and B, lets both go at once and waits for
    /// them; the report file is then in directory.
    void RunWriters(Writer writer, const QString &directory);
    /// Parses the report file back and checks every report; switches tells
    /// how often the writer changed from one report to the next.
    void CheckReports(Writer writer, const QString &directory, int &switches);
};

void TestConcurrentSaves::twoWritersLeaveWholeReports_data()
{
    QTest::addColumn<Writer>("writer");
    QTest::newRow("the window's save code in two processes") << Writer::SaveLoop;
#ifdef TARNEL_DECODE
    QTest::newRow("two tarnel-decode --save") << Writer::DecodeSave;
#endif
}

void TestConcurrentSaves::twoWritersLeaveWholeReports()
{
    QFETCH(Writer, writer);
    // A thousand saves take a few tens of milliseconds, so a writer that gets
    // the processor late may find the other one done. Such a run still has to
    // leave whole reports, but shows nothing about saving at the same time:
    // try again, a few times at most.
    int switches = 0;
    for (int attempt = 0; attempt < 5 && switches <= 1; ++attempt) {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        RunWriters(writer, dir.path());
        if (QTest::currentTestFailed())
            return;
        CheckReports(writer, dir.path(), switches);
        if (QTest::currentTestFailed())
            return;
        qInfo("attempt %d: %d changes of writer", attempt + 1, switches);
    }
    // Reports of the two alternate in the file: the writers really ran at the
    // same time, else the checks prove nothing.
    QVERIFY2(switches > 1, qPrintable(QStringLiteral("only %1 change of writer").arg(switches)));
}

void TestConcurrentSaves::RunWriters(Writer writer, const QString &directory)
{
    QString program = QStringLiteral(APPEND_REPORTS);
#ifdef TARNEL_DECODE
    if (writer == Writer::DecodeSave) {
        // It saves beside itself, so a copy of it runs from the test folder.
        program = directory + QStringLiteral("/tarnel-decode");
        QVERIFY(QFile::copy(QStringLiteral(TARNEL_DECODE), program));
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
    }
#endif

    std::vector<std::unique_ptr<QProcess>> processes;
    for (const char *tag : {"A", "B"}) {
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (writer == Writer::SaveLoop) {
            process->start(program, {directory, QString::fromLatin1(tag), QString::number(ReportsPerWriter)});
            QVERIFY(process->waitForReadyRead(30000));
            QCOMPARE(process->readLine(), QByteArray("ready\n"));
        } else {
            process->start(program, {QStringLiteral("--save"), QStringLiteral("--date"), QStringLiteral("2010-08-13"),
                                     QStringLiteral("--time"), QStringLiteral("21:38"), QStringLiteral("--call"),
                                     QString::fromLatin1(tag)});
            QVERIFY(process->waitForStarted(30000));
#ifdef Q_OS_LINUX
            QVERIFY(WaitUntilSleeping(process->processId()));
#endif
        }
        processes.push_back(std::move(process));
    }

    // The start barrier: both are waiting for input; give it to both at once.
    QByteArray input = "go\n";
    if (writer == Writer::DecodeSave) {
        input.clear();
        for (int i = 0; i < ReportsPerWriter; ++i)
            input += NumberedBeacon(i) + '\n';
    }
    // QProcess only hands over written bytes when waited on: flush both
    // before waiting for either to finish.
    for (const auto &process : processes)
        process->write(input);
    for (const auto &process : processes)
        QVERIFY(process->waitForBytesWritten(30000));
    for (const auto &process : processes)
        process->closeWriteChannel();
    for (const auto &process : processes) {
        QVERIFY(process->waitForFinished(120000));
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(process->exitCode(), 0);
    }
}

void TestConcurrentSaves::CheckReports(Writer writer, const QString &directory, int &switches)
{
    // 2,000 reports of 18 CR LF lines, each with its own header.
    QCOMPARE(QDir(directory).entryList({QStringLiteral("tarnel_*")}), QStringList{ReportName});
    QList<QByteArray> lines = ReadAll(directory + u'/' + ReportName).split('\n');
    QCOMPARE(lines.takeLast(), QByteArray());
    QCOMPARE(lines.size(), 2 * ReportsPerWriter * LinesPerReport);
    for (QByteArray &line : lines) {
        QVERIFY2(line.endsWith('\r') && line.count('\r') == 1, line.constData());
        line.chop(1);
    }

    const QRegularExpression header(writer == Writer::SaveLoop
                                        ? QStringLiteral("^2010-08-13 21:38 UTC C8331A007F6605010200B42DE6 ([AB])#(\\d+)$")
                                        : QStringLiteral("^2010-08-13 21:38 UTC ([0-9A-F]{26}) ([AB])$"));
    QMap<QString, QList<int>> numbers;
    QString previousTag;
    switches = 0;
    for (qsizetype first = 0; first < lines.size(); first += LinesPerReport) {
        const QRegularExpressionMatch match = header.match(QString::fromLatin1(lines[first]));
        QVERIFY2(match.hasMatch(), lines[first].constData());
        const QString tag = writer == Writer::SaveLoop ? match.captured(1) : match.captured(2);
        bool ok = false;
        const int number = writer == Writer::SaveLoop ? match.captured(2).toInt(&ok) : match.captured(1).toInt(&ok, 16);
        QVERIFY(ok);
        numbers[tag].append(number);
        switches += !previousTag.isEmpty() && tag != previousTag;
        previousTag = tag;

        QCOMPARE(lines[first + 1], QByteArray(68, '-'));
        for (int field = 0; field < 14; ++field)
            QVERIFY2(lines[first + 2 + field].startsWith(ValueFieldNames[std::size_t(field)].caption),
                     lines[first + 2 + field].constData());
        QCOMPARE(lines[first + 16], QByteArray());
        QCOMPARE(lines[first + 17], QByteArray());
    }

    // Each writer's reports are all there, once each, in the order it saved them.
    QList<int> expected(ReportsPerWriter);
    std::iota(expected.begin(), expected.end(), 0);
    QCOMPARE(numbers.value(QStringLiteral("A")), expected);
    QCOMPARE(numbers.value(QStringLiteral("B")), expected);
}

QTEST_GUILESS_MAIN(TestConcurrentSaves)
#include "tst_concurrent_saves.moc"
