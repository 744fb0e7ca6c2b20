// When a recording started, from the user's text and from the names that
// receiving software gives its recordings.

#include "time/recording_start.h"

#include <QtTest>

#include <optional>

Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

QDateTime Utc(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

} // namespace

class TestRecordingStart : public QObject
{
    Q_OBJECT

private slots:
    void fileNames_data();
    void fileNames();
    void startText_data();
    void startText();
    void satnogsNames_data();
    void satnogsNames();
    void timeOfSample();
};

void TestRecordingStart::fileNames_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<std::optional<qint64>>("frequencyHz");
    const std::optional<qint64> none;

    QTest::newRow("SatNOGS audio: the observation's UTC start, no frequency")
        << "/tmp/.satnogs/data/satnogs_1234567_2026-12-13T10-59-38.ogg" << Utc(2026, 12, 13, 10, 59, 38) << none;
    QTest::newRow("SatNOGS audio while the station writes it")
        << "receiving_satnogs_1234567_2026-12-13T10-59-38.out" << Utc(2026, 12, 13, 10, 59, 38) << none;
    QTest::newRow("HDSDR: Z is UTC, frequency in kHz")
        << "C:\\Users\\op\\HDSDR\\HDSDR_20101013_213841Z_145870kHz_AF.wav" << Utc(2010, 10, 13, 21, 38, 41)
        << std::optional<qint64>(145'870'000);
    QTest::newRow("SDR#: Z is UTC, frequency in Hz")
        << "SDRSharp_20101013_213841Z_145870000Hz_AF.wav" << Utc(2010, 10, 13, 21, 38, 41)
        << std::optional<qint64>(145'870'000);
    QTest::newRow("WebSDR: frequency in kHz with a decimal")
        << "websdr_recording_start_2021-12-28T12_57_51Z_7030.5kHz.wav" << Utc(2021, 12, 28, 12, 57, 51)
        << std::optional<qint64>(7'030'500);
    QTest::newRow("gqrx: UTC without a mark, frequency in Hz")
        << "/home/op/gqrx_20140929_182433_145870000.wav" << Utc(2014, 9, 29, 18, 24, 33)
        << std::optional<qint64>(145'870'000);
    QTest::newRow("HDSDR's IF recording is not audio to decode")
        << "HDSDR_20101013_213841Z_145870kHz_IF.wav" << QDateTime() << none;
    QTest::newRow("SDR# in local time (no Z) is not read as UTC")
        << "SDRSharp_20101013_213841_145870000Hz_AF.wav" << QDateTime() << none;
    QTest::newRow("a date that does not exist") << "gqrx_20140230_182433_145870000.wav" << QDateTime() << none;
    QTest::newRow("a name of the user's own") << "pass over Darmstadt.wav" << QDateTime() << none;
    QTest::newRow("this program's own recording, read back")
        << RecordingStart::ownFileName(Utc(2026, 12, 13, 10, 59, 38)) << Utc(2026, 12, 13, 10, 59, 38) << none;
    QTest::newRow("a pattern inside a longer name is not taken")
        << "copy of SDRSharp_20101013_213841Z_145870000Hz_AF.wav" << QDateTime() << none;
}

void TestRecordingStart::fileNames()
{
    QFETCH(QString, path);
    QFETCH(QDateTime, start);
    QFETCH(std::optional<qint64>, frequencyHz);
    const RecordingNameFacts facts = RecordingStart::fromFileName(path);
    QCOMPARE(facts.StartUtc, start);
    QCOMPARE(facts.FrequencyHz, frequencyHz);
    if (start.isValid())
        QCOMPARE(facts.StartUtc.timeSpec(), Qt::UTC);
}

void TestRecordingStart::startText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("start");

    QTest::newRow("the form") << "2010-08-13 21:38:05" << Utc(2010, 8, 13, 21, 38, 5);
    QTest::newRow("blanks around it") << " 2010-08-13 21:38:05 " << Utc(2010, 8, 13, 21, 38, 5);
    QTest::newRow("without seconds") << "2010-08-13 21:38" << QDateTime();
    QTest::newRow("ISO T") << "2010-08-13T21:38:05" << QDateTime();
    QTest::newRow("no such hour") << "2010-08-13 24:00:00" << QDateTime();
    QTest::newRow("empty") << "" << QDateTime();
}

void TestRecordingStart::startText()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, start);
    QCOMPARE(RecordingStart::fromText(text), start);
    if (start.isValid())
        QCOMPARE(RecordingStart::fromText(RecordingStart::text(start)), start);
}

void TestRecordingStart::satnogsNames_data()
{
    QTest::addColumn<QString>("observation");
    QTest::addColumn<QString>("timestamp");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("as the station substitutes them: the name being written first")
        << "1234567" << "2026-12-13T10-59-38"
        << QStringList{"receiving_satnogs_1234567_2026-12-13T10-59-38.out", "satnogs_1234567_2026-12-13T10-59-38.ogg"};
    QTest::newRow("a timestamp with colons is not the station's")
        << "1234567" << "2026-12-13T10:59:38" << QStringList();
    QTest::newRow("an id that is not a number") << "../x" << "2026-12-13T10-59-38" << QStringList();
    QTest::newRow("the placeholder left unsubstituted") << "{{ID}}" << "{{TIMESTAMP}}" << QStringList();
}

void TestRecordingStart::satnogsNames()
{
    QFETCH(QString, observation);
    QFETCH(QString, timestamp);
    QFETCH(QStringList, names);
    QCOMPARE(RecordingStart::satnogsAudioNames(observation, timestamp), names);
}

void TestRecordingStart::timeOfSample()
{
    const QDateTime start = Utc(2010, 8, 13, 23, 59, 50);
    // 12.5 s at 8 kHz runs past midnight.
    QCOMPARE(RecordingStart::timeOfSample(start, 100'000, 8000), start.addMSecs(12'500));
    QCOMPARE(RecordingStart::timeOfSample(start, 100'000, 8000).date(), QDate(2010, 8, 14));
    QVERIFY(!RecordingStart::timeOfSample(QDateTime(), 100'000, 8000).isValid());
}

QTEST_GUILESS_MAIN(TestRecordingStart)
#include "tst_recording_start.moc"
