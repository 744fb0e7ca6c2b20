// Audio as it may come from a sound card or a damaged file: arbitrary
// samples in arbitrary block sizes at any accepted rate, with the Listen
// window's controls thrown in. The decoder must not crash, must keep its
// state bounded, and may only report characters of the Morse alphabet and
// frames of 26 hex characters with sane confidences.

#include "cw/cw_decoder.h"
#include "cw/morse_alphabet.h"
#include "fuzz_check.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr std::array<int, 6> Rates{8000, 11025, 16000, 22050, 44100, 48000};
/// Generous bound on what the stages hold between blocks: the audio held
/// until the speed is known, the tone tracker's lag of audio at the
/// internal rate, and a few blocks more.
constexpr std::size_t MaxHeld = std::size_t(CwDecoder::MaxHoldSeconds * CwParameters::InternalRate) + 64 * 1024;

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
    FUZZ_CHECK(decoder.heldValues() < MaxHeld, std::to_string(decoder.heldValues()));
    const double wpm = decoder.wordsPerMinute();
    FUZZ_CHECK(wpm >= CwParameters::MinWpm - 0.01 && wpm <= CwParameters::MaxWpm + 0.01, std::to_string(wpm));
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
    std::uint32_t blockSeed = data[3];
    std::vector<float> samples;
    samples.reserve(size - 4);
    for (std::size_t i = 4; i < size; ++i)
        samples.push_back(float(std::int8_t(data[i])) * scale / 128.0f);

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
        decoder.takeSpectrumRows();
    }
    decoder.finish();
    CheckResults(decoder);
    return 0;
}
