#include "listen_window/input_recorder.h"

#include "records/report_folder.h"
#include "time/recording_start.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sndfile.h>

InputRecorder::~InputRecorder()
{
    stop();
}

QString InputRecorder::FileName(const QDateTime &startUtc)
{
    return RecordingStart::ownFileName(startUtc);
}

QString InputRecorder::DefaultFolder()
{
    // Beside the history and the reports of the user's data folder.
    return QFile::decodeName(DataReportFolder()) + QStringLiteral("/recordings");
}

QString InputRecorder::start(const QString &folder, int sampleRate, const QDateTime &startUtc)
{
    stop();
    const QString native = QDir::toNativeSeparators(folder);
    if (!QDir().mkpath(folder))
        return QStringLiteral("The folder \"%1\" for recordings could not be made.").arg(native);
    const QString path = QDir(folder).filePath(FileName(startUtc));
    // Never over an earlier recording (two started within a second), nor
    // into whatever else stands under that name.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return QStringLiteral("\"%1\" exists already; start the recording again in a second.")
            .arg(QDir::toNativeSeparators(path));
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 1;
    // 24 bits: a weak signal in a quiet input keeps its detail.
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
    m_file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!m_file)
        return QStringLiteral("\"%1\" could not be written: %2.")
            .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(sf_strerror(nullptr)));
    sf_command(m_file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    m_path = path;
    m_rate = sampleRate;
    m_frames = 0;
    return {};
}

QString InputRecorder::write(std::span<const float> samples)
{
    if (!m_file || samples.empty())
        return {};
    const sf_count_t written = sf_writef_float(m_file, samples.data(), sf_count_t(samples.size()));
    m_frames += written;
    if (written == sf_count_t(samples.size()))
        return {};
    const QString error = QStringLiteral("Writing \"%1\" failed: %2. The recording ends here.")
                              .arg(QDir::toNativeSeparators(m_path), QString::fromLocal8Bit(sf_strerror(m_file)));
    stop();
    return error;
}

QString InputRecorder::stop()
{
    if (!m_file)
        return {};
    const int closed = sf_close(m_file);
    m_file = nullptr;
    if (closed != 0)
        return QStringLiteral("\"%1\" could not be finished.").arg(QDir::toNativeSeparators(m_path));
    return {};
}
