#include "cli/hear_recording.h"

#include "cli/progress_line.h"
#include "cw/cw_decoder.h"
#include "cw/cw_parameters.h"
#include "sound_file/sound_file_reader.h"

#include <QDir>

#include <vector>

namespace {

/// About a tenth of a second at 48 kHz: progress moves smoothly and output
/// follows the audio closely, at little cost per block.
constexpr std::size_t BlockSamples = 4096;

void HandOn(CwDecoder &decoder, const HeardHandlers &handlers, ProgressLine &progress)
{
    std::vector<HeardStretch> stretches = decoder.takeStretches();
    std::vector<HeardFrame> frames = decoder.takeFrames();
    if (stretches.empty() && frames.empty())
        return;
    progress.clear();
    if (handlers.Stretch) {
        for (const HeardStretch &stretch : stretches)
            handlers.Stretch(stretch, decoder.sampleRate());
    }
    if (handlers.Frame) {
        for (const HeardFrame &frame : frames)
            handlers.Frame(frame, decoder.sampleRate());
    }
    if (handlers.AfterOutput)
        handlers.AfterOutput();
}

} // namespace

QString HearRecording(const QString &path, const HeardHandlers &handlers, const HearingPins &pins)
{
    SoundFileReader reader;
    if (!reader.open(path))
        return reader.error();
    const int rate = reader.sampleRate();
    if (rate < CwParameters::MinInputRate || rate > CwParameters::MaxInputRate) {
        return QStringLiteral("%1: a sample rate of %2 Hz is not taken (%3 to %4 Hz)")
            .arg(QDir::toNativeSeparators(path))
            .arg(rate)
            .arg(CwParameters::MinInputRate)
            .arg(CwParameters::MaxInputRate);
    }

    CwDecoder decoder(rate);
    decoder.setToneHint(pins.ToneHz);
    decoder.setFixedSpeed(pins.Wpm);
    ProgressLine progress(QDir::toNativeSeparators(path), reader.length(), rate);
    const auto warn = [&](const QString &warning) {
        progress.clear();
        if (handlers.Warning)
            handlers.Warning(warning);
    };
    if (!reader.note().isEmpty())
        warn(reader.note());
    std::vector<float> block(BlockSamples);
    QString error;
    for (;;) {
        const long long got = reader.read(block);
        if (got < 0) {
            error = reader.error();
            break;
        }
        if (got == 0)
            break;
        decoder.process(std::span<const float>(block.data(), std::size_t(got)));
        progress.update(reader.position());
        HandOn(decoder, handlers, progress);
    }
    decoder.finish();
    HandOn(decoder, handlers, progress);
    if (decoder.sampleGuard().repaired() > 0)
        warn(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), decoder.sampleGuard().note()));
    return error;
}
