// Audio as it may come from a sound card or a damaged file: arbitrary
// samples in arbitrary block sizes at any accepted rate, with the Listen
// window's controls thrown in, and with a header bit, samples no sound is
// made of (NaN, infinities, +-3e38) as a damaged float recording holds
// them. The decoder must not crash, must keep its state bounded and free of
// NaN, may only report characters of the Morse alphabet and frames of 26
// hex characters with sane confidences, and counts every sample its input
// guard repaired.

#include "cw/cw_decoder.h"
#include "cw/morse_alphabet.h"
#include "fuzz_check.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr std::array<int, 6> Rates{8000, 11025, 16000, 22050, 44100, 48000};
/// Generous bound on what the stages hold between blocks: the audio each
/// signal's channel holds until its speed is known, the tone trackers' lag
/// of audio at the internal rate, and a few blocks more.
constexpr std::size_t MaxHeld
    = std::size_t(CwDecoder::MaxChannels * (CwDecoder::MaxHoldSeconds * CwParameters::InternalRate + 64 * 1024));

/// A sample from an input byte; with damage, the byte's extremes stand for
/// what no sound card delivers.
float Sample(std::int8_t byte, float scale, bool damage)
{
    if (damage) {
        switch (byte) {
        case -128: return std::numeric_limits<float>::quiet_NaN();
        case 127: return std::numeric_limits<float>::infinity();
        case -127: return -std::numeric_limits<float>::infinity();
        case 126: return 3e38f;
        case -126: return -3e38f;
        default: break;
        }
    }
    return float(byte) * scale / 128.0f;
}

bool IsMorseCharacter(QChar c)
{
    const char ascii = c.unicode() < 128 ? char(c.unicode()) : 0;
    return ascii != 0 && CharacterOfCode(MorseCodeOf(ascii)) == ascii;
}

void CheckResults(CwDecoder &decoder)
{
    for (const HeardCharacter &c : decoder.takeCharacters()) {
        FUZZ_CHECK(IsMorseCharacter(c.character), Shown(QString(c.character)));
        FUZZ_CHECK(c.confidence >= 0 && c.confidence <= 1, std::to_string(c.confidence));
        FUZZ_CHECK(c.startSample <= c.endSample, std::to_string(c.startSample));
    }
    for (const HeardStretch &s : decoder.takeStretches()) {
        FUZZ_CHECK(s.confidence.size() == s.text.size(), Shown(s.text));
        for (const QChar c : s.text)
            FUZZ_CHECK(c == u' ' || IsMorseCharacter(c), Shown(s.text));
    }
    for (const HeardFrame &f : decoder.takeFrames()) {
        FUZZ_CHECK(f.text.size() == FrameLength, Shown(f.text));
        for (const QChar c : f.text)
            FUZZ_CHECK(c.unicode() < 128 && IsFrameCharacter(char(c.unicode())), Shown(f.text));
        for (const double c : f.confidence)
            FUZZ_CHECK(c >= 0 && c <= 1, std::to_string(c));
        for (const int p : f.doubtful)
            FUZZ_CHECK(p >= 0 && p < FrameLength, std::to_string(p));
    }
    for (const std::vector<float> &row : decoder.takeSpectrumRows()) {
        for (const float magnitude : row)
            FUZZ_CHECK(std::isfinite(magnitude) && magnitude >= 0, std::to_string(magnitude));
    }
    FUZZ_CHECK(decoder.heldValues() < MaxHeld, std::to_string(decoder.heldValues()));
    const double wpm = decoder.wordsPerMinute();
    FUZZ_CHECK(wpm >= CwParameters::MinWpm - 0.01 && wpm <= CwParameters::MaxWpm + 0.01, std::to_string(wpm));
    FUZZ_CHECK(std::isfinite(decoder.toneFrequency()), std::to_string(decoder.toneFrequency()));
    FUZZ_CHECK(std::isfinite(decoder.unitSnr()), std::to_string(decoder.unitSnr()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 4)
        return 0;
    // Header: rate, controls, loudness, block size seed; then 8-bit samples.
    const int rate = Rates[data[0] % Rates.size()];
    const std::uint8_t controls = data[1];
    const float scale = float(1 + data[2]) / 256.0f * (controls & 0x80 ? 1000.0f : 1.0f);
    const bool damage = controls & 0x40;
    std::uint32_t blockSeed = data[3];
    std::vector<float> samples;
    samples.reserve(size - 4);
    long long notNumbers = 0;
    long long huge = 0;
    for (std::size_t i = 4; i < size; ++i) {
        samples.push_back(Sample(std::int8_t(data[i]), scale, damage));
        if (!std::isfinite(samples.back()))
            ++notNumbers;
        else if (std::abs(samples.back()) > SampleGuard::MostSample)
            ++huge;
    }

    CwDecoder decoder(rate);
    decoder.setSpectrumEnabled(controls & 0x01);
    if (controls & 0x02)
        decoder.setToneHint(300.0 + 5.0 * data[2]);
    if (controls & 0x04)
        decoder.setFixedSpeed(5.0 + data[3] % 40);
    std::size_t at = 0;
    while (at < samples.size()) {
        // Block sizes from 1 to 4096, drawn from the input.
        blockSeed = blockSeed * 1103515245u + 12345u + samples.size();
        const std::size_t block = std::min<std::size_t>(1 + (blockSeed >> 8) % 4096, samples.size() - at);
        decoder.process(std::span<const float>(samples).subspan(at, block));
        at += block;
        CheckResults(decoder);
    }
    decoder.finish();
    CheckResults(decoder);
    FUZZ_CHECK(decoder.sampleGuard().silenced() == notNumbers, std::to_string(decoder.sampleGuard().silenced()));
    FUZZ_CHECK(decoder.sampleGuard().clipped() == huge, std::to_string(decoder.sampleGuard().clipped()));
    return 0;
}
