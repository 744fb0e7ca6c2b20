// The audio decoder on generated recordings, in process: clean and noisy
// keying at the sound card and file rates, text around the frame, noise
// alone, any block size, repeated frames, drift, and the controls the
// Listen window uses.

#include "cw/cw_decoder.h"
#include "cw_signal_generator.h"

#include <QtTest>

namespace {

const std::string Frame = "C8331A007F6605010200B42DE6";

struct Heard
{
    std::vector<HeardFrame> frames;
    std::vector<HeardStretch> stretches;
    std::vector<HeardCharacter> characters;
    double tone = 0; ///< while the middle of the recording is decoded
    double wpm = 0;
    int followed = 0; ///< the most signals followed at once
};

Heard Decode(const std::vector<float> &samples, int rate, std::size_t block, CwDecoder *given = nullptr)
{
    CwDecoder own(rate);
    CwDecoder &decoder = given ? *given : own;
    Heard heard;
    for (std::size_t i = 0; i < samples.size(); i += block) {
        decoder.process(std::span<const float>(samples).subspan(i, std::min(block, samples.size() - i)));
        // Taken as a live caller would, while the audio comes in.
        for (HeardFrame &f : decoder.takeFrames())
            heard.frames.push_back(f);
        for (HeardCharacter &c : decoder.takeCharacters())
            heard.characters.push_back(c);
        if (i <= samples.size() / 2 && i + block > samples.size() / 2)
            heard.tone = decoder.toneFrequency();
        heard.followed = std::max(heard.followed, int(decoder.signalTones().size()));
    }
    decoder.finish();
    for (HeardFrame &f : decoder.takeFrames())
        heard.frames.push_back(f);
    for (HeardCharacter &c : decoder.takeCharacters())
        heard.characters.push_back(c);
    heard.stretches = decoder.takeStretches();
    heard.wpm = decoder.wordsPerMinute();
    return heard;
}

GeneratedSignal Generate(const std::string &text, int rate, double wpm, double snrDb, bool noise = true,
                         double drift = 0, unsigned seed = 1)
{
    CwSignalSettings settings;
    settings.sampleRate = rate;
    settings.wpm = wpm;
    settings.snrDb = snrDb;
    settings.withNoise = noise;
    settings.driftHzPerSecond = drift;
    settings.toneHz = 650;
    settings.seed = seed;
    return CwSignalGenerator(settings).generate(text);
}

QStringList Texts(const std::vector<HeardFrame> &frames, bool combined)
{
    QStringList texts;
    for (const HeardFrame &f : frames)
        if (f.combined == combined)
            texts.append(f.text);
    return texts;
}

} // namespace

class TestCwDecoder : public QObject
{
    Q_OBJECT

private slots:
    void frameIsHeard_data();
    void frameIsHeard();
    void textAroundTheFrame();
    void frameIsReportedSoonAfterItsLastMark_data();
    void frameIsReportedSoonAfterItsLastMark();
    void channelConditions_data();
    void channelConditions();
    void onlyWordsOf26HexCharactersAreFrames_data();
    void onlyWordsOf26HexCharactersAreFrames();
    void noiseAloneGivesNoFrame();
    void blockSizeDoesNotMatter();
    void repeatedFrameIsCombined();
    void severalSignalsAtOnce_data();
    void severalSignalsAtOnce();
    void pinnedToneAndFixedSpeed();
    void rejectsRatesOutsideTheRange();
};

void TestCwDecoder::frameIsHeard_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<double>("wpm");
    QTest::addColumn<double>("snr");
    QTest::addColumn<bool>("noise");
    QTest::addColumn<double>("drift");
    QTest::newRow("clean, 8 kHz, 20 WPM") << 8000 << 20.0 << 0.0 << false << 0.0;
    QTest::newRow("clean, 11.025 kHz, 12 WPM") << 11025 << 12.0 << 0.0 << false << 0.0;
    QTest::newRow("clean, 48 kHz, 30 WPM") << 48000 << 30.0 << 0.0 << false << 0.0;
    QTest::newRow("noisy -3 dB, 8 kHz") << 8000 << 20.0 << -3.0 << true << 0.0;
    QTest::newRow("noisy -3 dB, 11.025 kHz, 25 WPM") << 11025 << 25.0 << -3.0 << true << 0.0;
    QTest::newRow("noisy 0 dB, drift 30 Hz/s") << 8000 << 20.0 << 0.0 << true << 30.0;
    // The frame comes first, so its start is heard before the speed is
    // known: read with the starting guess of 20 WPM it is lost.
    QTest::newRow("noisy -6 dB, 12 WPM, nothing before the frame") << 8000 << 12.0 << -6.0 << true << 0.0;
    QTest::newRow("noisy -6 dB, 30 WPM, nothing before the frame") << 8000 << 30.0 << -6.0 << true << 0.0;
}

void TestCwDecoder::frameIsHeard()
{
    QFETCH(int, rate);
    QFETCH(double, wpm);
    QFETCH(double, snr);
    QFETCH(bool, noise);
    QFETCH(double, drift);
    const GeneratedSignal signal = Generate(Frame, rate, wpm, snr, noise, drift);
    const Heard heard = Decode(signal.samples, rate, 4096);
    QCOMPARE(Texts(heard.frames, false), QStringList{QString::fromStdString(Frame)});
    const HeardFrame &frame = heard.frames.front();
    QCOMPARE(frame.doubtful, QList<int>{});
    QCOMPARE(frame.copies, 1);
    // The frame's time: its last element's end, to the nearest unit.
    const double unitSamples = signal.samplesPerUnit;
    const double end = double(signal.textStart) + double(signal.keyed.size()) * unitSamples;
    QVERIFY2(std::abs(double(frame.endSample) - end) < unitSamples, qPrintable(QString::number(frame.endSample)));
    QVERIFY2(std::abs(heard.wpm - wpm) < 0.03 * wpm, qPrintable(QString::number(heard.wpm)));
}

void TestCwDecoder::textAroundTheFrame()
{
    // The first word may come out wrong while the speed estimate settles
    // (it starts at 20 WPM); the text from the call on must be right.
    const std::string text = "DE TARNEL1 " + Frame + " K";
    const Heard heard = Decode(Generate("VVV " + text, 8000, 22, 0).samples, 8000, 1000);
    QCOMPARE(Texts(heard.frames, false), QStringList{QString::fromStdString(Frame)});
    QStringList stretches;
    for (const HeardStretch &s : heard.stretches) {
        stretches.append(s.text);
        QCOMPARE(s.confidence.size(), s.text.size());
    }
    QVERIFY2(stretches.join(u'|').contains(QString::fromStdString(text)), qPrintable(stretches.join(u'|')));
}

void TestCwDecoder::frameIsReportedSoonAfterItsLastMark_data()
{
    QTest::addColumn<double>("wpm");
    QTest::newRow("12 WPM") << 12.0;
    QTest::newRow("20 WPM") << 20.0;
    QTest::newRow("30 WPM") << 30.0;
}

void TestCwDecoder::frameIsReportedSoonAfterItsLastMark()
{
    // Fed live in 20 ms blocks with seconds of silence after the frame: it
    // must come out within 2 s of audio after its last mark, long before the
    // recording ends.
    QFETCH(double, wpm);
    constexpr int Rate = 48000;
    CwSignalSettings settings;
    settings.sampleRate = Rate;
    settings.wpm = wpm;
    settings.snrDb = 0;
    settings.tailSeconds = 5;
    const GeneratedSignal signal = CwSignalGenerator(settings).generate("DE TARNEL1 " + Frame);
    const double lastMark = double(signal.textStart) + double(signal.keyed.size()) * signal.samplesPerUnit;
    CwDecoder decoder(Rate);
    constexpr std::size_t Block = Rate / 50;
    double fedWhenHeard = -1;
    for (std::size_t i = 0; i < signal.samples.size() && fedWhenHeard < 0; i += Block) {
        const std::size_t n = std::min(Block, signal.samples.size() - i);
        decoder.process(std::span<const float>(signal.samples).subspan(i, n));
        for (const HeardFrame &f : decoder.takeFrames())
            if (f.text == QString::fromStdString(Frame))
                fedWhenHeard = double(i + n);
    }
    QVERIFY2(fedWhenHeard >= 0, "not heard before the recording ended");
    const double lag = (fedWhenHeard - lastMark) / Rate;
    QVERIFY2(lag <= 2.0, qPrintable(QStringLiteral("%1 s").arg(lag)));
}

using Channel = void (*)(CwSignalSettings &);
Q_DECLARE_METATYPE(Channel)

void TestCwDecoder::channelConditions_data()
{
    // What receivers deliver besides white noise, at 0 dB with the frame
    // between call signs.
    QTest::addColumn<Channel>("channel");
    QTest::newRow("tone at 2400 Hz") << Channel([](CwSignalSettings &s) { s.toneHz = 2400; });
    QTest::newRow("tone at 180 Hz") << Channel([](CwSignalSettings &s) { s.toneHz = 180; });
    QTest::newRow("8 WPM") << Channel([](CwSignalSettings &s) { s.wpm = 8; });
    QTest::newRow("40 WPM") << Channel([](CwSignalSettings &s) { s.wpm = 40; });
    // Senders' own timing: read by their rhythm, not by 1, 3, 1, 3, 7.
    QTest::newRow("word gaps of 5 units") << Channel([](CwSignalSettings &s) { s.timing.wordGapUnits = 5; });
    QTest::newRow("light keying: dots of 0.75 unit, character gaps of 4.3 units") << Channel([](CwSignalSettings &s) {
        s.timing.dotUnits = 0.75;
        s.timing.elementGapUnits = 1.25;
        s.timing.characterGapUnits = 4.3;
    });
    // The frame runs from about 4 s to 20 s.
    QTest::newRow("the receiver's gain 20 dB lower from the frame's middle") << Channel([](CwSignalSettings &s) {
        s.levelStepDb = 20;
        s.levelStepFirstSeconds = 11.3;
        s.levelStepMinSeconds = 0;
    });
    QTest::newRow("the receiver's gain stepping 20 dB every 2-6 s") << Channel([](CwSignalSettings &s) {
        s.levelStepDb = 20;
        s.levelStepFirstSeconds = 2.5;
    });
    QTest::newRow("a steady carrier 300 Hz above, as strong") << Channel([](CwSignalSettings &s) {
        s.carrierOffsetHz = 300;
    });
    QTest::newRow("a steady carrier 300 Hz below, 10 dB stronger") << Channel([](CwSignalSettings &s) {
        s.carrierOffsetHz = -300;
        s.carrierDb = 10;
    });
    // Fastest in the frame's middle: 200 Hz/s, 8 Hz in a dot at 20 WPM.
    QTest::newRow("a low orbit's Doppler sweep, 200 Hz/s at closest approach") << Channel([](CwSignalSettings &s) {
        s.toneHz = 1300;
        s.passAltitudeKm = 500;
        s.passRadioHz *= 200 / CwSignalGenerator::PassPeakRate(s);
        s.passSwingHz = 600;
        s.passClosestSeconds = 12;
    });
}

void TestCwDecoder::channelConditions()
{
    QFETCH(Channel, channel);
    CwSignalSettings settings;
    settings.toneHz = 650;
    settings.seed = 4;
    channel(settings);
    const GeneratedSignal signal = CwSignalGenerator(settings).generate("DE TARNEL1 " + Frame + " K");
    const Heard heard = Decode(signal.samples, settings.sampleRate, 4096);
    QCOMPARE(Texts(heard.frames, false), QStringList{QString::fromStdString(Frame)});
}

void TestCwDecoder::onlyWordsOf26HexCharactersAreFrames_data()
{
    // A word of 25 or 27 hex characters read as 26 lost or gained a mark;
    // between call signs as a beacon would send it.
    QTest::addColumn<QString>("word");
    QTest::addColumn<double>("snr");
    QTest::addColumn<QStringList>("frames");
    const QString frame = QString::fromStdString(Frame);
    QTest::newRow("27 characters, +10 dB") << QStringLiteral("3E66275DC64DF70ABD911EBB747") << 10.0 << QStringList{};
    QTest::newRow("27 characters, 0 dB") << QStringLiteral("B64199558B3508EC439ABE39C0D") << 0.0 << QStringList{};
    QTest::newRow("25 characters, +10 dB") << QStringLiteral("AAE0B8EA4189B7C54488C33FF") << 10.0 << QStringList{};
    QTest::newRow("25 characters, -6 dB") << QStringLiteral("1FC5D4BE6662A951287D2DCD3") << -6.0 << QStringList{};
    QTest::newRow("26 characters, +10 dB: the frame") << frame << 10.0 << QStringList{frame};
    QTest::newRow("26 characters, -6 dB: the frame") << frame << -6.0 << QStringList{frame};
}

void TestCwDecoder::onlyWordsOf26HexCharactersAreFrames()
{
    QFETCH(QString, word);
    QFETCH(double, snr);
    QFETCH(QStringList, frames);
    const std::string text = "DE TARNEL1 " + word.toStdString() + " K";
    for (const unsigned seed : {1U, 2U}) {
        const Heard heard = Decode(Generate(text, 8000, 20, snr, true, 0, seed).samples, 8000, 4096);
        QCOMPARE(Texts(heard.frames, false), frames);
    }
}

void TestCwDecoder::noiseAloneGivesNoFrame()
{
    CwSignalSettings settings;
    settings.sampleRate = 8000;
    settings.tailSeconds = 120;
    const GeneratedSignal noise = CwSignalGenerator(settings).generate("");
    const Heard heard = Decode(noise.samples, 8000, 4096);
    QCOMPARE(Texts(heard.frames, false), QStringList{});
    // Whatever noise reads as is doubtful.
    for (const HeardCharacter &c : heard.characters)
        QVERIFY(c.confidence < 1.0);
}

void TestCwDecoder::blockSizeDoesNotMatter()
{
    const GeneratedSignal signal = Generate("DE " + Frame, 8000, 25, -3);
    const Heard whole = Decode(signal.samples, 8000, signal.samples.size());
    QCOMPARE(Texts(whole.frames, false), QStringList{QString::fromStdString(Frame)});
    for (const std::size_t block : {std::size_t(1), std::size_t(7), std::size_t(1000), std::size_t(65536)}) {
        const Heard heard = Decode(signal.samples, 8000, block);
        QCOMPARE(Texts(heard.frames, false), Texts(whole.frames, false));
        QCOMPARE(heard.frames.front().confidence, whole.frames.front().confidence);
        QCOMPARE(heard.characters.size(), whole.characters.size());
        for (std::size_t i = 0; i < heard.characters.size(); ++i) {
            QCOMPARE(heard.characters[i].character, whole.characters[i].character);
            QCOMPARE(heard.characters[i].endSample, whole.characters[i].endSample);
        }
    }
}

void TestCwDecoder::repeatedFrameIsCombined()
{
    const std::string text = Frame + " " + Frame + " " + Frame;
    const Heard heard = Decode(Generate(text, 8000, 25, -6).samples, 8000, 4096);
    const QString frame = QString::fromStdString(Frame);
    QCOMPARE(Texts(heard.frames, false), (QStringList{frame, frame, frame}));
    QCOMPARE(Texts(heard.frames, true), (QStringList{frame, frame}));
    QCOMPARE(heard.frames.back().copies, 3);
    QCOMPARE(heard.frames.back().doubtful, QList<int>{});
}

void TestCwDecoder::severalSignalsAtOnce_data()
{
    // The beacon at 650 Hz, another station keying other text beside it
    // for the whole recording, or a steady carrier there.
    QTest::addColumn<double>("snrDb");
    QTest::addColumn<double>("offsetHz");
    QTest::addColumn<double>("levelDb");
    QTest::addColumn<bool>("carrier");
    QTest::newRow("a station 150 Hz above, as strong") << 0.0 << 150.0 << 0.0 << false;
    QTest::newRow("a station 150 Hz below, as strong, -6 dB") << -6.0 << -150.0 << 0.0 << false;
    QTest::newRow("the frame on the weaker: a station 400 Hz above, 10 dB stronger") << 0.0 << 400.0 << 10.0 << false;
    QTest::newRow("a steady carrier 300 Hz above, 10 dB stronger, is no signal") << 0.0 << 300.0 << 10.0 << true;
}

void TestCwDecoder::severalSignalsAtOnce()
{
    QFETCH(double, snrDb);
    QFETCH(double, offsetHz);
    QFETCH(double, levelDb);
    QFETCH(bool, carrier);
    constexpr double BeaconHz = 650;
    constexpr double SameToneHz = 40;
    CwSignalSettings settings;
    settings.toneHz = BeaconHz;
    settings.snrDb = snrDb;
    settings.seed = 5;
    if (carrier) {
        settings.carrierOffsetHz = offsetHz;
        settings.carrierDb = levelDb;
    } else {
        settings.otherText = "CQ CQ DE OK2RZ OK2RZ OK2RZ K";
        settings.otherOffsetHz = offsetHz;
        settings.otherDb = levelDb;
        settings.otherWpm = 24;
    }
    const GeneratedSignal signal = CwSignalGenerator(settings).generate("DE TARNEL1 " + Frame + " K");
    const Heard heard = Decode(signal.samples, settings.sampleRate, 4096);

    // The frame, from the beacon only, and nothing from the other signal.
    QCOMPARE(Texts(heard.frames, false), QStringList{QString::fromStdString(Frame)});
    for (const HeardFrame &f : heard.frames)
        QVERIFY2(std::abs(f.toneHz - BeaconHz) < SameToneHz, qPrintable(QString::number(f.toneHz)));
    // Each text under its own tone.
    const auto heardAt = [&](const QString &word, double hz) {
        return std::any_of(heard.stretches.begin(), heard.stretches.end(), [&](const HeardStretch &s) {
            return s.text.contains(word) && std::abs(s.toneHz - hz) < SameToneHz;
        });
    };
    QVERIFY(heardAt(QString::fromStdString(Frame), BeaconHz));
    QCOMPARE(heardAt(QStringLiteral("OK2RZ"), BeaconHz + offsetHz), !carrier);
    QCOMPARE(heard.followed, carrier ? 1 : 2);
}

void TestCwDecoder::pinnedToneAndFixedSpeed()
{
    // A second, louder station at 1200 Hz keys other text; pinned near
    // 650 Hz with the speed fixed, the decoder hears the beacon.
    CwSignalSettings settings;
    settings.sampleRate = 8000;
    settings.wpm = 20;
    settings.toneHz = 650;
    settings.snrDb = 0;
    settings.seed = 3;
    GeneratedSignal beacon = CwSignalGenerator(settings).generate(Frame);
    settings.toneHz = 1200;
    settings.wpm = 28;
    settings.amplitude = 0.5;
    settings.withNoise = false;
    const GeneratedSignal other = CwSignalGenerator(settings).generate("CQ CQ CQ DE N0CALL N0CALL N0CALL K CQ CQ CQ TEST");
    for (std::size_t i = 0; i < beacon.samples.size() && i < other.samples.size(); ++i)
        beacon.samples[i] += other.samples[i];
    CwDecoder decoder(8000);
    decoder.setToneHint(660);
    decoder.setFixedSpeed(20);
    QVERIFY(decoder.hasToneHint());
    QVERIFY(decoder.hasFixedSpeed());
    const Heard heard = Decode(beacon.samples, 8000, 4096, &decoder);
    QCOMPARE(Texts(heard.frames, false), QStringList{QString::fromStdString(Frame)});
    QCOMPARE(heard.wpm, 20.0);
    QVERIFY2(std::abs(heard.tone - 650) < 25, qPrintable(QString::number(heard.tone)));
    decoder.setToneHint(0);
    decoder.setFixedSpeed(0);
    QVERIFY(!decoder.hasToneHint());
    QVERIFY(!decoder.hasFixedSpeed());
}

void TestCwDecoder::rejectsRatesOutsideTheRange()
{
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, CwDecoder(7999));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, CwDecoder(48001));
}

QTEST_GUILESS_MAIN(TestCwDecoder)
#include "tst_cw_decoder.moc"
