// The audio decoder against the non-coherent limit: character error rate
// and whole frames over SNR, speed and drift, beside an ideal receiver in
// the same run; its speed as a ratio to real time; false frames in noise
// and in other Morse text. Writes a Markdown table and a plot.
//
//   bench_cw [--frames N] [--channel-frames N] [--markdown FILE] [--plot FILE] [--threads N]
//   bench_cw --condition INDEX [--snr A,B,...] [--told speed,tone] [--frames N] [--threads N]
//   bench_cw --channels [--only INDEX] [--frames N] [--threads N]
//   bench_cw --speed
//   bench_cw --false-frames
//
// The second form is a diagnostic run of one sweep condition; the third
// measures the channel conditions (what real receivers deliver) alone, and
// with --only one of them, printing what each recording gave.

#include "cw/cw_decoder.h"
#include "cw/morse_alphabet.h"
#include "cw_signal_generator.h"
#include "ideal_decoder.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// Sample rate of the sweep, channel and false-frame recordings; FrameLatency uses 48 kHz and
// MeasureSpeed takes its rate as an argument.
constexpr int Rate = 8000;
// Samples per process call; the last block of a recording is shorter: 10000 samples go in as 4096,
// 4096 and 1808.
constexpr int BlockSize = 4096;
// With LowestSnr and SnrStep this gives 14 sweep points, 10, 8, ... down to -16 dB, and fixes the
// plot's x axis from -16 to 10 dB.
constexpr double HighestSnr = 10;
constexpr double LowestSnr = -16;
constexpr double SnrStep = 2;
// Every frame is keyed as `DE TARNEL1 <frame> K`; RunTrial counts the keying units of Before to
// tell the ideal receiver where the frame begins.
const std::string Before = "DE TARNEL1 ";
const std::string After = " K";
/// A frame this far from the beacon's tone came from another station.
constexpr double OtherToneHz = 50;

// One row of the SNR sweep: RunTrial copies wpm, linear drift in Hz/s and fading depth in dB into
// the generator settings, and name labels the table columns and the plot legend.
struct Condition
{
    const char *name;
    double wpm;
    double drift;
    double fadeDb;
};

/// White noise at three speeds; drift and fading at 20 WPM only (the full
/// cross product would take hours on this machine).
const std::vector<Condition> Conditions{
    {"12 WPM", 12, 0, 0},
    {"20 WPM", 20, 0, 0},
    {"30 WPM", 30, 0, 0},
    {"20 WPM, drift 30 Hz/s", 20, 30, 0},
    {"20 WPM, drift 100 Hz/s", 20, 100, 0},
    {"20 WPM, fading 10 dB / 8 s", 20, 0, 10},
};

/// What real receivers deliver, each at +10, 0 and -6 dB, 20 WPM and a
/// random tone in 500-1100 Hz unless it says otherwise. A condition
/// without a frame sends a word of 25 or 27 hex characters (in turn) in its
/// place: its figure is the recordings that gave a frame.
struct ChannelCondition
{
    // name is the table row, goal its last column; channel runs after RunChannelTrial has set the
    // defaults, so what it sets wins, and it may draw from the trial's own generator; noFrame
    // marks the row whose recordings carry no frame.
    const char *name;
    const char *goal;
    void (*channel)(CwSignalSettings &settings, std::mt19937 &random);
    bool noFrame = false;
};

/// A low-orbit pass overhead at 500 km whose radio frequency gives the
/// peak rate, followed by the receiver within 600 Hz: the tone sweeps down
/// through a random 1000-1600 Hz, fastest at closest approach, which falls
/// at a random point of the frame.
void DopplerSweep(CwSignalSettings &s, std::mt19937 &random, double peakHzPerSecond)
{
    // Scaling the radio frequency by the wanted peak rate over the rate PassPeakRate gives at 435
    // MHz moves the peak to peakHzPerSecond, since the Doppler shift grows in proportion to the
    // carrier frequency.
    s.passAltitudeKm = 500;
    s.passMaxElevationDeg = 90;
    s.passRadioHz = 435e6;
    s.passRadioHz *= peakHzPerSecond / CwSignalGenerator::PassPeakRate(s);
    s.passSwingHz = 600;
    // Drawn after the pass settings, so the sweep starts from a tone the default 500-1100 Hz draw
    // in RunChannelTrial no longer decides.
    s.toneHz = std::uniform_real_distribution<double>(1000, 1600)(random);
    // The frame runs from about 4 s to 20 s after the lead.
    s.passClosestSeconds = s.leadSeconds + std::uniform_real_distribution<double>(6, 16)(random);
}

/// Another station working beside the beacon, offsetHz above or below it
/// (at random), levelDb stronger, at its own speed, talking all the time.
void SecondStation(CwSignalSettings &s, std::mt19937 &random, double offsetHz, double levelDb)
{
    // Text for the other station; it comes in addition to the beacon's own Before, frame and
    // After.
    s.otherText = "CQ CQ DE OK2RZ OK2RZ PSE K R TNX FER CALL UR RST 579 NAME IS JAN QTH BRNO HW CPY";
    // A fair coin puts the other station above or below the beacon's tone, so both sides are tried
    // across the recordings.
    s.otherOffsetHz = std::bernoulli_distribution(0.5)(random) ? offsetHz : -offsetHz;
    s.otherDb = levelDb;
    s.otherWpm = std::uniform_real_distribution<double>(16, 26)(random);
    s.otherLeadSeconds = std::uniform_real_distribution<double>(0, 1)(random);
}

// The first row keeps the default settings: its lambda changes nothing, and noFrame makes
// RunChannelTrial send a word one character shorter or longer than a frame.
const std::vector<ChannelCondition> ChannelConditions{
    {"hex words of 25 or 27 characters, no frame sent", "no frame, ever", [](CwSignalSettings &, std::mt19937 &) {}, true},
    {"8 WPM", "<= 1 %", [](CwSignalSettings &s, std::mt19937 &) { s.wpm = 8; }},
    {"40 WPM", "<= 1 %", [](CwSignalSettings &s, std::mt19937 &) { s.wpm = 40; }},
    {"character gaps of 4 units", "0 %", [](CwSignalSettings &s, std::mt19937 &) { s.timing.characterGapUnits = 4; }},
    {"word gaps of 5 units", "0 %", [](CwSignalSettings &s, std::mt19937 &) { s.timing.wordGapUnits = 5; }},
    {"dots of 0.75 unit, character gaps of 4.3 units", "0 %",
     [](CwSignalSettings &s, std::mt19937 &) {
         // Shorter dots and longer character gaps than standard timing, as a hand-keyed sender
         // might give.
         s.timing.dotUnits = 0.75;
         s.timing.characterGapUnits = 4.3;
     }},
    {"one 20 dB level step inside the frame", "<= 1 %",
     [](CwSignalSettings &s, std::mt19937 &random) {
         // One step only, placed inside the frame; the drawn time counts from the lead so the step
         // falls within the frame's span.
         s.levelStepDb = 20;
         s.levelStepMinSeconds = 0;
         // The frame runs from about 4 s to 19 s after the lead.
         s.levelStepFirstSeconds = s.leadSeconds + std::uniform_real_distribution<double>(6, 16)(random);
     }},
    {"20 dB level steps every 2-6 s", "<= 2 %",
     [](CwSignalSettings &s, std::mt19937 &random) {
         // Only the first step's time is drawn here, 1-4 s into the recording; the rest follows
         // from the generator's other level-step settings.
         s.levelStepDb = 20;
         s.levelStepFirstSeconds = std::uniform_real_distribution<double>(1, 4)(random);
     }},
    {"a steady carrier 300 Hz away at 0 dB", "0 %",
     [](CwSignalSettings &s, std::mt19937 &) { s.carrierOffsetHz = s.toneHz > 800 ? -300 : 300; }},
    {"a steady carrier 300 Hz away at +10 dB", "0 %",
     [](CwSignalSettings &s, std::mt19937 &) {
         // The carrier goes to the side away from the band's edge: a tone at 950 Hz gets one at
         // 650 Hz, one at 600 Hz gets 900 Hz, so the carrier always stays within 500-1100 Hz.
         s.carrierOffsetHz = s.toneHz > 800 ? -300 : 300;
         s.carrierDb = 10;
     }},
    {"tone at 2400 Hz", "0 %", [](CwSignalSettings &s, std::mt19937 &) { s.toneHz = 2400; }},
    {"a second CW signal (other text) 150 Hz away, same level", "<= 2 %",
     [](CwSignalSettings &s, std::mt19937 &random) { SecondStation(s, random, 150, 0); }},
    {"the same 400 Hz away, 10 dB stronger", "<= 2 %",
     [](CwSignalSettings &s, std::mt19937 &random) { SecondStation(s, random, 400, 10); }},
    {"LEO Doppler, tanh sweep, peak 120 Hz/s", "as the steady tone",
     [](CwSignalSettings &s, std::mt19937 &random) { DopplerSweep(s, random, 120); }},
    {"LEO Doppler, tanh sweep, peak 170 Hz/s (435 MHz, overhead pass)", "as the steady tone",
     [](CwSignalSettings &s, std::mt19937 &random) { DopplerSweep(s, random, 170); }},
    {"LEO Doppler, tanh sweep, peak 200 Hz/s", "as the steady tone",
     [](CwSignalSettings &s, std::mt19937 &random) { DopplerSweep(s, random, 200); }},
    {"Farnsworth: characters at 20 WPM, text at 18 WPM", "0 %",
     [](CwSignalSettings &s, std::mt19937 &) { s.farnsworthWpm = 18; }},
    {"spin fading 20 dB, nulls every 1-10 s", "no false frame; fades read as unsure",
     [](CwSignalSettings &s, std::mt19937 &random) {
         // A new spin period is drawn for each recording, from 1 to 10 s.
         s.spinDepthDb = 20;
         s.spinPeriodSeconds = std::uniform_real_distribution<double>(1, 10)(random);
     }},
    {"Rayleigh fading, about 2 s", "no false frame; fades read as unsure",
     [](CwSignalSettings &s, std::mt19937 &) { s.rayleighSeconds = 2; }},
    {"clicks 10/s at +30 dB", "0 %",
     [](CwSignalSettings &s, std::mt19937 &) {
         // Ten clicks a second, each 30 dB above the signal's reference level.
         s.clicksPerSecond = 10;
         s.clickDb = 30;
     }},
    {"through a 500 Hz CW filter", "0 %", [](CwSignalSettings &s, std::mt19937 &) { s.filterBandwidthHz = 500; }},
    {"500 Hz CW filter and AGC (attack 2 ms, release 0.5 s)", "0 %",
     [](CwSignalSettings &s, std::mt19937 &) {
         // Filter and AGC together; the attack is left to the generator's defaults.
         s.filterBandwidthHz = 500;
         s.agcReleaseSeconds = 0.5;
     }},
};

// Levenshtein distance with unit costs, kept in one row: row[j] is the distance from the first i
// characters of a to the first j of b; "AB" against "AC" gives 1.
int EditDistance(const std::string &a, const std::string &b)
{
    // Against an empty a, the first j characters of b take j insertions.
    std::vector<int> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = int(j);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // diagonal holds the previous row's value at j-1 before the row is overwritten, the cell a
        // substitution or match builds on.
        int diagonal = row[0];
        row[0] = int(i);
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const int above = row[j];
            // Deletion from above, insertion from the left, or substitution (free on a match) from
            // the diagonal, whichever is cheapest.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Normalised by the sent length and capped at 1, so a heard text far longer than the sent one
// counts as all wrong and no worse; one wrong character of 26 gives about 0.038.
double CharacterErrors(const std::string &heard, const std::string &sent)
{
    return std::min(1.0, double(EditDistance(heard, sent)) / double(sent.size()));
}

// Sums over trials: frames counts them, so errors over frames is the mean CER and whole over
// frames the share of exact frames, for the decoder and the ideal receiver alike; add merges jobs
// or threads.
struct Tally
{
    double errors = 0;   // summed CER
    int whole = 0;
    int frames = 0;
    double idealErrors = 0;
    int idealWhole = 0;
    void add(const Tally &o)
    {
        errors += o.errors;
        whole += o.whole;
        frames += o.frames;
        idealErrors += o.idealErrors;
        idealWhole += o.idealWhole;
    }
};

// FrameLength characters drawn uniformly from FrameCharacters; the draws come from the caller's
// generator, so every later draw in a trial depends on the order they are taken in.
std::string RandomFrame(std::mt19937 &random)
{
    std::uniform_int_distribution<int> digit(0, int(FrameCharacters.size()) - 1);
    std::string frame;
    for (int i = 0; i < FrameLength; ++i)
        frame += FrameCharacters[std::size_t(digit(random))];
    return frame;
}

// audioSeconds and decodeSeconds are summed over the sweep to give the decoder's speed relative to
// real time under load.
struct TrialResult
{
    Tally tally;
    double audioSeconds = 0;
    double decodeSeconds = 0;
};

/// What the decoder may be told in a diagnostic run, to see what each
/// blind estimate costs.
struct Told
{
    // Diagnostic switches: speed fixes the decoder to the condition's WPM, tone hands it the true
    // tone.
    bool speed = false;
    bool tone = false;
};

// Fully reproducible from seed: the generator draws the frame, then the tone, then the lead, and
// the seed also drives the signal's noise; reordering the draws changes every trial.
TrialResult RunTrial(const Condition &condition, double snr, unsigned seed, Told told)
{
    std::mt19937 random(seed);
    const std::string frame = RandomFrame(random);
    CwSignalSettings settings;
    settings.sampleRate = Rate;
    settings.wpm = condition.wpm;
    settings.snrDb = snr;
    settings.driftHzPerSecond = condition.drift;
    settings.fadeDepthDb = condition.fadeDb;
    // Tone uniform in 500-1100 Hz, within the range the drifting conditions also bounce in.
    settings.toneHz = std::uniform_real_distribution<double>(500, 1100)(random);
    settings.seed = seed;
    settings.leadSeconds = std::uniform_real_distribution<double>(0.5, 2.0)(random);
    CwSignalGenerator generator(settings);
    const GeneratedSignal signal = generator.generate(Before + frame + After);

    TrialResult result;
    result.audioSeconds = double(signal.samples.size()) / Rate;
    // The timer runs from constructing the decoder to after finish, so construction and the final
    // flush are both in decodeSeconds.
    const auto started = std::chrono::steady_clock::now();
    CwDecoder decoder(Rate);
    if (told.speed)
        decoder.setFixedSpeed(condition.wpm);
    if (told.tone)
        decoder.setToneHint(settings.toneHz);
    // Fed in blocks of BlockSize, the last one holding whatever is left.
    for (std::size_t i = 0; i < signal.samples.size(); i += BlockSize)
        decoder.process(std::span<const float>(signal.samples).subspan(i, std::min<std::size_t>(BlockSize, signal.samples.size() - i)));
    decoder.finish();
    result.decodeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::string heard;
    double bestConfidence = -1;
    // Of the frames heard, combined ones are skipped and the one with the largest summed
    // confidence is kept; if none is heard, heard stays empty and the trial counts as all wrong.
    for (const HeardFrame &f : decoder.takeFrames()) {
        if (f.combined)
            continue;
        double sum = 0;
        for (const double c : f.confidence)
            sum += c;
        if (sum > bestConfidence) {
            bestConfidence = sum;
            heard = f.text.toStdString();
        }
    }
    // One trial is one frame; whole counts only an exact match.
    result.tally.frames = 1;
    result.tally.errors = heard.empty() ? 1.0 : CharacterErrors(heard, frame);
    result.tally.whole = heard == frame ? 1 : 0;

    // The frame starts one word gap after Before's keying; with the unit count of the frame the
    // ideal receiver reads exactly that stretch, told the timing the real decoder has to find.
    const long long firstUnit = static_cast<long long>(CwSignalGenerator::Keying(Before).size()) + CwParameters::WordGapUnits;
    const long long units = static_cast<long long>(CwSignalGenerator::Keying(frame).size());
    IdealDecoder ideal;
    const FrameReading limit = ideal.decode(signal, generator, firstUnit, units);
    // A frame the ideal receiver did not find counts as all wrong, as an unheard frame does for
    // the decoder.
    result.tally.idealErrors = limit.found ? CharacterErrors(limit.text, frame) : 1.0;
    result.tally.idealWhole = limit.text == frame ? 1 : 0;
    return result;
}

/// The frames a decoder hears in a recording, fed in blocks.
std::vector<HeardFrame> Hear(const std::vector<float> &samples, int rate)
{
    // Frames are taken after each block and once more after finish, so they come in the order the
    // decoder reports them.
    CwDecoder decoder(rate);
    std::vector<HeardFrame> frames;
    for (std::size_t i = 0; i < samples.size(); i += BlockSize) {
        decoder.process(std::span<const float>(samples).subspan(i, std::min<std::size_t>(BlockSize, samples.size() - i)));
        for (HeardFrame &f : decoder.takeFrames())
            frames.push_back(std::move(f));
    }
    decoder.finish();
    for (HeardFrame &f : decoder.takeFrames())
        frames.push_back(std::move(f));
    return frames;
}

// Per condition and SNR point, summed over recordings; recordingsWithFalse adds 0 or 1 per
// recording, while falseFrames counts every false frame.
struct ChannelTally
{
    double errors = 0;     ///< summed CER (frame conditions)
    int whole = 0;
    int frames = 0;        ///< recordings
    int falseFrames = 0;   ///< frames heard that were not sent
    int recordingsWithFalse = 0;
    void add(const ChannelTally &o)
    {
        errors += o.errors;
        whole += o.whole;
        frames += o.frames;
        falseFrames += o.falseFrames;
        recordingsWithFalse += o.recordingsWithFalse;
    }
};

/// A diagnostic run prints what each recording of a channel condition gave.
bool PrintEachRecording = false;

// Defaults first (20 WPM, a 500-1100 Hz tone, a 0.5-2 s lead), then the condition's channel
// function, which may override them or read them, as the carrier conditions read the tone.
ChannelTally RunChannelTrial(const ChannelCondition &condition, double snr, unsigned seed)
{
    std::mt19937 random(seed);
    std::string frame = RandomFrame(random);
    if (condition.noFrame)
        frame.resize(seed % 2 == 0 ? FrameLength - 1 : FrameLength + 1, FrameCharacters[std::size_t(seed % 16)]);
    CwSignalSettings settings;
    settings.sampleRate = Rate;
    settings.wpm = 20;
    settings.snrDb = snr;
    settings.toneHz = std::uniform_real_distribution<double>(500, 1100)(random);
    settings.seed = seed;
    settings.leadSeconds = std::uniform_real_distribution<double>(0.5, 2.0)(random);
    // Runs after the tone and lead are drawn, so its own random draws come last and leave the
    // frame, tone and lead of a seed unchanged.
    condition.channel(settings, random);
    const GeneratedSignal signal = CwSignalGenerator(settings).generate(Before + frame + After);
    ChannelTally tally;
    tally.frames = 1;
    std::string heard;
    double bestConfidence = -1;
    for (const HeardFrame &f : Hear(signal.samples, Rate)) {
        if (f.combined)
            continue;
        const std::string text = f.text.toStdString();
        // With another station beside the beacon, a frame must come from
        // the beacon's tone (which the Doppler conditions do not move
        // when there is one).
        const bool otherTone = !settings.otherText.empty() && std::abs(f.toneHz - settings.toneHz) > OtherToneHz;
        if (otherTone) {
            ++tally.falseFrames;
            continue;
        }
        // With no frame sent every frame is false; otherwise a frame is false above half its
        // characters wrong (14 of 26 is, 13 is not), yet it still competes for the best-confidence
        // reading.
        if (condition.noFrame || CharacterErrors(text, frame) > 0.5)
            ++tally.falseFrames;
        double sum = 0;
        for (const double c : f.confidence)
            sum += c;
        if (sum > bestConfidence) {
            bestConfidence = sum;
            heard = text;
        }
    }
    tally.recordingsWithFalse = tally.falseFrames > 0 ? 1 : 0;
    // Diagnostic only, outside the tally: the recording is heard again in blocks and also decoded
    // in one call, to list every stretch of text with its tone.
    if (PrintEachRecording) {
        QString frames;
        for (const HeardFrame &f : Hear(signal.samples, Rate))
            if (!f.combined)
                frames += QStringLiteral(" %1(%2, %3 Hz)").arg(f.text).arg(f.doubtful.size()).arg(std::lround(f.toneHz));
        // The whole recording goes in one process call here, unlike the block feeding Hear uses.
        CwDecoder decoder(Rate);
        decoder.process(signal.samples);
        decoder.finish();
        QString text;
        for (const HeardStretch &stretch : decoder.takeStretches())
            text += QStringLiteral(" [%1 Hz: %2]").arg(std::lround(stretch.toneHz)).arg(stretch.text);
        std::printf("%+5.1f dB seed %u sent %s at %.0f Hz heard%s text%s\n", snr, seed, frame.c_str(), settings.toneHz, frames.toUtf8().constData(),
                    text.toUtf8().constData());
    }
    // noFrame rows leave errors and whole at zero; their cells show recordings with a frame
    // instead.
    if (!condition.noFrame) {
        tally.errors = heard.empty() ? 1.0 : CharacterErrors(heard, frame);
        tally.whole = heard == frame ? 1 : 0;
    }
    return tally;
}

/// The channel conditions at +10, 0 and -6 dB as a Markdown table.
QString ChannelTable(int frames, int threads, int only)
{
    // Builds every job up front, runs them on threads that pull indexes from one atomic counter,
    // and writes one row per condition; a job's signal depends only on its seed, not on the thread
    // that runs it.
    const std::vector<double> points{10, 0, -6};
    std::vector<std::vector<ChannelTally>> tallies(ChannelConditions.size(), std::vector<ChannelTally>(points.size()));
    struct Job
    {
        std::size_t condition;
        std::size_t point;
        unsigned seed;
    };
    std::vector<Job> jobs;
    for (std::size_t c = 0; c < ChannelConditions.size(); ++c)
        for (std::size_t p = 0; p < points.size(); ++p)
            for (int f = 0; f < frames; ++f)
                if (only < 0 || std::size_t(only) == c)
                    jobs.push_back({c, p, unsigned(7000003 * (c + 1) + 10007 * p + f + 1)});
    std::atomic<std::size_t> next = 0;
    std::mutex lock;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            // Each fetch-and-increment hands one job to one worker; a worker stops once the index
            // passes the last job.
            for (std::size_t j; (j = next++) < jobs.size();) {
                const ChannelTally r = RunChannelTrial(ChannelConditions[jobs[j].condition], points[jobs[j].point], jobs[j].seed);
                // tallies is shared by all workers, so each add is made under the lock.
                const std::lock_guard guard(lock);
                tallies[jobs[j].condition][jobs[j].point].add(r);
            }
        });
    for (std::thread &w : workers)
        w.join();
    QString md;
    QTextStream out(&md);
    out << "| condition | +10 dB | 0 dB | -6 dB | goal |\n|---|---|---|---|---|\n";
    for (std::size_t c = 0; c < ChannelConditions.size(); ++c) {
        if (only >= 0 && std::size_t(only) != c)
            continue;
        out << "| " << ChannelConditions[c].name << " |";
        for (const ChannelTally &t : tallies[c]) {
            // A no-frame cell reads "frames in k of n"; a frame cell gives CER and whole as
            // percentages, then the false-frame count when any; in "%%3" the first % is literal
            // and %3 takes that count.
            if (ChannelConditions[c].noFrame)
                out << QStringLiteral(" frames in %1 of %2 |").arg(t.recordingsWithFalse).arg(t.frames);
            else
                out << QStringLiteral(" %1 % / %2 %%3 |")
                           .arg(100 * t.errors / std::max(1, t.frames), 0, 'f', 1)
                           .arg(100.0 * t.whole / std::max(1, t.frames), 0, 'f', 0)
                           .arg(t.falseFrames > 0 ? QStringLiteral(", %1 false").arg(t.falseFrames) : QString());
        }
        out << " " << ChannelConditions[c].goal << " |\n";
    }
    return md;
}

// Descending from HighestSnr; the 0.01 slack keeps -16 despite accumulated floating-point error.
std::vector<double> SnrPoints()
{
    std::vector<double> points;
    for (double snr = HighestSnr; snr >= LowestSnr - 0.01; snr -= SnrStep)
        points.push_back(snr);
    return points;
}

/// The SNR where a falling CER curve first reaches the target (linear
/// between points); NaN when it never does.
double SnrAt(const std::vector<double> &snr, const std::vector<double> &cer, double target)
{
    // snr descends, so the walk from the last index runs from the lowest SNR upwards.
    for (std::size_t i = snr.size(); i-- > 0;) {
        // From the lowest SNR upwards, the first point at or below target.
        if (cer[i] <= target) {
            // When the lowest SNR already meets the target, that SNR is returned with no
            // interpolation.
            if (i + 1 >= snr.size())
                return snr[i];
            // Interpolates between this point and the lower one: 4 % at 0 dB and 10 % at -2 dB,
            // for 5 %, give t = 0.833 and -0.33 dB.
            const double t = (target - cer[i + 1]) / (cer[i] - cer[i + 1]);
            return snr[i + 1] + t * (snr[i] - snr[i + 1]);
        }
    }
    // NaN reaches the 5 % table as text and makes its gap NaN too.
    return std::nan("");
}

// Returns audio seconds over decode seconds on the calling thread: frames are added until the
// keying at the default speed lasts at least seconds, with no lead or tail, at -6 dB from a fixed
// seed.
double MeasureSpeed(int rate, double seconds)
{
    CwSignalSettings settings;
    settings.sampleRate = rate;
    settings.snrDb = -6;
    settings.leadSeconds = 0;
    settings.tailSeconds = 0;
    std::mt19937 random(7);
    std::string text;
    // Keying units times the unit length at the set speed gives the text's duration in seconds.
    while (double(CwSignalGenerator::Keying(text).size()) * CwParameters::UnitSecondsAtOneWpm / settings.wpm < seconds)
        text += RandomFrame(random) + " ";
    CwSignalGenerator generator(settings);
    const GeneratedSignal signal = generator.generate(text);
    const auto started = std::chrono::steady_clock::now();
    CwDecoder decoder(rate);
    for (std::size_t i = 0; i < signal.samples.size(); i += BlockSize)
        decoder.process(std::span<const float>(signal.samples).subspan(i, std::min<std::size_t>(BlockSize, signal.samples.size() - i)));
    decoder.finish();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return double(signal.samples.size()) / rate / elapsed;
}

/// Seconds from a frame's last mark to the decoder reporting it, fed in
/// 20 ms blocks as a sound card delivers them; -1 when never reported.
double FrameLatency(double wpm, double snr, unsigned seed)
{
    // Default tone and lead here; only the frame, speed, SNR and noise seed vary.
    std::mt19937 random(seed);
    const std::string frame = RandomFrame(random);
    CwSignalSettings settings;
    settings.sampleRate = 48000;
    settings.wpm = wpm;
    settings.snrDb = snr;
    settings.seed = seed;
    // Six seconds of tail give the decoder time to report after the closing K.
    settings.tailSeconds = 6;
    CwSignalGenerator generator(settings);
    const GeneratedSignal signal = generator.generate(Before + frame + After);
    // The frame's last mark ends where the word gap before "K" begins.
    const long long frameEndUnit = static_cast<long long>(CwSignalGenerator::Keying(Before + frame).size());
    // Position in samples where the frame's last mark ends.
    const double frameEnd = double(signal.textStart) + double(frameEndUnit) * signal.samplesPerUnit;
    CwDecoder decoder(settings.sampleRate);
    // 48000 / 50 = 960 samples, 20 ms a block.
    const std::size_t block = std::size_t(settings.sampleRate / 50);
    // finish is never called, so only frames reported while feeding count; a frame heard with any
    // error does not count either.
    for (std::size_t i = 0; i < signal.samples.size(); i += block) {
        const std::size_t n = std::min(block, signal.samples.size() - i);
        decoder.process(std::span<const float>(signal.samples).subspan(i, n));
        for (const HeardFrame &f : decoder.takeFrames())
            if (f.text.toStdString() == frame)
                return (double(i + n) - frameEnd) / settings.sampleRate;
    }
    return -1;
}

// Counts every frame reported, none being sent: empty text gives a recording of noise only,
// seconds long as tail; otherwise the text is repeated, space-separated, until its keying lasts at
// least seconds.
int FalseFrames(const std::string &text, double seconds, unsigned seed)
{
    CwSignalSettings settings;
    settings.sampleRate = Rate;
    settings.snrDb = 0;
    settings.seed = seed;
    settings.leadSeconds = 0;
    settings.tailSeconds = text.empty() ? seconds : 0;
    std::string keyed = text;
    if (!text.empty())
        while (double(CwSignalGenerator::Keying(keyed).size()) * CwParameters::UnitSecondsAtOneWpm / settings.wpm < seconds)
            keyed += " " + text;
    CwSignalGenerator generator(settings);
    const GeneratedSignal signal = generator.generate(keyed);
    CwDecoder decoder(Rate);
    int frames = 0;
    for (std::size_t i = 0; i < signal.samples.size(); i += BlockSize) {
        decoder.process(std::span<const float>(signal.samples).subspan(i, std::min<std::size_t>(BlockSize, signal.samples.size() - i)));
        frames += int(decoder.takeFrames().size());
    }
    decoder.finish();
    frames += int(decoder.takeFrames().size());
    return frames;
}

void DrawPlot(const QString &path, const std::vector<double> &snr, const std::vector<std::vector<double>> &ours,
              const std::vector<std::vector<double>> &ideal)
{
    // The plot area leaves 80 px on the left for CER labels and 240 px on the right for the
    // legend.
    const int width = 960;
    const int height = 620;
    const QRect area(80, 40, width - 320, height - 110);
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double lowCer = 1e-3; // 0.1 %
    // Linear in SNR: -16 dB falls on the left edge, 10 dB on the right, -3 dB in the middle.
    const auto x = [&](double s) { return area.left() + (s - LowestSnr) / (HighestSnr - LowestSnr) * area.width(); };
    // Logarithmic in CER from 100 % at the top to 0.1 % at the bottom; values clamp into that
    // range, so zero plots on the bottom edge and 1 % two thirds of the way down.
    const auto y = [&](double cer) {
        const double c = std::clamp(cer, lowCer, 1.0);
        return area.top() + (std::log10(1.0) - std::log10(c)) / (std::log10(1.0) - std::log10(lowCer)) * area.height();
    };
    p.setPen(QColor(220, 220, 220));
    for (double s = LowestSnr; s <= HighestSnr + 0.01; s += SnrStep)
        p.drawLine(QPointF(x(s), area.top()), QPointF(x(s), area.bottom()));
    for (const double c : {1e-3, 1e-2, 5e-2, 1e-1, 1.0})
        p.drawLine(QPointF(area.left(), y(c)), QPointF(area.right(), y(c)));
    p.setPen(Qt::black);
    p.drawRect(area);
    for (double s = LowestSnr; s <= HighestSnr + 0.01; s += 2 * SnrStep)
        p.drawText(QRectF(x(s) - 20, area.bottom() + 4, 40, 16), Qt::AlignCenter, QString::number(s));
    for (const double c : {1e-3, 1e-2, 5e-2, 1e-1, 1.0})
        p.drawText(QRectF(area.left() - 70, y(c) - 8, 64, 16), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("%1 %").arg(c * 100));
    p.drawText(QRectF(area.left(), area.bottom() + 24, area.width(), 18), Qt::AlignCenter,
               QStringLiteral("SNR in 2500 Hz (dB)"));
    p.drawText(QRectF(0, 8, width, 20), Qt::AlignCenter,
               QStringLiteral("Character error rate of the beacon frame: decoder (solid) and ideal non-coherent receiver (dashed)"));
    // Six colours, one per row of Conditions, used for its curves and legend entry.
    const QColor colours[] = {QColor(0, 90, 200), QColor(200, 40, 40), QColor(0, 150, 60), QColor(230, 140, 0),
                              QColor(140, 60, 170), QColor(100, 100, 100)};
    for (std::size_t c = 0; c < ours.size(); ++c) {
        for (const bool limit : {false, true}) {
            // The dashed ideal curve is drawn only for conditions without drift or fading.
            if (limit && Conditions[c].drift + Conditions[c].fadeDb > 0)
                continue; // the limit does not move with drift; fading has its own
            QPainterPath path;
            const auto &curve = limit ? ideal[c] : ours[c];
            for (std::size_t i = 0; i < snr.size(); ++i) {
                const QPointF point(x(snr[i]), y(curve[i]));
                if (i == 0)
                    path.moveTo(point);
                else
                    path.lineTo(point);
            }
            QPen pen(colours[c], 2, limit ? Qt::DashLine : Qt::SolidLine);
            p.setPen(pen);
            p.drawPath(path);
        }
        p.setPen(QPen(colours[c], 2));
        // Legend entries stack 22 px apart down the right of the plot.
        const double ly = area.top() + 20 + 22 * double(c);
        p.drawLine(QPointF(area.right() + 16, ly), QPointF(area.right() + 46, ly));
        p.setPen(Qt::black);
        p.drawText(QRectF(area.right() + 52, ly - 9, 200, 18), Qt::AlignLeft | Qt::AlignVCenter, Conditions[c].name);
    }
    p.end();
    image.save(path);
}

} // namespace

int main(int argc, char **argv)
{
    // QGuiApplication is needed for the plot's text drawing through QPainter on the QImage.
    QGuiApplication app(argc, argv);
    int framesPerPoint = 50;
    int channelFrames = 10;
    int threads = 2;
    QString markdownPath;
    QString plotPath;
    const QStringList args = app.arguments();
    // Options with a value are read as pairs; a valueless flag at the very end is not read here,
    // and threads never drops below 1.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--frames"))
            framesPerPoint = args[++i].toInt();
        else if (args[i] == QLatin1String("--channel-frames"))
            channelFrames = args[++i].toInt();
        else if (args[i] == QLatin1String("--threads"))
            threads = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--markdown"))
            markdownPath = args[++i];
        else if (args[i] == QLatin1String("--plot"))
            plotPath = args[++i];
    }

    // The false frames alone, printed.
    if (args.contains(QLatin1String("--false-frames"))) {
        // The modes are checked in order, false frames, speed, channels, condition, and the first
        // present runs alone and exits.
        std::printf("%d in 10 minutes of noise, %d in 10 minutes of other Morse text\n", FalseFrames("", 600, 11),
                    FalseFrames("CQ CQ DE N0CALL N0CALL PSE K = UR RST 599 599 NAME IS JOE QTH NEAR THE RIVER "
                                "HW? BK TNX FER QSO 73 ES GUD DX SK",
                                600, 12));
        return 0;
    }

    // The decoding speed alone, printed.
    if (args.contains(QLatin1String("--speed"))) {
        std::printf("%.0f times real time at 8 kHz, %.0f at 48 kHz\n", MeasureSpeed(8000, 120), MeasureSpeed(48000, 60));
        return 0;
    }

    // The channel conditions alone, printed.
    if (args.contains(QLatin1String("--channels"))) {
        int only = -1;
        // --only limits the table to one condition and prints each of its recordings.
        if (const qsizetype at = args.indexOf(QLatin1String("--only")); at >= 0 && at + 1 < args.size()) {
            only = args[at + 1].toInt();
            PrintEachRecording = true;
        }
        // This mode takes its recordings per point from --frames, not --channel-frames.
        std::fputs(ChannelTable(framesPerPoint, threads, only).toUtf8().constData(), stdout);
        return 0;
    }

    // A diagnostic run: one condition at a few SNRs, optionally telling the
    // decoder the speed or the tone, printed as CER and whole frames per
    // point beside the ideal receiver.
    if (const qsizetype at = args.indexOf(QLatin1String("--condition")); at >= 0 && at + 1 < args.size()) {
        // Conditions.at throws on an index outside the table.
        const Condition &condition = Conditions.at(std::size_t(args[at + 1].toInt()));
        Told told;
        std::vector<double> points{-6, -8, -10, -12};
        for (int i = 1; i + 1 < args.size(); ++i) {
            if (args[i] == QLatin1String("--told")) {
                // A substring test, so "speed,tone" tells the decoder both.
                told.speed = args[i + 1].contains(QLatin1String("speed"));
                told.tone = args[i + 1].contains(QLatin1String("tone"));
            } else if (args[i] == QLatin1String("--snr")) {
                points.clear();
                for (const QString &value : args[i + 1].split(u','))
                    points.push_back(value.toDouble());
            }
        }
        for (const double s : points) {
            // One Tally per thread needs no lock; they are summed after the join.
            std::vector<Tally> parts(static_cast<std::size_t>(threads));
            std::atomic<int> nextFrame = 0;
            std::vector<std::thread> workers;
            for (int t = 0; t < threads; ++t)
                workers.emplace_back([&, t] {
                    // Seeds for SNR s are 10007 * (s + 100) + f + 1: at -6 dB the first frame gets
                    // 940659.
                    for (int f; (f = nextFrame++) < framesPerPoint;)
                        parts[std::size_t(t)].add(RunTrial(condition, s, unsigned(10007 * (s + 100) + f + 1), told).tally);
                });
            for (std::thread &w : workers)
                w.join();
            Tally sum;
            for (const Tally &part : parts)
                sum.add(part);
            std::printf("%s %+5.1f dB: CER %5.1f %% whole %3.0f %% | ideal CER %5.1f %% whole %3.0f %%\n", condition.name, s,
                        100 * sum.errors / sum.frames, 100.0 * sum.whole / sum.frames, 100 * sum.idealErrors / sum.frames,
                        100.0 * sum.idealWhole / sum.frames);
            // Flushed after each point so a long run shows its progress.
            std::fflush(stdout);
        }
        return 0;
    }

    const std::vector<double> snr = SnrPoints();
    struct Job
    {
        std::size_t condition;
        std::size_t point;
        unsigned seed;
    };
    std::vector<Job> jobs;
    // Seeds by condition, point and frame: condition 1, point 2, frame 0 gives 1020018; they stay
    // fixed whatever the thread count.
    for (std::size_t c = 0; c < Conditions.size(); ++c)
        for (std::size_t s = 0; s < snr.size(); ++s)
            for (int f = 0; f < framesPerPoint; ++f)
                jobs.push_back({c, s, unsigned(1000003 * c + 10007 * s + f + 1)});
    // Indexed by condition, then by SNR point in SnrPoints order.
    std::vector<std::vector<Tally>> tallies(Conditions.size(), std::vector<Tally>(snr.size()));
    std::atomic<std::size_t> next = 0;
    std::mutex lock;
    double audioSeconds = 0;
    double decodeSeconds = 0;
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            for (std::size_t j; (j = next++) < jobs.size();) {
                const TrialResult r = RunTrial(Conditions[jobs[j].condition], snr[jobs[j].point], jobs[j].seed, Told{});
                const std::lock_guard guard(lock);
                tallies[jobs[j].condition][jobs[j].point].add(r.tally);
                audioSeconds += r.audioSeconds;
                decodeSeconds += r.decodeSeconds;
                if (j % 200 == 0)
                    std::fprintf(stderr, "%zu/%zu trials\n", j, jobs.size());
            }
        });
    for (std::thread &w : workers)
        w.join();
    // Wall time of the whole sweep, against decodeSeconds summed over all threads.
    const double sweepSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    QString md;
    QTextStream out(&md);
    out << "# CW decoder against the non-coherent limit\n\n"
        << "Made by `scripts/bench-cw` (bench/cw/bench_cw.cpp). Each point: " << framesPerPoint
        << " random frames keyed as `DE TARNEL1 <frame> K` at 8 kHz, raised-cosine edges of 5 ms, the tone at a random "
           "500-1100 Hz, white Gaussian noise; SNR is the key-down tone power over the noise power in 2500 Hz. CER is the "
           "edit distance of the heard frame to the sent one over 26 (a frame not heard counts 26 errors); whole is the "
           "share of frames heard without error. The ideal receiver is told the keying's timing, the speed, the tone "
           "(and its drift and fading) and the noise level, but not the phase: the non-coherent limit for on-off keying, "
           "read with the same frame search. Drift is linear, bouncing between 400 and 1400 Hz; fading swings the "
           "power sinusoidally down to 10 dB below the key-down level with an 8 s period (the SNR is that of the "
           "unfaded level). Drift and fading run at 20 WPM only: the full cross product with three speeds would take "
           "hours on this machine. Until it has measured the speed the decoder assumes 20 WPM, so the 20 WPM rows hide the cost "
           "of finding the speed that the 12 and 30 WPM rows show.\n\n";
    std::vector<std::vector<double>> oursCurves(Conditions.size());
    std::vector<std::vector<double>> idealCurves(Conditions.size());
    out << "| SNR dB |";
    for (const Condition &c : Conditions)
        out << " " << c.name << ": CER / whole | ideal |";
    out << "\n|---|";
    for (std::size_t c = 0; c < Conditions.size(); ++c)
        out << "---|---|";
    out << "\n";
    for (std::size_t s = 0; s < snr.size(); ++s) {
        out << "| " << snr[s] << " |";
        for (std::size_t c = 0; c < Conditions.size(); ++c) {
            const Tally &t = tallies[c][s];
            // max(1, frames) keeps an empty cell from dividing by zero.
            const double cer = t.errors / std::max(1, t.frames);
            const double idealCer = t.idealErrors / std::max(1, t.frames);
            // The curves are built in SNR order while the table is written, so they stay aligned
            // with snr for SnrAt and DrawPlot.
            oursCurves[c].push_back(cer);
            idealCurves[c].push_back(idealCer);
            out << QStringLiteral(" %1 % / %2 % | %3 % / %4 % |")
                       .arg(100 * cer, 0, 'f', 1)
                       .arg(100.0 * t.whole / std::max(1, t.frames), 0, 'f', 0)
                       .arg(100 * idealCer, 0, 'f', 1)
                       .arg(100.0 * t.idealWhole / std::max(1, t.frames), 0, 'f', 0);
        }
        out << "\n";
    }
    out << "\n## The 5 % CER points\n\n| condition | decoder | ideal | gap |\n|---|---|---|---|\n";
    for (std::size_t c = 0; c < Conditions.size(); ++c) {
        // The gap is decoder minus ideal: a positive figure is the extra SNR the decoder needs to
        // reach 5 %.
        const double ours = SnrAt(snr, oursCurves[c], 0.05);
        const double limit = SnrAt(snr, idealCurves[c], 0.05);
        out << "| " << Conditions[c].name << " | " << QString::number(ours, 'f', 1) << " dB | "
            << QString::number(limit, 'f', 1) << " dB | " << QString::number(ours - limit, 'f', 1) << " dB |\n";
    }

    std::fprintf(stderr, "channel conditions...\n");
    // This section uses --channel-frames and every condition.
    out << "\n## What real receivers deliver\n\n"
        << "Each condition at +10, 0 and -6 dB, " << channelFrames
        << " recordings a point, `DE TARNEL1 <frame> K` at 20 WPM and a random 500-1100 Hz unless it says otherwise: "
           "CER / whole frames, and the frames heard that were not sent (more than half their characters wrong). "
           "Where no frame is sent, the recordings that gave one.\n\n"
        << ChannelTable(channelFrames, threads, -1);

    std::fprintf(stderr, "latency, speed and false frames...\n");
    // Latency: ten frames at each speed, 0 dB, 48 kHz in 20 ms blocks.
    QStringList latencies;
    // Latency at three speeds, ten seeds each; lags[size / 2] is the upper median of an even
    // count, and 0 stands in when no frame was heard.
    for (const double wpm : {12.0, 20.0, 30.0}) {
        std::vector<double> lags;
        int missed = 0;
        for (unsigned seed = 1; seed <= 10; ++seed) {
            const double lag = FrameLatency(wpm, 0, seed);
            if (lag < 0)
                ++missed;
            else
                lags.push_back(lag);
        }
        std::sort(lags.begin(), lags.end());
        latencies << QStringLiteral("%1 WPM: median %2 s, longest %3 s%4")
                         .arg(wpm)
                         .arg(lags.empty() ? 0.0 : lags[lags.size() / 2], 0, 'f', 2)
                         .arg(lags.empty() ? 0.0 : lags.back(), 0, 'f', 2)
                         .arg(missed > 0 ? QStringLiteral(" (%1 of 10 not heard)").arg(missed) : QString());
    }
    // Measured after the sweep on this thread alone.
    const double speed8 = MeasureSpeed(8000, 120);
    const double speed48 = MeasureSpeed(48000, 60);
    const double noiseMinutes = 10;
    // Ten minutes are 600 s; seeds 11 and 12 keep both recordings fixed from run to run.
    const int noiseFrames = FalseFrames("", noiseMinutes * 60, 11);
    const int textFrames = FalseFrames("CQ CQ DE N0CALL N0CALL PSE K = UR RST 599 599 NAME IS JOE QTH NEAR THE RIVER "
                                       "HW? BK TNX FER QSO 73 ES GUD DX SK",
                                       noiseMinutes * 60, 12);
    out << "\n## Speed, latency and false frames\n\n"
        << "- From a frame's last mark to its report, fed live in 20 ms blocks at 48 kHz, 0 dB, ten frames each: "
        << latencies.join(QStringLiteral("; ")) << ".\n"
        << QStringLiteral("- Decoding speed on one core: %1 times real time at 8 kHz, %2 times at 48 kHz (a keyed "
                          "recording at -6 dB, decoder alone).\n")
               .arg(speed8, 0, 'f', 0)
               .arg(speed48, 0, 'f', 0)
        << QStringLiteral("- During the sweep (two threads on a shared machine): %1 s of audio decoded in %2 s of decoder "
                          "time, %3 times real time; the sweep took %4 s.\n")
               .arg(audioSeconds, 0, 'f', 0)
               .arg(decodeSeconds, 0, 'f', 0)
               .arg(audioSeconds / decodeSeconds, 0, 'f', 0)
               .arg(sweepSeconds, 0, 'f', 0)
        << QStringLiteral("- False frames: %1 in %2 minutes of white noise; %3 in %2 minutes of other Morse text (a "
                          "ragchew at 20 WPM, 0 dB).\n")
               .arg(noiseFrames)
               .arg(noiseMinutes)
               .arg(textFrames);

    // The Markdown always goes to standard output; the file and the plot are written only when
    // their paths were given.
    std::fputs(md.toUtf8().constData(), stdout);
    if (!markdownPath.isEmpty()) {
        QFile file(markdownPath);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(md.toUtf8());
    }
    if (!plotPath.isEmpty())
        DrawPlot(plotPath, snr, oursCurves, idealCurves);
    return 0;
}
