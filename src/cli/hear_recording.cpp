#include "cli/hear_recording.h"

#include "cli/progress_line.h"
#include "cw/cw_decoder.h"
#include "cw/cw_parameters.h"
#include "hearing/recording_feed.h"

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
    RecordingFeed feed(BlockSamples);
    if (const QString error = feed.open(path); !error.isEmpty())
        return error;
    const int rate = feed.sampleRate();
    if (!RecordingFeed::Hears(rate)) {
        return QStringLiteral("%1: a sample rate of %2 Hz is not taken (%3 to %4 Hz)")
            .arg(QDir::toNativeSeparators(path))
            .arg(rate)
            .arg(CwParameters::MinInputRate)
            .arg(CwParameters::MaxInputRate);
    }

    CwDecoder decoder(rate);
    decoder.setToneHint(pins.ToneHz);
    decoder.setFixedSpeed(pins.Wpm);
    ProgressLine progress(QDir::toNativeSeparators(path), feed.length(), rate);
    const auto warn = [&](const QString &warning) {
        progress.clear();
        if (handlers.Warning)
            handlers.Warning(warning);
    };
    if (!feed.note().isEmpty())
        warn(feed.note());
    for (std::span<const float> block = feed.next(); !block.empty(); block = feed.next()) {
        decoder.process(block);
        progress.update(feed.position());
        HandOn(decoder, handlers, progress);
    }
    const FeedEnd end = feed.finish(decoder);
    HandOn(decoder, handlers, progress);
    if (!end.Repaired.isEmpty())
        warn(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), end.Repaired));
    return end.Error;
}
