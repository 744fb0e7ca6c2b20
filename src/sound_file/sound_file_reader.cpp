#include "sound_file/sound_file_reader.h"

#include <QFileInfo>

#include <sndfile.h>

#include <cstring>

SoundFileReader::~SoundFileReader()
{
    close();
}

void SoundFileReader::close()
{
    if (m_file)
        sf_close(m_file);
    m_file = nullptr;
}

bool SoundFileReader::open(const QString &path)
{
    close();
    m_path = path;
    m_error.clear();
    m_position = 0;
    const QFileInfo info(path);
    if (!info.exists()) {
        m_error = QStringLiteral("%1: no such file").arg(path);
        return false;
    }
    if (info.isDir()) {
        m_error = QStringLiteral("%1: is a folder, not a recording").arg(path);
        return false;
    }
    SF_INFO format{};
    m_file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &format);
    if (!m_file) {
        const QString reason = QString::fromLocal8Bit(sf_strerror(nullptr));
        m_error = info.isReadable() ? QStringLiteral("%1: not a readable recording (%2)").arg(path, reason)
                                    : QStringLiteral("%1: cannot be read (%2)").arg(path, reason);
        return false;
    }
    if (format.channels < 1 || format.samplerate < 1) {
        m_error = QStringLiteral("%1: not a readable recording (no channels or no sample rate)").arg(path);
        close();
        return false;
    }
    m_sampleRate = format.samplerate;
    m_channels = format.channels;
    m_length = format.frames;
    // libsndfile reads a file cut short up to where it ends and only notes
    // in its log that a chunk "should be" shorter than its header says.
    char log[4096] = {};
    sf_command(m_file, SFC_GET_LOG_INFO, log, sizeof log);
    m_truncated = std::strstr(log, "should be") != nullptr;
    return true;
}

long long SoundFileReader::read(std::span<float> out)
{
    if (!m_file)
        return 0;
    m_interleaved.resize(out.size() * std::size_t(m_channels));
    const sf_count_t got = sf_readf_float(m_file, m_interleaved.data(), sf_count_t(out.size()));
    if (got < 0 || sf_error(m_file) != SF_ERR_NO_ERROR) {
        m_error = QStringLiteral("%1: read error (%2)").arg(m_path, QString::fromLocal8Bit(sf_strerror(m_file)));
        return -1;
    }
    for (sf_count_t i = 0; i < got; ++i) {
        float sum = 0;
        for (int c = 0; c < m_channels; ++c)
            sum += m_interleaved[std::size_t(i * m_channels + c)];
        out[std::size_t(i)] = sum / float(m_channels);
    }
    m_position += got;
    if (got == 0 && (m_position < m_length || m_truncated)) {
        m_error = QStringLiteral("%1: truncated (%2 samples read, the header promises more)").arg(m_path).arg(m_position);
        return -1;
    }
    return got;
}
