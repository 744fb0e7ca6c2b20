// Samples no sound is made of, fed to the decoder between two frames: NaN,
// infinities and numbers far beyond full scale, as a damaged float
// recording holds them. The frame after them is heard as well as the one
// before, nothing the decoder shows turns into NaN, and the repairs are
// counted for the one warning a file gets.

#include "common/test_files.h"
#include "cw/cw_decoder.h"
#include "cw_signal_generator.h"

#include <QtTest>

#include <cmath>
#include <limits>

namespace {

constexpr int Rate = 8000;
constexpr float Nan = std::numeric_limits<float>::quiet_NaN();
constexpr float Infinity = std::numeric_limits<float>::infinity();

/// The beacon keyed twice, some seconds apart, at a comfortable level.
std::vector<float> TwoFrames(double amplitude)
{
    CwSignalSettings settings;
    settings.sampleRate = Rate;
    settings.snrDb = 10;
    settings.amplitude = amplitude;
    settings.tailSeconds = 4;
    const std::string text = "TARNEL1 " + SampleBeacon.toStdString();
    std::vector<float> samples = CwSignalGenerator(settings).generate(text).samples;
    settings.seed = 2;
    const std::vector<float> second = CwSignalGenerator(settings).generate(text).samples;
    samples.insert(samples.end(), second.begin(), second.end());
    return samples;
}

} // namespace

class TestBadSamples : public QObject
{
    Q_OBJECT

private slots:
    void frameAfterBadSamplesIsHeard_data();
    void frameAfterBadSamplesIsHeard();
};

void TestBadSamples::frameAfterBadSamplesIsHeard_data()
{
    QTest::addColumn<double>("amplitude");
    QTest::addColumn<QList<float>>("bad");
    QTest::addColumn<long long>("silenced");
    QTest::addColumn<long long>("clipped");

    QTest::newRow("one NaN") << 0.25 << QList<float>{Nan} << 1LL << 0LL;
    QTest::newRow("one infinity of each sign") << 0.25 << QList<float>{Infinity, -Infinity} << 2LL << 0LL;
    QTest::newRow("a run of +-3e38") << 0.25 << QList<float>(400, 3e38f) + QList<float>(400, -3e38f) << 0LL << 800LL;
    QTest::newRow("NaN amid huge numbers") << 0.25 << QList<float>{1e9f, Nan, -1e9f, 1e20f} << 1LL << 3LL;
    // Past full scale but not beyond reason: read as it is.
    QTest::newRow("a loud recording, twice full scale") << 2.0 << QList<float>{3.5f, -3.9f} << 0LL << 0LL;
}

void TestBadSamples::frameAfterBadSamplesIsHeard()
{
    QFETCH(double, amplitude);
    QFETCH(QList<float>, bad);
    QFETCH(long long, silenced);
    QFETCH(long long, clipped);

    std::vector<float> samples = TwoFrames(amplitude);
    // In the pause between the two transmissions.
    const auto at = samples.begin() + std::ptrdiff_t(samples.size() / 2 - Rate);
    samples.insert(at, bad.begin(), bad.end());

    CwDecoder decoder(Rate);
    decoder.setSpectrumEnabled(true);
    QStringList frames;
    constexpr std::size_t Block = 1000;
    const auto check = [&] {
        QVERIFY2(std::isfinite(decoder.toneFrequency()), qPrintable(QString::number(decoder.toneFrequency())));
        QVERIFY(std::isfinite(decoder.wordsPerMinute()));
        QVERIFY2(std::isfinite(decoder.unitSnr()), qPrintable(QString::number(decoder.unitSnr())));
        for (const std::vector<float> &row : decoder.takeSpectrumRows())
            QVERIFY(std::all_of(row.begin(), row.end(), [](float v) { return std::isfinite(v); }));
        for (const HeardFrame &frame : decoder.takeFrames()) {
            for (const double c : frame.confidence)
                QVERIFY(std::isfinite(c));
            if (!frame.combined)
                frames << frame.text;
        }
    };
    for (std::size_t i = 0; i < samples.size(); i += Block) {
        decoder.process(std::span<const float>(samples).subspan(i, std::min(Block, samples.size() - i)));
        check();
        if (QTest::currentTestFailed())
            return;
    }
    decoder.finish();
    check();

    QCOMPARE(frames, QStringList({SampleBeacon, SampleBeacon}));
    QCOMPARE(decoder.sampleGuard().silenced(), silenced);
    QCOMPARE(decoder.sampleGuard().clipped(), clipped);
    QCOMPARE(decoder.sampleGuard().note().isEmpty(), silenced + clipped == 0);
    QCOMPARE(decoder.samplesFed(), static_cast<long long>(samples.size()));
}

QTEST_GUILESS_MAIN(TestBadSamples)
#include "tst_bad_samples.moc"
