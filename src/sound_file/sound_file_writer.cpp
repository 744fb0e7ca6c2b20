#include "sound_file/sound_file_writer.h"

#include <QFile>

#include <sndfile.h>

QString SoundFileWriter::Write(const QString &path, std::span<const float> samples, int sampleRate, Format format)
{
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 1;
    switch (format) {
    case Format::Wav:
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        break;
    case Format::WavFloat:
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        break;
    case Format::Flac:
        info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        break;
    case Format::OggVorbis:
        info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        break;
    case Format::OggOpus:
        info.format = SF_FORMAT_OGG | SF_FORMAT_OPUS;
        break;
    }
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        return QStringLiteral("%1: cannot be written (%2)").arg(path, QString::fromLocal8Bit(sf_strerror(nullptr)));
    // Clip rather than wrap: out-of-range samples of a noisy generated
    // signal would otherwise turn into loud clicks.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const sf_count_t written = sf_writef_float(file, samples.data(), sf_count_t(samples.size()));
    QString error;
    if (written != sf_count_t(samples.size()))
        error = QStringLiteral("%1: write failed (%2)").arg(path, QString::fromLocal8Bit(sf_strerror(file)));
    if (sf_close(file) != 0 && error.isEmpty())
        error = QStringLiteral("%1: write failed on close").arg(path);
    return error;
}
