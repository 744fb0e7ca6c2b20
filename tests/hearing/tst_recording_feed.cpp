// A recording fed to the decoder block by block: every sample read reaches
// the decoder in blocks no larger than asked, and how the recording ended
// is told once: read whole, cut short, damaged samples repaired, a header
// that admits less than the file holds.

#include "hearing/recording_feed.h"

#include "cw/cw_decoder.h"
#include "sound_file/sound_file_writer.h"

#include <QtTest>

#include <cmath>
#include <limits>

namespace {

constexpr int Rate = 8000;
constexpr std::size_t Samples = 2 * Rate;
constexpr std::size_t Block = 1000;

std::vector<float> Tone()
{
    std::vector<float> samples(Samples);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(0.5 * std::sin(2 * M_PI * 700.0 * double(i) / Rate));
    return samples;
}

} // namespace

class TestRecordingFeed : public QObject
{
    Q_OBJECT

private slots:
    void endTold_data();
    void endTold();
    void ratesHeard_data();
    void ratesHeard();

private:
    QTemporaryDir m_dir;
};

void TestRecordingFeed::endTold_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("repaired");

    QTest::newRow("sound: read to its end, nothing to tell") << "none" << true << "" << "" << "";
    QTest::newRow("cut short: what it has is fed, then the error")
        << "cut" << false << "truncated" << "" << "";
    QTest::newRow("NaN and +-3e38: repaired, told once")
        << "samples" << true << "" << ""
        << "1 sample that was NaN or infinite was read as silence and 2 samples far beyond full scale were clipped.";
    QTest::newRow("a header that admits 0 data bytes: read whole, with a note")
        << "header" << true << "" << "the file holds more data than its header admits" << "";
}

void TestRecordingFeed::endTold()
{
    QFETCH(QString, damage);
    QFETCH(bool, whole);
    QFETCH(QString, error);
    QFETCH(QString, note);
    QFETCH(QString, repaired);

    const QString path = m_dir.filePath(damage + QStringLiteral(".wav"));
    std::vector<float> samples = Tone();
    if (damage == "samples")
        samples.insert(samples.begin() + Samples / 2, {std::numeric_limits<float>::quiet_NaN(), 3e38f, -3e38f});
    QCOMPARE(SoundFileWriter::Write(path, samples, Rate, SoundFileWriter::Format::WavFloat), QString());
    QFile file(path);
    if (damage == "cut") {
        // As a recorder that died leaves it: the header states the whole length.
        QVERIFY(file.resize(file.size() / 2));
    } else if (damage == "header") {
        // As a recorder that died before it wrote the data size leaves it.
        QVERIFY(file.open(QIODevice::ReadWrite));
        const qsizetype data = file.readAll().indexOf("data");
        QVERIFY(data > 0 && file.seek(data + 4));
        QCOMPARE(file.write(QByteArray(4, '\0')), 4);
        file.close();
    }

    RecordingFeed feed(Block);
    QCOMPARE(feed.open(path), QString());
    QCOMPARE(feed.sampleRate(), Rate);
    CwDecoder decoder(Rate);
    std::size_t fed = 0;
    for (std::span<const float> block = feed.next(); !block.empty(); block = feed.next()) {
        QVERIFY(block.size() <= Block);
        fed += block.size();
        QCOMPARE(feed.position(), (long long)fed);
        decoder.process(block);
    }
    QCOMPARE(fed == samples.size(), whole);
    QVERIFY(fed > 0);

    const FeedEnd end = feed.finish(decoder);
    QCOMPARE(decoder.samplesFed(), (long long)fed);
    QVERIFY(!feed.isOpen());
    QVERIFY(feed.next().empty());
    // An error or a note names the file.
    const auto says = [&path](const QString &told, const QString &expected) {
        return expected.isEmpty() ? told.isEmpty()
                                  : told.contains(expected) && told.contains(QFileInfo(path).fileName());
    };
    QVERIFY2(says(end.Error, error), qPrintable(end.Error));
    QVERIFY2(says(end.Note, note), qPrintable(end.Note));
    QCOMPARE(end.Repaired, repaired);
}

void TestRecordingFeed::ratesHeard_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<bool>("heard");
    QTest::newRow("below 8 kHz") << 7999 << false;
    QTest::newRow("8 kHz") << 8000 << true;
    QTest::newRow("48 kHz") << 48000 << true;
    QTest::newRow("above 48 kHz") << 48001 << false;
}

void TestRecordingFeed::ratesHeard()
{
    QFETCH(int, rate);
    QFETCH(bool, heard);
    QCOMPARE(RecordingFeed::Hears(rate), heard);
}

QTEST_GUILESS_MAIN(TestRecordingFeed)
#include "tst_recording_feed.moc"
