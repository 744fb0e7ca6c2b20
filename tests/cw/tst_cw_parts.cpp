// The parts of the audio decoder with exact answers: the Morse table and its
// timing templates, the speed from clean keying, the text and frame searches
// on clean key-down ratios, frame finding in text and combining copies.

#include "cw/frame_combiner.h"
#include "cw/frame_finder.h"
#include "cw/frame_search.h"
#include "cw/impulse_blanker.h"
#include "cw/morse_alphabet.h"
#include "cw/morse_viterbi.h"
#include "cw/speed_estimator.h"
#include "cw/timing_estimator.h"
#include "cw_signal_generator.h"

#include <QtTest>

#include <numbers>
#include <random>

#include <set>

Q_DECLARE_METATYPE(HeardFrame)

namespace {

const QString Sample = QStringLiteral("C8331A007F6605010200B42DE6");

/// Key-down ratios of clean keying as the matched filter gives them, one
/// per envelope step (unitLength per unit): value i integrates the unit
/// that ends at i, so it runs from -Level (no overlap with a mark) to
/// +Level (all of it on a mark), linearly in the overlap.
std::vector<float> CleanRatios(const QString &text, double unitLength, double lead = 40)
{
    const std::vector<bool> keyed = CwSignalGenerator::Keying(text.toStdString());
    constexpr float Level = 8.0f;
    const auto keyedAt = [&](double unit) {
        const long long k = static_cast<long long>(std::floor(unit));
        return k >= 0 && k < static_cast<long long>(keyed.size()) && keyed[std::size_t(k)];
    };
    std::vector<float> llr(std::size_t(lead), -Level);
    const long long total = std::llround((double(keyed.size()) + 2 * CwParameters::WordGapUnits) * unitLength);
    constexpr int Steps = 16;
    for (long long i = 0; i < total; ++i) {
        double overlap = 0;
        for (int step = 0; step < Steps; ++step)
            overlap += keyedAt((double(i) - unitLength * (step + 0.5) / Steps) / unitLength) ? 1.0 / Steps : 0.0;
        llr.push_back(float(Level * (2 * overlap - 1)));
    }
    return llr;
}

/// Ratios of marks (start and end in units) by their sign alone, as the
/// matched filter gives them: positive while more than half of the unit
/// ending there lies on a mark; afterUnits of key-up follow the last.
std::vector<float> SignedRatios(const std::vector<std::pair<double, double>> &marks, double unitLength, double afterUnits)
{
    std::vector<float> llr;
    std::size_t next = 0;
    const long long total = std::llround((marks.back().second + afterUnits) * unitLength);
    for (long long i = 0; i < total; ++i) {
        const double at = double(i) / unitLength - 0.5 - 2;
        while (next < marks.size() && marks[next].second < at)
            ++next;
        llr.push_back(next < marks.size() && marks[next].first <= at ? 8.0f : -8.0f);
    }
    return llr;
}

QString TextOf(const std::vector<MorseViterbi::Decision> &decisions)
{
    QString text;
    for (const MorseViterbi::Decision &d : decisions) {
        if (!text.isEmpty() && d.link != MorseViterbi::Link::Character)
            text += u' ';
        text += QChar(MorseTemplates[d.templateIndex].character);
    }
    return text;
}

HeardFrame Copy(const QString &text, const QList<int> &doubtful, double doubt = 0.4)
{
    HeardFrame frame;
    frame.text = text;
    frame.confidence.fill(0.99);
    for (const int i : doubtful)
        frame.confidence[i] = doubt;
    return frame;
}

} // namespace

class TestCwParts : public QObject
{
    Q_OBJECT

private slots:
    void receiverChannel_data();
    void receiverChannel();
    void blankingClicks_data();
    void blankingClicks();
    void morseTable_data();
    void morseTable();
    void everyCodeReadsBackToItsCharacter();
    void templateTiming_data();
    void templateTiming();
    void speedOfCleanKeying_data();
    void speedOfCleanKeying();
    void timingOfKeying_data();
    void timingOfKeying();
    void textOfCleanKeying_data();
    void textOfCleanKeying();
    void handDashesOfAnyLength_data();
    void handDashesOfAnyLength();
    void gapsReadWhileTheTimingChanges();
    void gapsAfterShortDots();
    void frameSearch_data();
    void frameSearch();
    void frameFindingInText_data();
    void frameFindingInText();
    void combiningCopies_data();
    void combiningCopies();
};

using Receiver = void (*)(CwSignalSettings &);
Q_DECLARE_METATYPE(Receiver)

void TestCwParts::receiverChannel_data()
{
    // A dash then a long gap, without noise unless said: the audio's power
    // while the key is up, just after the dash (the first 20 ms) and late
    // in the gap (its last 200 ms), over the key-down power.
    QTest::addColumn<Receiver>("receiver");
    QTest::addColumn<double>("afterLow");
    QTest::addColumn<double>("afterHigh");
    QTest::addColumn<double>("lateLow");
    QTest::addColumn<double>("lateHigh");
    QTest::newRow("no receiver: silence after the mark") << Receiver([](CwSignalSettings &) {}) << 0.0 << 1e-6 << 0.0 << 1e-6;
    // A 100 Hz filter rings for several milliseconds after the key opens.
    QTest::newRow("a narrow CW filter rings after the mark") << Receiver([](CwSignalSettings &s) { s.filterBandwidthHz = 100; })
                                                             << 1e-3 << 1.0 << 0.0 << 1e-6;
    // The noise is 20 dB below the tone: the AGC lifts it in the gap.
    QTest::newRow("the AGC lifts the noise in a long gap") << Receiver([](CwSignalSettings &s) {
        s.withNoise = true;
        s.snrDb = 20;
        s.agcReleaseSeconds = 0.3;
    }) << 0.0 << 0.05 << 0.2 << 2.0;
}

void TestCwParts::receiverChannel()
{
    QFETCH(Receiver, receiver);
    QFETCH(double, afterLow);
    QFETCH(double, afterHigh);
    QFETCH(double, lateLow);
    QFETCH(double, lateHigh);
    CwSignalSettings settings;
    settings.withNoise = false;
    settings.tailSeconds = 3;
    receiver(settings);
    const GeneratedSignal signal = CwSignalGenerator(settings).generate("T");
    const auto power = [&](double from, double to) {
        double sum = 0;
        long long count = 0;
        for (long long n = std::llround(from); n < std::llround(to); ++n, ++count)
            sum += double(signal.samples[std::size_t(n)]) * signal.samples[std::size_t(n)];
        return sum / double(std::max(count, 1LL));
    };
    const auto [start, end] = signal.marks.front();
    const double rate = settings.sampleRate;
    const double keyDown = power(start + 0.25 * (end - start), end - 0.05 * rate);
    const double after = power(end + 0.005 * rate, end + 0.025 * rate) / keyDown;
    const double late = power(double(signal.samples.size()) - 0.2 * rate, double(signal.samples.size())) / keyDown;
    QVERIFY2(after >= afterLow && after <= afterHigh, qPrintable(QString::number(after)));
    QVERIFY2(late >= lateLow && late <= lateHigh, qPrintable(QString::number(late)));
}

void TestCwParts::blankingClicks_data()
{
    // Keyed "TEST" at 20 WPM, 8 kHz; clicks (1 ms half sines, 30 dB over
    // the tone's power) in the middle of the first marks and of the gaps
    // after them. Everything else must come through as it went in.
    QTest::addColumn<Receiver>("receiver");
    QTest::addColumn<int>("clicks");
    QTest::newRow("a tone 30 dB over the noise passes as it is")
        << Receiver([](CwSignalSettings &s) { s.snrDb = 30; }) << 0;
    QTest::newRow("a 150 Hz tone 30 dB over the noise passes as it is") << Receiver([](CwSignalSettings &s) {
        s.snrDb = 30;
        s.toneHz = 150;
    }) << 0;
    QTest::newRow("a tone in digital silence passes as it is")
        << Receiver([](CwSignalSettings &s) { s.withNoise = false; }) << 0;
    QTest::newRow("20 dB gain steps pass as they are") << Receiver([](CwSignalSettings &s) {
        s.snrDb = 20;
        s.levelStepDb = 20;
        s.levelStepFirstSeconds = 1.05;
        s.levelStepMinSeconds = 0.2;
        s.levelStepMaxSeconds = 0.4;
    }) << 0;
    QTest::newRow("the AGC's pumping passes as it is") << Receiver([](CwSignalSettings &s) {
        s.snrDb = 20;
        s.filterBandwidthHz = 500;
        s.agcReleaseSeconds = 0.3;
    }) << 0;
    QTest::newRow("clicks at 0 dB are silenced") << Receiver([](CwSignalSettings &) {}) << 3;
    QTest::newRow("clicks at -10 dB are silenced") << Receiver([](CwSignalSettings &s) { s.snrDb = -10; }) << 3;
    QTest::newRow("clicks on a strong tone are silenced") << Receiver([](CwSignalSettings &s) { s.snrDb = 30; }) << 3;
    QTest::newRow("clicks in digital silence are silenced")
        << Receiver([](CwSignalSettings &s) { s.withNoise = false; }) << 3;
}

void TestCwParts::blankingClicks()
{
    QFETCH(Receiver, receiver);
    QFETCH(int, clicks);
    CwSignalSettings settings;
    settings.leadSeconds = 0.5;
    receiver(settings);
    const GeneratedSignal signal = CwSignalGenerator(settings).generate("TEST");
    std::vector<float> in = signal.samples;
    const double rate = settings.sampleRate;
    const int width = int(0.001 * rate);
    const double peak = settings.amplitude / std::sqrt(2.0) * std::pow(10.0, 30 / 20.0);
    std::vector<long long> at;
    for (int i = 0; i < clicks; ++i) {
        const auto [from, to] = signal.marks[std::size_t(i)];
        at.push_back(std::llround((from + to) / 2));
        at.push_back(std::llround((to + signal.marks[std::size_t(i) + 1].first) / 2));
    }
    for (std::size_t i = 0; i < at.size(); ++i)
        for (int k = 0; k < width; ++k)
            in[std::size_t(at[i] + k)] += float((i % 2 ? 1 : -1) * peak * std::sin(std::numbers::pi * (k + 0.5) / width));

    // Through in blocks of an odd size, then flushed.
    ImpulseBlanker blanker;
    std::vector<float> out;
    for (std::size_t from = 0; from < in.size(); from += 333)
        blanker.process(std::span<const float>(in).subspan(from, std::min<std::size_t>(333, in.size() - from)), out);
    blanker.flush(out);
    QCOMPARE(out.size(), in.size());

    // Only a click and the milliseconds beside it may change, to silence.
    const long long reach = 3 * width;
    for (std::size_t n = 0; n < in.size(); ++n) {
        const bool nearClick = std::any_of(at.begin(), at.end(), [&](long long c) {
            return (long long)n >= c - reach && (long long)n < c + width + reach;
        });
        if (out[n] != in[n])
            QVERIFY2(nearClick && out[n] == 0.0f, qPrintable(QStringLiteral("sample %1: %2 for %3").arg(n).arg(out[n]).arg(in[n])));
    }
    for (const long long c : at)
        for (int k = 0; k < width; ++k)
            QVERIFY2(out[std::size_t(c + k)] == 0.0f, qPrintable(QStringLiteral("the click at %1 is left at its sample %2").arg(c).arg(k)));
}

void TestCwParts::morseTable_data()
{
    QTest::addColumn<char>("character");
    QTest::addColumn<QString>("code");
    QTest::newRow("letter A") << 'A' << ".-";
    QTest::newRow("letter Q") << 'Q' << "--.-";
    QTest::newRow("lower case reads as upper") << 'c' << "-.-.";
    QTest::newRow("digit 0: five dashes") << '0' << "-----";
    QTest::newRow("digit 4") << '4' << "....-";
    QTest::newRow("digit 9") << '9' << "----.";
    QTest::newRow("slash") << '/' << "-..-.";
    QTest::newRow("question mark") << '?' << "..--..";
    QTest::newRow("full stop") << '.' << ".-.-.-";
    QTest::newRow("equals (break)") << '=' << "-...-";
    QTest::newRow("at sign") << '@' << ".--.-.";
    QTest::newRow("no code for #") << '#' << "";
    QTest::newRow("no code for a space") << ' ' << "";
}

void TestCwParts::morseTable()
{
    QFETCH(char, character);
    QFETCH(QString, code);
    QCOMPARE(QString::fromLatin1(MorseCodeOf(character)), code);
}

void TestCwParts::everyCodeReadsBackToItsCharacter()
{
    std::set<std::string_view> codes;
    for (const MorseSymbol &symbol : MorseAlphabet) {
        QVERIFY2(codes.insert(symbol.code).second, "a code used twice");
        QCOMPARE(CharacterOfCode(symbol.code), symbol.character);
    }
    QCOMPARE(CharacterOfCode("........"), char(0));
    for (const char c : FrameCharacters)
        QVERIFY(IsFrameCharacter(c));
    QVERIFY(!IsFrameCharacter('G'));
}

void TestCwParts::templateTiming_data()
{
    QTest::addColumn<char>("character");
    QTest::addColumn<int>("length");
    QTest::addColumn<QList<int>>("marks"); // start, length pairs in units
    QTest::newRow("E: one dot") << 'E' << 1 << QList<int>{0, 1};
    QTest::newRow("T: one dash") << 'T' << 3 << QList<int>{0, 3};
    QTest::newRow("A: dot gap dash") << 'A' << 5 << QList<int>{0, 1, 2, 3};
    QTest::newRow("B: dash then three dots") << 'B' << 9 << QList<int>{0, 3, 4, 1, 6, 1, 8, 1};
    QTest::newRow("0: five dashes, 19 units") << '0' << 19 << QList<int>{0, 3, 4, 3, 8, 3, 12, 3, 16, 3};
    QTest::newRow("5: five dots, 9 units") << '5' << 9 << QList<int>{0, 1, 2, 1, 4, 1, 6, 1, 8, 1};
}

void TestCwParts::templateTiming()
{
    QFETCH(char, character);
    QFETCH(int, length);
    QFETCH(QList<int>, marks);
    const MorseTemplate t = TemplateOf({character, MorseCodeOf(character)});
    QCOMPARE(t.length, length);
    QCOMPARE(t.markCount, marks.size() / 2);
    for (int m = 0; m < t.markCount; ++m) {
        QCOMPARE(int(t.markStart[m]), marks[2 * m]);
        QCOMPARE(int(t.markLength[m]), marks[2 * m + 1]);
    }
}

void TestCwParts::speedOfCleanKeying_data()
{
    QTest::addColumn<double>("wpm");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("noise"); // deviation of Gaussian noise added to the ratios
    QTest::newRow("6 WPM, the slowest") << 6.0 << Sample << 0.0;
    QTest::newRow("12 WPM") << 12.0 << Sample << 0.0;
    QTest::newRow("20 WPM, text and frame") << 20.0 << QStringLiteral("DE TARNEL1 ") + Sample << 0.0;
    QTest::newRow("30 WPM") << 30.0 << Sample << 0.0;
    QTest::newRow("50 WPM, the fastest") << 50.0 << Sample << 0.0;
    QTest::newRow("20 WPM, noise flipping many ratios") << 20.0 << QStringLiteral("DE TARNEL1 ") + Sample << 8.0;
    // Slow keying read with the starting unit's filter: noise lasts long
    // enough to make edges of its own unless they must outlast a share of
    // the unit.
    QTest::newRow("12 WPM, noise flipping many ratios") << 12.0 << QStringLiteral("DE TARNEL1 ") + Sample << 5.0;
    QTest::newRow("30 WPM, noise flipping many ratios") << 30.0 << QStringLiteral("DE TARNEL1 ") + Sample << 4.0;
    QTest::newRow("dots only: not half the unit") << 20.0 << QStringLiteral("5 5 5 5 H S 5 5 5 5 5 I E S H") << 0.0;
    QTest::newRow("dashes only: not a third of it") << 15.0 << QStringLiteral("0 0 0 0 T M O 0 0 0 0 0 T") << 0.0;
}

void TestCwParts::speedOfCleanKeying()
{
    QFETCH(double, wpm);
    QFETCH(QString, text);
    QFETCH(double, noise);
    const double unit = CwParameters::UnitEnvelopeSamples(wpm);
    SpeedEstimator speed;
    // The noise is averaged over a unit, as the matched filter's is.
    std::mt19937 random(1);
    std::normal_distribution<double> gauss(0.0, noise * std::sqrt(unit));
    const int span = int(std::lround(unit));
    std::vector<double> white;
    double sum = 0;
    for (const float l : CleanRatios(text, unit)) {
        white.push_back(gauss(random));
        sum += white.back();
        if (white.size() > std::size_t(span))
            sum -= white[white.size() - 1 - std::size_t(span)];
        speed.push(float(l + sum / span));
    }
    // A character spans up to 19 units: a unit off by a per cent puts its
    // last mark a fifth of a unit off its place.
    QVERIFY2(std::abs(speed.wordsPerMinute() - wpm) < 0.002 * wpm, qPrintable(QString::number(speed.wordsPerMinute())));
}

void TestCwParts::timingOfKeying_data()
{
    // Keying as the generator keys it (the units of its speed); what the
    // estimator must learn, in units: dot, dash, element and character gap.
    QTest::addColumn<double>("dot");
    QTest::addColumn<double>("dash");
    QTest::addColumn<double>("elementGap");
    QTest::addColumn<double>("characterGap");
    QTest::addColumn<double>("jitter");
    // The unit the estimator is given over the sender's: the speed
    // estimator measures odd keying a few per cent off.
    QTest::addColumn<double>("told");
    QTest::addColumn<QString>("text");
    const QString frames = "DE TARNEL1 " + Sample + " K " + Sample;
    QTest::newRow("standard") << 1.0 << 3.0 << 1.0 << 3.0 << 0.0 << 1.0 << frames;
    QTest::newRow("heavy dashes of 4.5 units") << 1.0 << 4.5 << 1.0 << 3.0 << 0.0 << 1.0 << frames;
    QTest::newRow("light dots of 0.75 unit, character gaps of 4.3") << 0.75 << 3.0 << 1.25 << 4.3 << 0.0 << 1.0 << frames;
    // Character gaps of 4.7 of the unit given lie nearer (in ratio) the
    // standard 7 than 3.
    // A beacon's keyer: the gaps and dashes standard, only the dots short.
    QTest::newRow("short dots of 0.75 unit, standard gaps") << 0.75 << 3.0 << 1.0 << 4.3 << 0.0 << 1.0 << frames;
    // Its dashes with their gaps last four units of the unit measured
    // from them, as a light keyer's do, but the dots are not short.
    QTest::newRow("heavy dashes of 4.2 units, gaps of 0.9, at a quarter of the dash period")
        << 1.0 << 4.2 << 0.9 << 3.3 << 0.0 << 1.275 << frames;
    QTest::newRow("the same at a unit measured 8 % short") << 0.75 << 3.0 << 1.25 << 4.3 << 0.0 << 0.92 << frames;
    QTest::newRow("weighted: dots of 1.3 units, element gaps of 0.7") << 1.3 << 3.3 << 0.7 << 2.7 << 0.0 << 1.0 << frames;
    QTest::newRow("tight character gaps of 2 units") << 1.0 << 3.0 << 1.0 << 2.0 << 0.0 << 1.0 << frames;
    QTest::newRow("hand keying, 15 % jitter") << 1.0 << 3.0 << 1.0 << 3.0 << 0.15 << 1.0 << frames;
    QTest::newRow("a heavy hand: dashes of 4.2 units, 15 % jitter") << 1.0 << 4.2 << 1.0 << 3.0 << 0.15 << 1.0 << frames;
    // A satellite's telemetry in groups of two: as many word gaps as
    // character gaps.
    QTest::newRow("two-character groups") << 1.0 << 3.0 << 1.0 << 3.0 << 0.0 << 1.0
                                          << QStringLiteral("HI HI 84 86 87 80 00 00 09 60 01 01 70 7E 8E 8D 9F 86 87");
}

void TestCwParts::timingOfKeying()
{
    QFETCH(double, dot);
    QFETCH(double, dash);
    QFETCH(double, elementGap);
    QFETCH(double, characterGap);
    QFETCH(double, jitter);
    QFETCH(double, told);
    QFETCH(QString, text);
    CwKeyingTiming keying;
    keying.dotUnits = dot;
    keying.dashUnits = dash;
    keying.elementGapUnits = elementGap;
    keying.characterGapUnits = characterGap;
    keying.wordGapUnits = characterGap + 4;
    keying.jitter = jitter;
    std::mt19937 random(3);
    const auto marks = CwSignalGenerator::Marks(text.toStdString(), keying, random);
    const double unit = CwParameters::UnitEnvelopeSamples(20);
    TimingEstimator estimator;
    for (const float l : SignedRatios(marks, unit, 10))
        estimator.push(l, told * unit);
    const KeyingTiming timing = estimator.timing(told * unit);
    const double tolerance = 0.12 + jitter;
    QVERIFY2(std::abs(timing.dot / unit - dot) < tolerance, qPrintable(QString::number(timing.dot / unit)));
    QVERIFY2(std::abs(timing.dash / unit - dash) < tolerance * dash, qPrintable(QString::number(timing.dash / unit)));
    QVERIFY2(std::abs(timing.elementGap / unit - elementGap) < tolerance, qPrintable(QString::number(timing.elementGap / unit)));
    QVERIFY2(std::abs(timing.characterGap / unit - characterGap) < tolerance * characterGap,
             qPrintable(QString::number(timing.characterGap / unit)));
    // The sender's word gaps are read as such, and the character gaps,
    // however they stray, as character gaps.
    QVERIFY(double(timing.characterGapMax) < (characterGap + 4) * unit);
    QVERIFY(timing.characterGapMin() <= std::llround(characterGap * (1 - jitter) * unit));
    QVERIFY(double(timing.characterGapMax) >= characterGap * (1 + jitter) * unit);
    // A hand's heavy dashes count from the shortest it keys; a machine's
    // all last as long, and so do dashes of the standard length.
    if (jitter > 0 && dash > CwParameters::DashUnits)
        QVERIFY2(timing.dashShortest < timing.dash - 0.3 * unit, qPrintable(QString::number(timing.dashShortest / unit)));
    else
        QCOMPARE(timing.dashShortest, timing.dash);
}

void TestCwParts::textOfCleanKeying_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("wpm");
    QTest::newRow("call and frame") << QStringLiteral("DE TARNEL1 ") + Sample + QStringLiteral(" K") << 20.0;
    QTest::newRow("punctuation") << QStringLiteral("QTH? 73, GL. 5/9 = OK") << 25.0;
    QTest::newRow("slow, a fractional unit") << QStringLiteral("CQ CQ DE N0CALL") << 11.0;
    QTest::newRow("fast") << QStringLiteral("PARIS PARIS") << 35.0;
}

void TestCwParts::textOfCleanKeying()
{
    QFETCH(QString, text);
    QFETCH(double, wpm);
    const double unit = CwParameters::UnitEnvelopeSamples(wpm);
    MorseViterbi viterbi;
    for (const float l : CleanRatios(text, unit))
        viterbi.push(l, KeyingTiming::Standard(unit));
    viterbi.finish();
    QCOMPARE(TextOf(viterbi.decisions()), text);
    for (const MorseViterbi::Decision &d : viterbi.decisions())
        QVERIFY2(d.confidence > CwParameters::DoubtfulBelow, qPrintable(QString::number(d.confidence)));
}

void TestCwParts::handDashesOfAnyLength_data()
{
    // A heavy hand: dashes of 4.2 units that wander, dots of 1, element
    // gaps of 0.9. Marks of "LQ N4LQ K" are numbered from 0; each listed
    // one gets its own length and moves the marks after it.
    QTest::addColumn<QList<double>>("changed"); // mark, length pairs
    QTest::newRow("the last dash cut to 2.7 units") << QList<double>{25, 2.7};
    QTest::newRow("a dash of 5.2 units, the next of 3.2") << QList<double>{4, 5.2, 5, 3.2};
}

void TestCwParts::handDashesOfAnyLength()
{
    QFETCH(QList<double>, changed);
    const QString text = QStringLiteral("LQ N4LQ K");
    CwKeyingTiming keying;
    keying.dashUnits = 4.2;
    keying.elementGapUnits = 0.9;
    keying.characterGapUnits = 3.3;
    std::mt19937 random(1);
    std::vector<std::pair<double, double>> marks = CwSignalGenerator::Marks(text.toStdString(), keying, random);
    for (qsizetype c = 0; c < changed.size(); c += 2) {
        const std::size_t m = std::size_t(changed[c]);
        const double shift = changed[c + 1] - (marks[m].second - marks[m].first);
        marks[m].second += shift;
        for (std::size_t later = m + 1; later < marks.size(); ++later) {
            marks[later].first += shift;
            marks[later].second += shift;
        }
    }
    const double unit = CwParameters::UnitEnvelopeSamples(22);
    KeyingTiming timing = KeyingTiming::Standard(unit);
    timing.dash = keying.dashUnits * unit;
    timing.elementGap = keying.elementGapUnits * unit;
    timing.characterGap = keying.characterGapUnits * unit;
    // As a hand's dashes are learned: they run from 2.6 units up.
    timing.dashShortest = 2.6 * unit;
    MorseViterbi viterbi;
    for (const float l : SignedRatios(marks, unit, 2 * CwParameters::WordGapUnits))
        viterbi.push(l, timing);
    viterbi.finish();
    QCOMPARE(TextOf(viterbi.decisions()), text);
}

void TestCwParts::gapsReadWhileTheTimingChanges()
{
    // A beacon of two-character groups: its few character gaps and many
    // word gaps change places in the learned timing from one update to the
    // next, and the character gap's reach with them. Every gap must still
    // join what is on either side, with nothing read into it.
    const QString text = QStringLiteral("9F 86 87 00 09 60");
    const double unit = CwParameters::UnitEnvelopeSamples(24);
    const KeyingTiming standard = KeyingTiming::Standard(unit);
    KeyingTiming wide = standard;
    wide.characterGap = 5.2 * unit;
    wide.characterTolerance = int(std::lround(2.6 * unit));
    wide.characterGapMax = std::llround(8.6 * unit);
    wide.wordGapMax = std::llround(12.2 * unit);
    MorseViterbi viterbi;
    constexpr int UpdateEvery = 188;
    long long i = 0;
    for (const float l : CleanRatios(text, unit))
        viterbi.push(l, (i++ / UpdateEvery) % 2 == 0 ? standard : wide);
    viterbi.finish();
    QCOMPARE(TextOf(viterbi.decisions()).remove(u' '), QString(text).remove(u' '));
}

void TestCwParts::gapsAfterShortDots()
{
    // A beacon's short dots (0.75 unit) and character gaps of 4.3, learned
    // from its keying; then the same text with character gaps shorter by
    // the narrowest tolerance, as noise moves the edges. A short dot is
    // counted past its end, where the filter covers most of it, and the gap
    // after a character ending in one was taken for a gap inside a
    // character ("00" read ",0").
    CwKeyingTiming keying;
    keying.dotUnits = 0.75;
    keying.characterGapUnits = 4.3;
    keying.wordGapUnits = 9;
    const QString text = "DE TARNEL1 " + Sample + " K";
    const double unit = CwParameters::UnitEnvelopeSamples(20);
    std::mt19937 random(1);
    TimingEstimator estimator;
    for (const float l : SignedRatios(CwSignalGenerator::Marks(text.toStdString(), keying, random), unit, 10))
        estimator.push(l, unit);
    const KeyingTiming timing = estimator.timing(unit);
    keying.characterGapUnits = 4.15;
    MorseViterbi viterbi;
    for (const float l : SignedRatios(CwSignalGenerator::Marks(text.toStdString(), keying, random), unit, 10))
        viterbi.push(l, timing);
    viterbi.finish();
    QCOMPARE(TextOf(viterbi.decisions()), text);
}

void TestCwParts::frameSearch_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("flippedUnit"); // a unit of the frame keyed wrongly, -1 none
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("doubtful");
    QTest::newRow("clean frame") << Sample << -1 << Sample << 0;
    QTest::newRow("a lost dash unit of the 0 is still a 0") << Sample << 130 << Sample << 0;
    QTest::newRow("all digits and letters") << QStringLiteral("0123456789ABCDEF0123456789") << -1
                                            << QStringLiteral("0123456789ABCDEF0123456789") << 0;
}

void TestCwParts::frameSearch()
{
    QFETCH(QString, text);
    QFETCH(int, flippedUnit);
    QFETCH(QString, expected);
    QFETCH(int, doubtful);
    // The ideal receiver's view: one ratio per unit, moderate evidence.
    std::vector<bool> keyed = CwSignalGenerator::Keying(text.toStdString());
    if (flippedUnit >= 0)
        keyed[std::size_t(flippedUnit)] = !keyed[std::size_t(flippedUnit)];
    std::vector<float> llr{0.0f};
    for (const bool k : keyed)
        llr.push_back(k ? 4.0f : -4.0f);
    FrameSearch search;
    FrameEnds ends;
    ends.starts = {0};
    ends.ends = {static_cast<long long>(keyed.size())};
    const FrameReading reading = search.search(llr, KeyingTiming::Exact(1.0), ends);
    QVERIFY(reading.found);
    QCOMPARE(QString::fromStdString(reading.text), expected);
    int doubts = 0;
    for (const double c : reading.confidence)
        doubts += c < CwParameters::DoubtfulBelow ? 1 : 0;
    QCOMPARE(doubts, doubtful);
}

void TestCwParts::frameFindingInText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("frames");
    QTest::newRow("a frame alone") << Sample << QStringList{Sample};
    QTest::newRow("between call signs") << QStringLiteral("DE TARNEL1 ") + Sample + QStringLiteral(" K")
                                        << QStringList{Sample};
    QTest::newRow("a mark in the word gap joins it to the call sign")
        << QStringLiteral("DE TARNEL1E") + Sample + QStringLiteral(" K") << QStringList{Sample};
    QTest::newRow("twice") << Sample + u' ' + Sample << QStringList{Sample, Sample};
    QTest::newRow("25 characters are not a frame") << Sample.left(25) << QStringList{};
    QTest::newRow("27 characters between call signs are not a frame")
        << QStringLiteral("DE TARNEL1 3E66275DC64DF70ABD911EBB747 K") << QStringList{};
    QTest::newRow("25 characters between call signs are not a frame")
        << QStringLiteral("DE TARNEL1 AAE0B8EA4189B7C54488C33FF K") << QStringList{};
    QTest::newRow("26 letters of text are not a frame") << QStringLiteral("THEQUICKBROWNFOXJUMPSOVERIT") << QStringList{};
    QTest::newRow("text only") << QStringLiteral("CQ CQ DE N0CALL N0CALL PSE K") << QStringList{};
    QTest::newRow("a long hex-like word of letters") << QStringLiteral("ABCDEFABCDEFABCDEFABCDEFABCDEFAB") << QStringList{};
}

void TestCwParts::frameFindingInText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, frames);
    const double unit = CwParameters::UnitEnvelopeSamples(22);
    const KeyingTiming timing = KeyingTiming::Standard(unit);
    MorseViterbi viterbi;
    FrameFinder finder;
    QStringList found;
    const auto take = [&] {
        for (const MorseViterbi::Decision &d : viterbi.decisions())
            finder.addCharacter(d, timing);
        viterbi.decisions().clear();
        finder.advance(viterbi.decidedUpTo(), timing);
        for (const FrameFinder::Found &f : finder.found())
            found.append(QString::fromStdString(f.reading.text));
        finder.found().clear();
    };
    for (const float l : CleanRatios(text, unit)) {
        viterbi.push(l, timing);
        finder.pushLlr(l);
        take();
    }
    viterbi.finish();
    take();
    finder.finish(timing);
    take();
    QCOMPARE(found, frames);
}

void TestCwParts::combiningCopies_data()
{
    QTest::addColumn<QList<HeardFrame>>("copies");
    QTest::addColumn<QString>("combined"); // after the last copy; empty: none
    QTest::addColumn<QList<int>>("doubtful");
    QString wrong1 = Sample;
    wrong1[3] = u'8';
    QString wrong2 = Sample;
    wrong2[20] = u'0';
    QString other = QStringLiteral("0123456789ABCDEF0123456789");
    QTest::newRow("a doubtful error outvoted")
        << QList<HeardFrame>{Copy(wrong1, {3}), Copy(Sample, {})} << Sample << QList<int>{};
    QTest::newRow("errors at different places, three copies")
        << QList<HeardFrame>{Copy(wrong1, {3}), Copy(wrong2, {20}), Copy(Sample, {3, 20}, 0.6)} << Sample << QList<int>{};
    QTest::newRow("two equally doubtful readings stay doubtful")
        << QList<HeardFrame>{Copy(wrong1, {3}), Copy(Sample, {3})} << Sample << QList<int>{3};
    QTest::newRow("different frames are not combined")
        << QList<HeardFrame>{Copy(Sample, {}), Copy(other, {})} << QString() << QList<int>{};
}

void TestCwParts::combiningCopies()
{
    QFETCH(QList<HeardFrame>, copies);
    QFETCH(QString, combined);
    QFETCH(QList<int>, doubtful);
    FrameCombiner combiner;
    std::optional<HeardFrame> last;
    for (const HeardFrame &copy : copies)
        last = combiner.add(copy);
    QCOMPARE(last.has_value(), !combined.isEmpty());
    if (!last)
        return;
    QCOMPARE(last->text, combined);
    QCOMPARE(last->doubtful, doubtful);
    QCOMPARE(last->copies, int(copies.size()));
    QVERIFY(last->combined);
}

QTEST_GUILESS_MAIN(TestCwParts)
#include "tst_cw_parts.moc"
