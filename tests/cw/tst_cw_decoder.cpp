// The audio decoder on generated recordings, in process: clean and noisy
// keying at the sound card and file rates, text around the frame, noise
// alone, any block size, repeated frames, drift, and the controls the
// Listen window uses; and on real recordings where they showed a fault.

#include "cw/cw_decoder.h"
#include "cw/frame_finder.h"
#include "cw/stft_analyser.h"
#include "cw/tone_tracker.h"
#include "cw_signal_generator.h"
#include "sound_file/sound_file_reader.h"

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
        for (HeardStretch &s : decoder.takeStretches())
            heard.stretches.push_back(s);
        if (i <= samples.size() / 2 && i + block > samples.size() / 2)
            heard.tone = decoder.toneFrequency();
        heard.followed = std::max(heard.followed, int(decoder.signalTones().size()));
    }
    decoder.finish();
    for (HeardFrame &f : decoder.takeFrames())
        heard.frames.push_back(f);
    for (HeardCharacter &c : decoder.takeCharacters())
        heard.characters.push_back(c);
    for (HeardStretch &s : decoder.takeStretches())
        heard.stretches.push_back(s);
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

/// The beacon at 650 Hz and another station keying other text offsetHz
/// away, levelDb stronger, from before the beacon's first word to after
/// its last.
CwSignalSettings BesideAStation(double snrDb, double offsetHz, double levelDb, unsigned seed)
{
    CwSignalSettings settings;
    settings.toneHz = 650;
    settings.snrDb = snrDb;
    settings.seed = seed;
    settings.tailSeconds = 6;
    settings.otherText = "CQ CQ DE OK2RZ OK2RZ OK2RZ K";
    settings.otherOffsetHz = offsetHz;
    settings.otherDb = levelDb;
    settings.otherWpm = 24;
    return settings;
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
    void lightKeyingIsReadFromTheFirstWord_data();
    void lightKeyingIsReadFromTheFirstWord();
    void frameIsReportedSoonAfterItsLastMark_data();
    void frameIsReportedSoonAfterItsLastMark();
    void channelConditions_data();
    void channelConditions();
    void misreadFrameIsNoFrame_data();
    void misreadFrameIsNoFrame();
    void wrongCharactersAreDoubtful_data();
    void wrongCharactersAreDoubtful();
    void levelStepsAreFollowed_data();
    void levelStepsAreFollowed();
    void onlyWordsOf26HexCharactersAreFrames_data();
    void onlyWordsOf26HexCharactersAreFrames();
    void shortCallsAreReadAsSent_data();
    void shortCallsAreReadAsSent();
    void realRecordingsAreReadAsHeard_data();
    void realRecordingsAreReadAsHeard();
    void noiseAloneGivesNoFrameNorText();
    void blockSizeDoesNotMatter();
    void repeatedFrameIsCombined();
    void severalSignalsAtOnce_data();
    void severalSignalsAtOnce();
    void garbledStretchGivesNoShiftedFrame_data();
    void garbledStretchGivesNoShiftedFrame();
    void lostCharacterGivesNoShiftedFrame_data();
    void lostCharacterGivesNoShiftedFrame();
    void trackKeepsItsToneBesideLaterSignals_data();
    void trackKeepsItsToneBesideLaterSignals();
    void pinnedToneAndFixedSpeed();
    void rejectsRatesOutsideTheRange();
    void unitHoldsWhileTheToneSweeps();
    void textConfidenceIsAProbability();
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
    // A second of noise either side is shorter than a word gap at 6 WPM:
    // a dot heard in it joins the frame's word, which then held 27 or 28
    // hex characters.
    QTest::newRow("noisy 0 dB, 6 WPM, nothing before the frame") << 8000 << 6.0 << 0.0 << true << 0.0;
    QTest::newRow("noisy +10 dB, 6 WPM, nothing before the frame") << 8000 << 6.0 << 10.0 << true << 0.0;
    // At 8 WPM the speed's grid finds the unit only to a per cent, and the
    // frame's characters drift off their places by more than a unit.
    QTest::newRow("noisy +10 dB, 8 WPM, nothing before the frame") << 8000 << 8.0 << 10.0 << true << 0.0;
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

void TestCwDecoder::lightKeyingIsReadFromTheFirstWord_data()
{
    // A keyer's short dots put the comb's unit some 7 % short and the
    // dashes put it right: the rhythm learned while the first words waited
    // must be in the unit they are read by ("DE TARNEL1" came out as "DE
    // TTTN R$ V/").
    QTest::addColumn<unsigned>("seed");
    QTest::newRow("dots of 0.75 unit, first words held") << 8u;
    QTest::newRow("dots of 0.75 unit, first words held, another noise") << 10u;
}

void TestCwDecoder::lightKeyingIsReadFromTheFirstWord()
{
    QFETCH(unsigned, seed);
    CwSignalSettings settings;
    settings.toneHz = 650;
    settings.snrDb = 10;
    settings.seed = seed;
    settings.timing.dotUnits = 0.75;
    settings.timing.characterGapUnits = 4.3;
    const std::string text = "DE TARNEL1 " + Frame + " K";
    const Heard heard = Decode(CwSignalGenerator(settings).generate(text).samples, settings.sampleRate, 4096);
    QStringList stretches;
    for (const HeardStretch &s : heard.stretches)
        stretches.append(s.text);
    QCOMPARE(stretches.join(u'|'), QString::fromStdString(text));
}

void TestCwDecoder::textConfidenceIsAProbability()
{
    // A character decided shorter than its template's span was left out of
    // the alternatives it is weighed against, and read 2e17 at -6 dB.
    CwSignalSettings settings;
    settings.toneHz = 650;
    settings.snrDb = -6;
    settings.seed = 8;
    const Heard heard = Decode(CwSignalGenerator(settings).generate("DE TARNEL1 " + Frame + " K").samples, settings.sampleRate, 4096);
    QVERIFY(!heard.characters.empty());
    for (const HeardCharacter &c : heard.characters)
        QVERIFY2(c.confidence >= 0 && c.confidence <= 1, qPrintable(QString::number(c.confidence)));
    for (const HeardStretch &s : heard.stretches)
        for (const double c : s.confidence)
            QVERIFY2(c >= 0 && c <= 1, qPrintable(QString::number(c)));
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
    // Measured through a filter as long as a 20 WPM unit, dots and the
    // gaps beside them blur into each other and the speed is never known.
    QTest::newRow("40 WPM at -6 dB") << Channel([](CwSignalSettings &s) {
        s.wpm = 40;
        s.snrDb = -6;
    });
    // Senders' own timing: read by their rhythm, not by 1, 3, 1, 3, 7.
    QTest::newRow("word gaps of 5 units") << Channel([](CwSignalSettings &s) { s.timing.wordGapUnits = 5; });
    // Gaps of an even number of units make the edge intervals across them
    // odd: half the unit fits them all, and the frame was read at twice
    // the speed.
    QTest::newRow("character gaps of 4 units") << Channel([](CwSignalSettings &s) { s.timing.characterGapUnits = 4; });
    // Read at half the unit until the frame had passed: edges put off
    // their place, and noise before the keying, hid the halving.
    QTest::newRow("character gaps of 4 units, +10 dB, read at half the unit at first") << Channel([](CwSignalSettings &s) {
        s.timing.characterGapUnits = 4;
        s.snrDb = 10;
        s.seed = 1;
    });
    QTest::newRow("character gaps of 4 units, noise before the keying") << Channel([](CwSignalSettings &s) {
        s.timing.characterGapUnits = 4;
        s.seed = 24;
    });
    QTest::newRow("Farnsworth: characters at 20 WPM, text at 18 WPM")
        << Channel([](CwSignalSettings &s) { s.farnsworthWpm = 18; });
    QTest::newRow("light keying: dots of 0.75 unit, character gaps of 4.3 units") << Channel([](CwSignalSettings &s) {
        s.timing.dotUnits = 0.75;
        s.timing.elementGapUnits = 1.25;
        s.timing.characterGapUnits = 4.3;
    });
    // Short dots make the unit measured on every edge wander; the dashes'
    // periods keep it. Without them these gave a wrong frame ("7F" read
    // "75") and no frame.
    QTest::newRow("light keying at +10 dB, the unit from the dashes' periods") << Channel([](CwSignalSettings &s) {
        s.timing.dotUnits = 0.75;
        s.timing.elementGapUnits = 1.25;
        s.timing.characterGapUnits = 4.3;
        s.snrDb = 10;
        s.seed = 1;
    });
    QTest::newRow("light keying, the unit from the dashes' periods") << Channel([](CwSignalSettings &s) {
        s.timing.dotUnits = 0.75;
        s.timing.elementGapUnits = 1.25;
        s.timing.characterGapUnits = 4.3;
        s.seed = 2;
    });
    // A beacon's keyer: short dots, the gaps and dashes standard. Learned
    // as weighting (dots and their gaps alike), the dots were placed off
    // their marks, and at -6 dB "7F" was read "75".
    QTest::newRow("a beacon's short dots of 0.75 unit, standard gaps, -6 dB") << Channel([](CwSignalSettings &s) {
        s.timing.dotUnits = 0.75;
        s.timing.characterGapUnits = 4.3;
        s.snrDb = -6;
        s.seed = 1;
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
    // Each click spreads over the whole spectrum row: a mark on every tone.
    QTest::newRow("clicks 10/s, 30 dB above the tone") << Channel([](CwSignalSettings &s) {
        s.clicksPerSecond = 10;
        s.clickDb = 30;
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

void TestCwDecoder::unitHoldsWhileTheToneSweeps()
{
    // While the tracker takes hold of a tone sweeping down a low orbit's
    // Doppler curve, marks split in two put intervals on odd units and the
    // comb finds half the unit. The test for that halving passed and failed
    // by turns, the unit flipped with it, and the frame's first characters
    // were read wrong.
    const std::string frame = "7476F970B2598E77BC044CA400";
    CwSignalSettings settings;
    settings.toneHz = 1132.021854712;
    settings.leadSeconds = 1.401959887;
    settings.passAltitudeKm = 500;
    settings.passRadioHz *= 120 / CwSignalGenerator::PassPeakRate(settings);
    settings.passSwingHz = 600;
    settings.passClosestSeconds = 10.930878819;
    settings.seed = 98010054;
    const GeneratedSignal signal = CwSignalGenerator(settings).generate("DE TARNEL1 " + frame + " K");
    const std::vector<HeardFrame> heard = Decode(signal.samples, settings.sampleRate, 4096).frames;
    QCOMPARE(Texts(heard, false), QStringList{QString::fromStdString(frame)});
    QCOMPARE(heard.front().doubtful, QList<int>{});
}

void TestCwDecoder::misreadFrameIsNoFrame_data()
{
    // Recordings that gave wrong frames, whatever is reported must be the
    // frame sent. Character gaps of 4 units make the edge intervals across
    // a character odd, and the speed is read as twice the true one: frames
    // of E, A and D fit inside the marks. Light keying (dots of 0.75 unit,
    // character gaps of 4.3) at +10 dB is read by a rhythm learned wrong
    // for a while: shifted and misfitting readings.
    QTest::addColumn<QString>("frame");
    QTest::addColumn<double>("snr");
    QTest::addColumn<bool>("light"); // else character gaps of 4 units
    QTest::addColumn<double>("tone");
    QTest::addColumn<double>("lead");
    QTest::addColumn<unsigned>("seed");
    QTest::newRow("dots and dashes read by half the unit")
        << QStringLiteral("A623EB1C0F948E3F0D88931D26") << -6.0 << false << 1025.181248 << 1.902891 << 28020031U;
    QTest::newRow("the same, another frame and tone")
        << QStringLiteral("6D80E76DA4314CEFA23FCCB511") << -6.0 << false << 601.934338 << 1.233675 << 28020033U;
    QTest::newRow("light keying read by a wrong rhythm")
        << QStringLiteral("C9DE726CAA6AC59C391CEBFDD3") << 10.0 << true << 511.962795 << 0.605517 << 42000019U;
    QTest::newRow("the same, a third frame and tone")
        << QStringLiteral("4B004360675C2B1634145959E5") << 10.0 << true << 815.515800 << 1.895208 << 42000024U;
}

void TestCwDecoder::misreadFrameIsNoFrame()
{
    QFETCH(QString, frame);
    QFETCH(double, snr);
    QFETCH(bool, light);
    QFETCH(double, tone);
    QFETCH(double, lead);
    QFETCH(unsigned, seed);
    CwSignalSettings settings;
    settings.snrDb = snr;
    settings.toneHz = tone;
    settings.leadSeconds = lead;
    settings.seed = seed;
    settings.timing.characterGapUnits = 4;
    if (light) {
        settings.timing.dotUnits = 0.75;
        settings.timing.characterGapUnits = 4.3;
    }
    const GeneratedSignal signal = CwSignalGenerator(settings).generate("DE TARNEL1 " + frame.toStdString() + " K");
    const QStringList heard = Texts(Decode(signal.samples, settings.sampleRate, 4096).frames, false);
    QCOMPARE(heard.size(), int(heard.count(frame)));
}

void TestCwDecoder::wrongCharactersAreDoubtful_data()
{
    // Light keying near the noise: the frame search, fitting whole
    // characters to one rhythm, read frames the text reader did not (a
    // dot lost, the frame shifted by a character), and called them sure.
    QTest::addColumn<unsigned>("seed");
    QTest::newRow("a dash read as a dot") << 1U;
    QTest::newRow("shifted by a character") << 2U;
    QTest::newRow("shifted into the call sign") << 11U;
}

void TestCwDecoder::wrongCharactersAreDoubtful()
{
    QFETCH(unsigned, seed);
    CwSignalSettings settings;
    settings.snrDb = -6;
    settings.toneHz = 650;
    settings.seed = seed;
    settings.timing.dotUnits = 0.75;
    settings.timing.elementGapUnits = 1.25;
    settings.timing.characterGapUnits = 4.3;
    const GeneratedSignal signal = CwSignalGenerator(settings).generate("DE TARNEL1 " + Frame + " K");
    const QString sent = QString::fromStdString(Frame);
    for (const HeardFrame &f : Decode(signal.samples, settings.sampleRate, 4096).frames) {
        for (int i = 0; i < sent.size(); ++i)
            QVERIFY2(f.text[i] == sent[i] || f.doubtful.contains(i), qPrintable(f.text + QStringLiteral(": position %1").arg(i)));
    }
}

void TestCwDecoder::levelStepsAreFollowed_data()
{
    // The receiver's gain jumps 20 dB, up and down by turns, every 2-6 s
    // (the noise with it, so the SNR stays): the levels measured before a
    // step must not be used after it, nor across the unit it takes the
    // energies to pass it. Each row puts the steps elsewhere in the keying.
    QTest::addColumn<unsigned>("seed");
    QTest::addColumn<double>("firstStep");
    QTest::addColumn<double>("snr");
    QTest::newRow("+10 dB, first step at 2.5 s") << 3U << 2.5 << 10.0;
    QTest::newRow("+10 dB, first step at 2.5 s, other noise") << 5U << 2.5 << 10.0;
    QTest::newRow("0 dB, first step at 1.5 s") << 2U << 1.5 << 0.0;
    QTest::newRow("0 dB, first step at 2.5 s") << 3U << 2.5 << 0.0;
    QTest::newRow("-6 dB, first step at 2.5 s") << 3U << 2.5 << -6.0;
    QTest::newRow("-6 dB, first step at 3.5 s") << 5U << 3.5 << -6.0;
    // Where a step is placed by the noise beside the tone decides which
    // values are measured as the side after it: placed a little into the
    // louder side, the last loud mark's tail is taken for the quieter
    // side's key-down, its own marks read as gaps, and the frame is lost
    // or comes out wrong.
    QTest::newRow("+10 dB, first step at 1.5 s, other noise") << 2U << 1.5 << 10.0;
    QTest::newRow("+10 dB, first step at 3.5 s") << 3U << 3.5 << 10.0;
    QTest::newRow("0 dB, first step at 2.5 s, other noise") << 8U << 2.5 << 0.0;
    QTest::newRow("-6 dB, first step at 3.5 s, other noise") << 6U << 3.5 << -6.0;
    // Steps inside dashes: the values of the ramp between the two levels
    // are read with the placements the noise beside the tone leaves
    // likely, or a dash's quiet end reads as key-up (B as 5).
    QTest::newRow("+10 dB, first step at 2.5 s, steps inside marks") << 9U << 2.5 << 10.0;
}

void TestCwDecoder::levelStepsAreFollowed()
{
    QFETCH(unsigned, seed);
    QFETCH(double, firstStep);
    QFETCH(double, snr);
    CwSignalSettings settings;
    settings.toneHz = 650;
    settings.seed = seed;
    settings.snrDb = snr;
    settings.levelStepDb = 20;
    settings.levelStepFirstSeconds = firstStep;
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

void TestCwDecoder::noiseAloneGivesNoFrameNorText()
{
    CwSignalSettings settings;
    settings.sampleRate = 8000;
    settings.tailSeconds = 120;
    const GeneratedSignal noise = CwSignalGenerator(settings).generate("");
    const Heard heard = Decode(noise.samples, 8000, 4096);
    QCOMPARE(Texts(heard.frames, false), QStringList{});
    // Nor is it read as text, but for a stray character now and then.
    QString text;
    for (const HeardCharacter &c : heard.characters)
        text += c.character;
    QVERIFY2(text.size() <= 2, qPrintable(text));
}

void TestCwDecoder::shortCallsAreReadAsSent_data()
{
    // A call of a few seconds between stretches of noise, as a receiver
    // tuned across a band hears it: too short for the speed to settle, so
    // it is read by what the keying shows by the end.
    QTest::addColumn<Channel>("channel");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("leadSeconds");
    QTest::newRow("heavy keyer: dots of 1.1 units, dashes of 4.4, gaps of 0.8")
        << Channel([](CwSignalSettings &s) {
               s.wpm = 24;
               s.timing.dotUnits = 1.1;
               s.timing.dashUnits = 4.4;
               s.timing.elementGapUnits = 0.8;
               s.timing.characterGapUnits = 3.2;
           })
        << QStringLiteral("LQ N4LQ K") << 1.0;
    QTest::newRow("heavy keyer after 4 s of noise") << Channel([](CwSignalSettings &s) {
        s.wpm = 24;
        s.timing.dotUnits = 1.1;
        s.timing.dashUnits = 4.4;
        s.timing.elementGapUnits = 0.8;
        s.timing.characterGapUnits = 3.2;
    }) << QStringLiteral("CQ DE N4LQ K") << 4.0;
    // Heavy dashes with the gaps after them last an odd number of units
    // (5.1), dots with theirs about two: every interval is even at half
    // the unit, where the comb found it, and the dashes of 8.4 of those
    // half units did not show it as standard ones of 6 do. Read at half
    // the unit, the calls came out as "MW MW TE TANW TANQ K".
    QTest::newRow("heavy hand: dashes of 4.2 units, gaps of 0.9, 22 WPM, not read at half the unit")
        << Channel([](CwSignalSettings &s) {
               s.wpm = 22;
               s.snrDb = 20;
               s.seed = 2;
               s.toneHz = 640;
               s.timing.dashUnits = 4.2;
               s.timing.elementGapUnits = 0.9;
               s.timing.characterGapUnits = 3.3;
           })
        << QStringLiteral("CQ CQ DE N4LQ N4LQ K") << 1.0;
    // Read by the standard rhythm, gaps of two and a half units join
    // letters.
    QTest::newRow("tight letter gaps of 2.5 units, 13 WPM") << Channel([](CwSignalSettings &s) {
        s.wpm = 13;
        s.timing.characterGapUnits = 2.5;
        s.timing.wordGapUnits = 5;
    }) << QStringLiteral("VA3VRR VA3VRR") << 1.0;
}

void TestCwDecoder::shortCallsAreReadAsSent()
{
    QFETCH(Channel, channel);
    QFETCH(QString, text);
    QFETCH(double, leadSeconds);
    CwSignalSettings settings;
    settings.toneHz = 600;
    settings.snrDb = 5;
    settings.leadSeconds = leadSeconds;
    settings.tailSeconds = 2;
    settings.seed = 7;
    channel(settings);
    const Heard heard = Decode(CwSignalGenerator(settings).generate(text.toStdString()).samples, settings.sampleRate, 4096);
    QStringList stretches;
    for (const HeardStretch &s : heard.stretches)
        stretches.append(s.text);
    // Word gaps of hand and keyer senders vary; the characters must not.
    QCOMPARE(stretches.join(QString()).remove(u' '), QString(text).remove(u' '));
}

void TestCwDecoder::realRecordingsAreReadAsHeard_data()
{
    // Off-air recordings kept beside the project, with what a listener
    // reads in them.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text");
    // A hand on a straight key: dashes of 3.3 to 5.5 units, and the last
    // one of the call cut to 2.7.
    QTest::newRow("heavy hand whose last dash is short") << QStringLiteral("hf40m_134712_n4lq.wav") << QStringLiteral("LQ N4LQ K");
}

void TestCwDecoder::realRecordingsAreReadAsHeard()
{
    QFETCH(QString, file);
    QFETCH(QString, text);
    const QString path = QStringLiteral(CW_RECORDINGS "/") + file;
    if (!QFileInfo(path).isFile())
        QSKIP(qPrintable(QStringLiteral("no recording at ") + path));
    SoundFileReader reader;
    QVERIFY2(reader.open(path), qPrintable(reader.error()));
    std::vector<float> samples(std::size_t(reader.length()));
    QCOMPARE(reader.read(samples), reader.length());
    const Heard heard = Decode(samples, reader.sampleRate(), 4096);
    QStringList stretches;
    for (const HeardStretch &s : heard.stretches)
        stretches.append(s.text);
    // The listener's word spaces are judgement.
    QCOMPARE(stretches.join(QString()).remove(u' '), QString(text).remove(u' '));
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
    // for the whole recording, or a steady carrier there. The other
    // station keys first, so the beacon is found beside a signal followed
    // already; near the noise, the beacon's power spreads little more
    // than the noise's.
    QTest::addColumn<double>("snrDb");
    QTest::addColumn<double>("offsetHz");
    QTest::addColumn<double>("levelDb");
    QTest::addColumn<bool>("carrier");
    QTest::addColumn<unsigned>("seed");
    QTest::newRow("a station 150 Hz above, as strong") << 0.0 << 150.0 << 0.0 << false << 5u;
    QTest::newRow("a station 150 Hz below, as strong, -6 dB") << -6.0 << -150.0 << 0.0 << false << 5u;
    QTest::newRow("a station 150 Hz above, as strong, -6 dB") << -6.0 << 150.0 << 0.0 << false << 6u;
    // The beacon's strongest bin lies 79 Hz from the station, closer than
    // a new signal is looked for: it is where the beacon lies between its
    // bins that counts.
    QTest::newRow("a station 85 Hz above, as strong") << 0.0 << 85.0 << 0.0 << false << 2u;
    QTest::newRow("the frame on the weaker: a station 400 Hz above, 10 dB stronger") << 0.0 << 400.0 << 10.0 << false << 5u;
    QTest::newRow("the frame on the weaker, -6 dB: a station 400 Hz below, 10 dB stronger")
        << -6.0 << -400.0 << 10.0 << false << 5u;
    QTest::newRow("a steady carrier 300 Hz above, 10 dB stronger, is no signal") << 0.0 << 300.0 << 10.0 << true << 5u;
}

void TestCwDecoder::severalSignalsAtOnce()
{
    QFETCH(double, snrDb);
    QFETCH(double, offsetHz);
    QFETCH(double, levelDb);
    QFETCH(bool, carrier);
    QFETCH(unsigned, seed);
    constexpr double SameToneHz = 40;
    // The other station keys on after the beacon's last word, so the
    // beacon's stretch ends first although it started later.
    CwSignalSettings settings = BesideAStation(snrDb, offsetHz, levelDb, seed);
    const double beaconHz = settings.toneHz;
    if (carrier) {
        settings.otherText.clear();
        settings.carrierOffsetHz = offsetHz;
        settings.carrierDb = levelDb;
    }
    const GeneratedSignal signal = CwSignalGenerator(settings).generate("DE TARNEL1 " + Frame + " K");
    const Heard heard = Decode(signal.samples, settings.sampleRate, 4096);

    // The frame, from the beacon only, and nothing from the other signal.
    QCOMPARE(Texts(heard.frames, false), QStringList{QString::fromStdString(Frame)});
    for (const HeardFrame &f : heard.frames)
        QVERIFY2(std::abs(f.toneHz - beaconHz) < SameToneHz, qPrintable(QString::number(f.toneHz)));
    // Each text under its own tone.
    const auto heardAt = [&](const QString &word, double hz) {
        return std::any_of(heard.stretches.begin(), heard.stretches.end(), [&](const HeardStretch &s) {
            return s.text.contains(word) && std::abs(s.toneHz - hz) < SameToneHz;
        });
    };
    QVERIFY(heardAt(QString::fromStdString(Frame), beaconHz));
    QCOMPARE(heardAt(QStringLiteral("OK2RZ"), beaconHz + offsetHz), !carrier);
    QCOMPARE(heard.followed, carrier ? 1 : 2);
    // Taken while the audio came in, the stretches of both signals come
    // in the order they started, however long each ran.
    for (std::size_t i = 1; i < heard.stretches.size(); ++i)
        QVERIFY2(heard.stretches[i - 1].startSample <= heard.stretches[i].startSample,
                 qPrintable(heard.stretches[i - 1].text + u'|' + heard.stretches[i].text));
}

void TestCwDecoder::garbledStretchGivesNoShiftedFrame_data()
{
    // Another station as strong, close to the beacon: the beacon's text is
    // garbled until the station is followed on its own, or as the beacon
    // drifts up to it. Reading 26 hex characters through the garble and the
    // word after the frame (" K", or noise read as "E"s), the frame search
    // found frames shifted by a character or more.
    QTest::addColumn<double>("snrDb");
    QTest::addColumn<double>("offsetHz");
    QTest::addColumn<double>("driftHzPerSecond");
    QTest::addColumn<unsigned>("seed");
    QTest::newRow("drifting up to a station 105 Hz above: shifted into the word before")
        << 0.0 << 105.0 << 2.5 << 3u;
    QTest::newRow("a station 85 Hz above, -6 dB: reaching into the noise after the frame")
        << -6.0 << 85.0 << 0.0 << 8u;
    QTest::newRow("a station 85 Hz below, -6 dB: a reading the text disagrees with everywhere")
        << -6.0 << -85.0 << 0.0 << 2u;
}

void TestCwDecoder::garbledStretchGivesNoShiftedFrame()
{
    QFETCH(double, snrDb);
    QFETCH(double, offsetHz);
    QFETCH(double, driftHzPerSecond);
    QFETCH(unsigned, seed);
    CwSignalSettings settings = BesideAStation(snrDb, offsetHz, 0.0, seed);
    settings.driftHzPerSecond = driftHzPerSecond;
    const GeneratedSignal signal = CwSignalGenerator(settings).generate("DE TARNEL1 " + Frame + " K");
    // A frame may come out with some positions doubtful, the wrong ones
    // among them; never shifted, nor with most of it doubtful.
    const QString sent = QString::fromStdString(Frame);
    for (const HeardFrame &f : Decode(signal.samples, settings.sampleRate, 4096).frames) {
        QVERIFY2(f.doubtful.size() <= FrameFinder::MaxDoubtful, qPrintable(f.text));
        for (int i = 0; i < sent.size(); ++i)
            QVERIFY2(f.text[i] == sent[i] || f.doubtful.contains(i), qPrintable(f.text + QStringLiteral(": position %1").arg(i)));
    }
}

void TestCwDecoder::lostCharacterGivesNoShiftedFrame_data()
{
    // A light keyer's frames near the noise, with dots of 0.75 unit and
    // character gaps of 4.3: the text loses a frame's E at one end.
    QTest::addColumn<QString>("frame");
    QTest::addColumn<double>("toneHz");
    QTest::addColumn<double>("leadSeconds");
    QTest::addColumn<unsigned>("seed");
    QTest::addColumn<bool>("heard"); // else no frame, or only the one sent
    // The last dot lies a character gap and a dot after the character
    // before, beyond four units. The frame was read one character early,
    // with the call sign's "1" and the "D" read as "95":
    // "9513A791D97C57E6E1B2914AF4".
    QTest::newRow("the last E, beyond four units") << QStringLiteral("D13A791D97C57E6E1B2914AF4E") << 685.72148947976393
                                                  << 1.0399311656752144 << 42020042u << true;
    // The first E read as noise leaves the frame 25 characters, and the
    // reading ending with the "K" after it took that in, over the word gap,
    // with the "2" and the "K" read as "9C" ("...CCFF9C"): each put a mark
    // where the key was surely up.
    QTest::newRow("the first E: no frame over the word gap after it")
        << QStringLiteral("E1D117BB5A66619C95029CCFF2") << 665.82883354229989 << 1.7484934838698112 << 42020040u << false;
}

void TestCwDecoder::lostCharacterGivesNoShiftedFrame()
{
    QFETCH(QString, frame);
    QFETCH(double, toneHz);
    QFETCH(double, leadSeconds);
    QFETCH(unsigned, seed);
    QFETCH(bool, heard);
    CwSignalSettings settings;
    settings.toneHz = toneHz;
    settings.leadSeconds = leadSeconds;
    settings.snrDb = -6;
    settings.seed = seed;
    settings.timing.dotUnits = 0.75;
    settings.timing.characterGapUnits = 4.3;
    const GeneratedSignal signal = CwSignalGenerator(settings).generate("DE TARNEL1 " + frame.toStdString() + " K");
    const QStringList frames = Texts(Decode(signal.samples, settings.sampleRate, 4096).frames, false);
    if (heard)
        QCOMPARE(frames, QStringList{frame});
    for (const QString &f : frames)
        QCOMPARE(f, frame);
}

void TestCwDecoder::trackKeepsItsToneBesideLaterSignals_data()
{
    QTest::addColumn<std::vector<double>>("older");
    QTest::addColumn<std::vector<double>>("later");
    QTest::addColumn<bool>("kept");
    // The skirts of a strong hand-keyed signal start channels of their own,
    // whose tones the skirts then pull to within the excluded width, one
    // on each side: the track lost its signal and read the other one.
    constexpr double Tone = 669.4;
    QTest::newRow("signals found later, pulled in on both sides")
        << std::vector<double>{} << std::vector<double>{Tone - 58, Tone + 58} << true;
    QTest::newRow("signals followed earlier keep all their bins")
        << std::vector<double>{Tone - 58, Tone + 58} << std::vector<double>{} << false;
}

void TestCwDecoder::trackKeepsItsToneBesideLaterSignals()
{
    QFETCH(std::vector<double>, older);
    QFETCH(std::vector<double>, later);
    QFETCH(bool, kept);
    CwSignalSettings settings;
    settings.sampleRate = CwParameters::InternalRate;
    settings.toneHz = 669.4;
    settings.snrDb = 10;
    const GeneratedSignal signal = CwSignalGenerator(settings).generate("PARIS PARIS PARIS");
    std::vector<StftAnalyser::Row> rows;
    StftAnalyser().process(signal.samples, rows);
    ToneTracker tracker;
    int near = 0;
    int count = 0;
    for (const StftAnalyser::Row &row : rows) {
        tracker.setExcluded(older, later, settings.toneHz);
        if (const std::optional<double> hz = tracker.push(row); hz && ++count > CwParameters::RowRate)
            near += std::abs(*hz - settings.toneHz) < CwParameters::BinHz / 2 ? 1 : 0;
    }
    const double share = double(near) / (count - CwParameters::RowRate);
    QVERIFY2(kept ? share > 0.95 : share < 0.05, qPrintable(QString::number(share)));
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
