// tarnel-decode with the history and sharing, the real program: saves go
// into the history and a busy history never costs a report; import counts,
// export bytes; frames queued when sharing is on and sent once by --share.

#include "common/test_files.h"
#include "decoder/decode_beacon.h"
#include "history/history_csv.h"
#include "history/history_store.h"
#include "records/report_file.h"
#include "records/report_of_frame.h"
#include "recording_server.h"
#include "run_program.h"
#include "share/sharing_outbox.h"

#include <QBuffer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUrlQuery>
#include <QtTest>

#include <array>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

const QStringList HeaderOptions{"--date", "2010-08-13", "--time", "21:38", "--call", "K1ABC"};
const QString OtherBeacon = QStringLiteral("0000000000C80030000000B42D");

/// What the window's Save appends for beacon at date and time.
QByteArray Report(const QString &date, const QString &time, const QString &beacon)
{
    return BuildReport(ReportOfFrame(date, time, beacon, QStringLiteral("K1ABC"), DecodeBeacon(beacon, QLocale::c())));
}

QList<HistoryRow> Rows(const QString &path)
{
    HistoryStore store;
    if (!store.open(path).Ok())
        return {};
    return store.page({}, std::nullopt, 100).Value;
}

QByteArray StoreCsv(const QString &path, const TimeRange &range = {})
{
    HistoryStore store;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!store.open(path).Ok() || !ExportHistoryCsv(store, buffer, range).Ok())
        return "<no export>";
    return buffer.data();
}

} // namespace

class TestTarnelDecodeHistory : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void saveGoesIntoTheHistory();
    void busyHistoryStillSavesTheReport();
    void importCountsAndExportBytes();
    void importRefusesWhatIsNoRegularFile();
    void hugeImportInBoundedMemory();
    void twoImportsIntoOneDamagedHistoryLoseNothing();
    void historyThatIsNoRegularFileIsRefused_data();
    void historyThatIsNoRegularFileIsRefused();
    void exportOnlyReads_data();
    void exportOnlyReads();
    void sharedOnceWhenSharingIsOn();
    void sharingOffSendsNothing();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_history;
    /// No stored settings: sharing is what the options of a run make it.
    QStringList m_environment;
};

void TestTarnelDecodeHistory::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_history = m_dir->filePath(QStringLiteral("history.sqlite"));
    m_environment = {QStringLiteral("XDG_CONFIG_HOME=") + m_dir->filePath(QStringLiteral("config"))};
}

void TestTarnelDecodeHistory::saveGoesIntoTheHistory()
{
    ProgramCopy copy;
    QVERIFY(!copy.program.isEmpty());
    const Run run = RunProgram(QStringList{"--save", "--history", m_history} + HeaderOptions
                                   + QStringList{SampleBeacon, QString()},
                               {}, copy.program, {}, m_environment);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);

    // The empty box is saved as a report but is no frame.
    const QList<HistoryRow> rows = Rows(m_history);
    QCOMPARE(rows.size(), 1);
    const HistoryFrame &frame = rows[0].Frame;
    QCOMPARE(frame.ReceivedUtc, QDateTime(QDate(2010, 8, 13), QTime(21, 38), Qt::UTC));
    QCOMPARE(frame.Beacon, SampleBeacon);
    QCOMPARE(frame.CallSign, QStringLiteral("K1ABC"));
    QCOMPARE(frame.Source, FrameSource::Saved);
    QCOMPARE(QFileInfo(frame.ReportFile).canonicalFilePath(), QFileInfo(copy.ReportPath()).canonicalFilePath());
}

void TestTarnelDecodeHistory::busyHistoryStillSavesTheReport()
{
    {
        HistoryStore store;
        QVERIFY(store.open(m_history).Ok());
    }
    // Another program holds the file for writing past the busy timeout.
    const QString connection = QStringLiteral("holder");
    {
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        holder.setDatabaseName(m_history);
        QVERIFY(holder.open());
        QSqlQuery begin(holder);
        QVERIFY(begin.exec(QStringLiteral("BEGIN EXCLUSIVE")));

        ProgramCopy copy;
        const Run run = RunProgram(QStringList{"--save", "--history", m_history} + HeaderOptions
                                       + QStringList{SampleBeacon, OtherBeacon},
                                   {}, copy.program, {}, m_environment);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(ReadAll(copy.ReportPath()), Report("2010-08-13", "21:38", SampleBeacon)
                                                 + Report("2010-08-13", "21:38", OtherBeacon));
        // One line, however many frames: the rest of the run does not wait.
        QVERIFY2(run.err.startsWith("tarnel-decode: The history was not updated. "), run.err.constData());
        QCOMPARE(run.err.count('\n'), 1);
        QVERIFY(run.out.startsWith("File saved to: "));
        QSqlQuery(holder).exec(QStringLiteral("ROLLBACK"));
        holder.close();
    }
    QSqlDatabase::removeDatabase(connection);
    QCOMPARE(Rows(m_history).size(), 0);
}

void TestTarnelDecodeHistory::importCountsAndExportBytes()
{
    const QString reports = m_dir->filePath(QStringLiteral("tarnel_13201-0_2138.txt"));
    QVERIFY(WriteAll(reports, Report("2010-08-13", "21:38", SampleBeacon) + Report("2010-08-14", "06:02", OtherBeacon)));
    const QString cut = m_dir->filePath(QStringLiteral("tarnel_cut.txt"));
    QVERIFY(WriteAll(cut, Report("2010-08-15", "10:00", SampleBeacon).left(200)));
    const QString missing = m_dir->filePath(QStringLiteral("tarnel_missing.txt"));

    const QStringList import{"--import", "--history", m_history};
    const Run first = RunProgram(import + QStringList{reports, missing, cut}, {}, TARNEL_DECODE_PATH, {}, m_environment);
    QCOMPARE(first.out, QByteArray("2 frames added, 0 already present, 1 skipped.\n"));
    QVERIFY2(first.err.startsWith("tarnel-decode: could not read \"" + missing.toLocal8Bit() + "\""),
             first.err.constData());
    QCOMPARE(first.exitCode, 1);
    const Run again = RunProgram(import + QStringList{reports}, {}, TARNEL_DECODE_PATH, {}, m_environment);
    QCOMPARE(again.out, QByteArray("0 frames added, 2 already present, 0 skipped.\n"));
    QCOMPARE(again.exitCode, 0);

    // The export is the History window's, byte for byte, whole or a day.
    const Run all = RunProgram({"--export", "--history", m_history}, {}, TARNEL_DECODE_PATH, {}, m_environment);
    QCOMPARE(all.exitCode, 0);
    QCOMPARE(all.out, StoreCsv(m_history));
    QCOMPARE(all.out.count("\r\n"), 3);
    const Run day = RunProgram({"--export", "--history", m_history, "--from=2010-08-14", "--to=2010-08-14"}, {},
                               TARNEL_DECODE_PATH, {}, m_environment);
    const TimeRange range{QDateTime(QDate(2010, 8, 14), QTime(0, 0), Qt::UTC),
                          QDateTime(QDate(2010, 8, 15), QTime(0, 0), Qt::UTC)};
    QCOMPARE(day.out, StoreCsv(m_history, range));
    QCOMPARE(day.out.count("\r\n"), 2);
    QVERIFY(day.out.contains(OtherBeacon.toLatin1()));
}

void TestTarnelDecodeHistory::sharedOnceWhenSharingIsOn()
{
    RecordingServer server;
    QVERIFY(server.listen());
    const QStringList sharing{"--history", m_history, "--share-url", server.url().toString(), "--norad", "1",
                              "--station", "N0CALL", "--locator", "JN49"};
    ProgramCopy copy;
    const Run saved = RunServedProgram(QStringList{"--save"} + sharing + HeaderOptions + QStringList{SampleBeacon},
                                       m_environment, copy.program);
    QCOMPARE(saved.err, QByteArray());
    QCOMPARE(saved.exitCode, 0);
    // Queued, not sent: a save never waits for the network.
    QCOMPARE(server.connections(), 0);

    const Run shared = RunServedProgram(QStringList{"--share"} + sharing, m_environment);
    QCOMPARE(shared.err, QByteArray());
    QCOMPARE(shared.out, QByteArray("1 sent, 0 rejected, 0 failed.\n"));
    QCOMPARE(shared.exitCode, 0);
    QCOMPARE(server.requests().size(), 1);
    const QUrlQuery form(QString::fromLatin1(server.requests()[0].Body));
    QCOMPARE(form.queryItemValue(QStringLiteral("frame")), QString::fromLatin1(SampleBeacon.toLatin1().toHex().toUpper()));
    QCOMPARE(form.queryItemValue(QStringLiteral("noradID")), QStringLiteral("1"));
    QCOMPARE(form.queryItemValue(QStringLiteral("source")), QStringLiteral("N0CALL"));
    QCOMPARE(form.queryItemValue(QStringLiteral("timestamp"), QUrl::FullyDecoded), QStringLiteral("2010-08-13T21:38:00.000Z"));

    const Run again = RunServedProgram(QStringList{"--share"} + sharing, m_environment);
    QCOMPARE(again.out, QByteArray("0 sent, 0 rejected, 0 failed.\n"));
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(server.requests().size(), 1);
}

void TestTarnelDecodeHistory::sharingOffSendsNothing()
{
    RecordingServer server;
    QVERIFY(server.listen());
    ProgramCopy copy;
    const Run saved = RunServedProgram(QStringList{"--save", "--history", m_history} + HeaderOptions
                                           + QStringList{SampleBeacon},
                                       m_environment, copy.program);
    QCOMPARE(saved.exitCode, 0);
    QCOMPARE(Rows(m_history).size(), 1);

    // Nothing stored turns sharing on: --share says so and sends nothing.
    const Run off = RunServedProgram({"--share", "--history", m_history}, m_environment);
    QCOMPARE(off.exitCode, 1);
    QVERIFY2(off.err.startsWith("tarnel-decode: Sharing is off"), off.err.constData());

    // Turned on afterwards, the outbox holds nothing from the earlier save.
    const Run on = RunServedProgram({"--share", "--history", m_history, "--share-url", server.url().toString(),
                                     "--norad", "1", "--station", "N0CALL", "--lat", "49.73", "--lon", "8.96"},
                                    m_environment);
    QCOMPARE(on.out, QByteArray("0 sent, 0 rejected, 0 failed.\n"));
    QCOMPARE(on.exitCode, 0);
    QCOMPARE(server.connections(), 0);
}

void TestTarnelDecodeHistory::importRefusesWhatIsNoRegularFile()
{
    const QString fifo = m_dir->filePath(QStringLiteral("fifo.txt"));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    const QString reports = m_dir->filePath(QStringLiteral("tarnel_13201-0_2138.txt"));
    QVERIFY(WriteAll(reports, Report("2010-08-13", "21:38", SampleBeacon)));

    const Run run = RunProgram({"--import", "--history", m_history, fifo, "/dev/zero", reports}, {},
                               TARNEL_DECODE_PATH, {}, m_environment);
    QCOMPARE(run.out, QByteArray("1 frame added, 0 already present, 0 skipped.\n"));
    QCOMPARE(run.err, "tarnel-decode: could not read \"" + fifo.toLocal8Bit()
                          + "\" (it is a pipe (FIFO), not a regular file).\n"
                            "tarnel-decode: could not read \"/dev/zero\" (it is a device, not a regular file).\n");
    QCOMPARE(run.exitCode, 1);
}

void TestTarnelDecodeHistory::hugeImportInBoundedMemory()
{
    // A file far larger than the memory the program may use, one endless
    // line of zero bytes (sparse: it takes no disk), before a good one.
    constexpr qint64 limit = qint64(512) << 20;
    const QString huge = m_dir->filePath(QStringLiteral("huge.txt"));
    {
        QFile file(huge);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(2 * limit));
    }
    const QString reports = m_dir->filePath(QStringLiteral("tarnel_13201-0_2138.txt"));
    QVERIFY(WriteAll(reports, Report("2010-08-13", "21:38", SampleBeacon)));

    const auto limitMemory = [] {
#ifndef __SANITIZE_ADDRESS__ // AddressSanitizer reserves far more address space than that
        const rlimit memory{rlim_t(limit), rlim_t(limit)};
        ::setrlimit(RLIMIT_AS, &memory);
#endif
    };
    const Run run = RunProgram({"--import", "--history", m_history, huge, reports}, {}, TARNEL_DECODE_PATH, {},
                               m_environment, limitMemory);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.out, QByteArray("1 frame added, 0 already present, 1 skipped.\n"));
    QCOMPARE(run.exitCode, 0);
}

void TestTarnelDecodeHistory::twoImportsIntoOneDamagedHistoryLoseNothing()
{
    // Two programs find the history damaged at once: one sets it aside and
    // starts a new one, the other must import into that one, not set it
    // aside in turn with the first one's frames in it.
    constexpr int rounds = 20;
    QStringList files;
    for (const QString &callSign : {QStringLiteral("AAA"), QStringLiteral("BBB")}) {
        QByteArray reports;
        for (int minute = 0; minute < 10; ++minute) {
            const QString time = QStringLiteral("21:%1").arg(minute, 2, 10, QChar(u'0'));
            reports += BuildReport(ReportOfFrame("2010-08-13", time, SampleBeacon, callSign,
                                                 DecodeBeacon(SampleBeacon, QLocale::c())));
        }
        files << m_dir->filePath(callSign + QStringLiteral(".txt"));
        QVERIFY(WriteAll(files.last(), reports));
    }
    for (int round = 0; round < rounds; ++round) {
        QVERIFY(WriteAll(m_history, "x\n"));
        std::array<QProcess, 2> imports;
        for (std::size_t i = 0; i < imports.size(); ++i) {
            SetEnvironment(imports[i], m_environment);
            imports[i].start(QStringLiteral(TARNEL_DECODE_PATH), {"--import", "--history", m_history, files[i]});
        }
        for (QProcess &import : imports) {
            QVERIFY(import.waitForFinished(60000));
            QCOMPARE(import.exitCode(), 0);
            QCOMPARE(import.readAllStandardOutput(), QByteArray("10 frames added, 0 already present, 0 skipped.\n"));
        }
        QVERIFY2(Rows(m_history).size() == 20, qPrintable(QStringLiteral("round %1: %2 frames in the history")
                                                               .arg(round)
                                                               .arg(Rows(m_history).size())));
        for (const QString &name : QDir(m_dir->path()).entryList({QStringLiteral("history.sqlite*")}))
            QVERIFY(QFile::remove(m_dir->filePath(name)));
    }
}

void TestTarnelDecodeHistory::historyThatIsNoRegularFileIsRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("reason");
    QTest::newRow("a FIFO") << "fifo" << QByteArray("it is a pipe (FIFO), not a regular file");
    QTest::newRow("a link to a device") << "device" << QByteArray("it is a device, not a regular file");
}

void TestTarnelDecodeHistory::historyThatIsNoRegularFileIsRefused()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, reason);
    if (kind == u"fifo")
        QVERIFY(::mkfifo(QFile::encodeName(m_history).constData(), 0600) == 0);
    else
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), m_history));
    const QString reports = m_dir->filePath(QStringLiteral("tarnel_13201-0_2138.txt"));
    QVERIFY(WriteAll(reports, Report("2010-08-13", "21:38", SampleBeacon)));

    const QStringList before = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    for (const QStringList &arguments : {QStringList{"--import", "--history", m_history, reports},
                                         QStringList{"--export", "--history", m_history}}) {
        const Run run = RunProgram(arguments, {}, TARNEL_DECODE_PATH, {}, m_environment);
        QCOMPARE(run.err, "tarnel-decode: Could not open the history \"" + m_history.toLocal8Bit() + "\": " + reason
                              + ".\n");
        QCOMPARE(run.exitCode, 1);
    }
    // No journal was made beside it.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), before);
}

void TestTarnelDecodeHistory::exportOnlyReads_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("error");
    QTest::newRow("a mistyped path: no folder or file made")
        << "missing" << QByteArray("Could not open the history: the file \"%1\" does not exist.");
    QTest::newRow("a damaged file: not renamed")
        << "damaged" << QByteArray("Could not open the history: the history file is damaged.");
    QTest::newRow("another program's database: untouched") << "foreign" << QByteArray("another program");
    QTest::newRow("a history that cannot be written: read all the same") << "read-only" << QByteArray();
}

void TestTarnelDecodeHistory::exportOnlyReads()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, error);
    QString history = m_history;
    if (kind == u"missing") {
        history = m_dir->filePath(QStringLiteral("mistyped/history.sqlite"));
    } else if (kind == u"damaged") {
        QVERIFY(WriteAll(history, "x\n"));
    } else if (kind == u"foreign") {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
        db.setDatabaseName(history);
        QVERIFY(db.open());
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("CREATE TABLE notes (id INTEGER)")));
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
    } else {
        HistoryStore store;
        QVERIFY(store.open(history).Ok());
        HistoryFrame frame;
        frame.ReceivedUtc = QDateTime(QDate(2010, 8, 13), QTime(21, 38), Qt::UTC);
        frame.Beacon = SampleBeacon;
        QVERIFY(store.insert(frame).Added);
        store.close();
        QVERIFY(QFile::setPermissions(history, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    }
    // SQLite may leave the journal it reads a file that it may not write
    // with (-wal and -shm) beside it; nothing else appears or goes.
    const auto listing = [this] {
        QStringList names = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        names.removeIf([](const QString &name) { return name.endsWith(u"-wal") || name.endsWith(u"-shm"); });
        return names;
    };
    const QStringList before = listing();
    const QByteArray bytes = ReadAll(history);

    const Run run = RunProgram({"--export", "--history", history}, {}, TARNEL_DECODE_PATH, {}, m_environment);
    if (error.isEmpty()) {
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.out.count("\r\n"), 2);
        QCOMPARE(run.exitCode, 0);
    } else {
        QVERIFY2(run.err.contains(QString::fromUtf8(error).arg(history).toLocal8Bit()), run.err.constData());
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.exitCode, 1);
    }
    QCOMPARE(listing(), before);
    QCOMPARE(ReadAll(history), bytes);
}

QTEST_GUILESS_MAIN(TestTarnelDecodeHistory)
#include "tst_tarnel_decode_history.moc"
