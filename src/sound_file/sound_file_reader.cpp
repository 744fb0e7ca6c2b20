#include "sound_file/sound_file_reader.h"

#include "records/regular_file.h"

#include <QFileInfo>
#include <QtEndian>

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

/// The byte range the tail is read from, through libsndfile's virtual I/O.
struct SoundFileReader::Tail
{
    int fd = -1;
    sf_count_t start = 0;
    sf_count_t length = 0;
    sf_count_t at = 0;
};

namespace {

/// Padding after the data, up to this many zero bytes, is no audio (some
/// recorders fill the file up to a block of the disk).
constexpr qint64 MostPadding = 64 * 1024;

/// Chunks looked at before the data chunk; a real header has a handful.
constexpr int MostChunks = 256;

bool ReadAt(int fd, qint64 at, char *into, qint64 size)
{
#ifdef Q_OS_UNIX
    qint64 done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, into + done, size_t(size - done), off_t(at + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
#else
    Q_UNUSED(fd) Q_UNUSED(at) Q_UNUSED(into) Q_UNUSED(size)
    return false;
#endif
}

qint64 FileLength(int fd)
{
#ifdef Q_OS_UNIX
    struct stat status;
    return ::fstat(fd, &status) == 0 ? qint64(status.st_size) : -1;
#else
    Q_UNUSED(fd)
    return -1;
#endif
}

/// Where a WAV file's data chunk starts and how long its header says it is.
struct DataChunk
{
    qint64 start = 0; ///< first byte of the samples
    quint32 declared = 0;
    bool bigEndian = false;
};

/// A chunk header that fits in the file: four printable ASCII characters
/// and a size that ends inside it.
bool IsChunkHeader(const char *header, quint32 size, qint64 at, qint64 fileLength)
{
    for (int i = 0; i < 4; ++i) {
        if (header[i] < 0x20 || header[i] > 0x7E)
            return false;
    }
    return at + 8 + qint64(size) <= fileLength;
}

quint32 ChunkSize(const char *header, bool bigEndian)
{
    return bigEndian ? qFromBigEndian<quint32>(header + 4) : qFromLittleEndian<quint32>(header + 4);
}

std::optional<DataChunk> FindDataChunk(int fd, qint64 fileLength)
{
    std::array<char, 12> riff{};
    if (!ReadAt(fd, 0, riff.data(), 12) || std::memcmp(riff.data() + 8, "WAVE", 4) != 0)
        return std::nullopt;
    DataChunk chunk;
    if (std::memcmp(riff.data(), "RIFX", 4) == 0)
        chunk.bigEndian = true;
    else if (std::memcmp(riff.data(), "RIFF", 4) != 0)
        return std::nullopt;
    qint64 at = 12;
    for (int i = 0; i < MostChunks && at + 8 <= fileLength; ++i) {
        std::array<char, 8> header{};
        if (!ReadAt(fd, at, header.data(), 8))
            return std::nullopt;
        const quint32 size = ChunkSize(header.data(), chunk.bigEndian);
        if (std::memcmp(header.data(), "data", 4) == 0) {
            chunk.start = at + 8;
            chunk.declared = size;
            return chunk;
        }
        at += 8 + qint64(size) + (size & 1);
    }
    return std::nullopt;
}

/// Bytes of one sample of a WAV subformat that libsndfile can also read as
/// bare samples; 0 for the others (ADPCM and other coded formats).
int BareSampleBytes(int subformat)
{
    switch (subformat) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
        return 1;
    case SF_FORMAT_PCM_16:
        return 2;
    case SF_FORMAT_PCM_24:
        return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 4;
    case SF_FORMAT_DOUBLE:
        return 8;
    default:
        return 0;
    }
}

/// Whether the bytes from at to the end are all zero (checked only for
/// a stretch no longer than MostPadding).
bool IsZeroPadding(int fd, qint64 at, qint64 fileLength)
{
    if (fileLength - at > MostPadding)
        return false;
    QByteArray bytes(fileLength - at, Qt::Uninitialized);
    return ReadAt(fd, at, bytes.data(), bytes.size()) && bytes.count('\0') == bytes.size();
}

sf_count_t TailLength(void *tail)
{
    return static_cast<SoundFileReader::Tail *>(tail)->length;
}

sf_count_t TailSeek(sf_count_t offset, int whence, void *data)
{
    auto *tail = static_cast<SoundFileReader::Tail *>(data);
    const sf_count_t to = whence == SEEK_SET ? offset : whence == SEEK_CUR ? tail->at + offset : tail->length + offset;
    if (to < 0 || to > tail->length)
        return -1;
    tail->at = to;
    return to;
}

sf_count_t TailRead(void *into, sf_count_t count, void *data)
{
    auto *tail = static_cast<SoundFileReader::Tail *>(data);
    count = std::min(count, tail->length - tail->at);
    if (count <= 0 || !ReadAt(tail->fd, tail->start + tail->at, static_cast<char *>(into), count))
        return 0;
    tail->at += count;
    return count;
}

sf_count_t TailTell(void *data)
{
    return static_cast<SoundFileReader::Tail *>(data)->at;
}

} // namespace

SoundFileReader::SoundFileReader() = default;

SoundFileReader::~SoundFileReader()
{
    close();
}

void SoundFileReader::close()
{
    if (m_tailFile)
        sf_close(m_tailFile);
    m_tailFile = nullptr;
    m_tail.reset();
    if (m_file)
        sf_close(m_file);
    m_file = nullptr;
#ifdef Q_OS_UNIX
    if (m_fd >= 0)
        ::close(m_fd);
#endif
    m_fd = -1;
}

bool SoundFileReader::open(const QString &path)
{
    close();
    m_path = path;
    m_error.clear();
    m_note.clear();
    m_position = 0;
    m_tailUnread = false;
    const QFileInfo info(path);
    if (!info.exists()) {
        m_error = QStringLiteral("%1: no such file").arg(path);
        return false;
    }
    if (info.isDir()) {
        m_error = QStringLiteral("%1: is a folder, not a recording").arg(path);
        return false;
    }
    QString why;
    m_fd = OpenRegularFile(QFile::encodeName(path), why);
    if (m_fd < 0) {
        m_error = QStringLiteral("%1: cannot be read (%2)").arg(path, why);
        return false;
    }
    SF_INFO format{};
    m_file = sf_open_fd(m_fd, SFM_READ, &format, SF_FALSE);
    if (!m_file) {
        m_error = QStringLiteral("%1: not a readable recording (%2)")
                      .arg(path, QString::fromLocal8Bit(sf_strerror(nullptr)));
        close();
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
    m_admitted = format.frames;
    // libsndfile reads a file cut short up to where it ends and only notes
    // in its log that a chunk "should be" shorter than its header says.
    char log[4096] = {};
    sf_command(m_file, SFC_GET_LOG_INFO, log, sizeof log);
    m_truncated = std::strstr(log, "should be") != nullptr;
    if (!m_truncated)
        openTail(format.format);
    return true;
}

void SoundFileReader::openTail(int format)
{
    // libsndfile stops at the size the data chunk states and takes what
    // follows for more chunks, or for junk it ignores.
    const qint64 fileLength = FileLength(m_fd);
    const std::optional<DataChunk> chunk = FindDataChunk(m_fd, fileLength);
    if (!chunk)
        return;
    const qint64 after = chunk->start + qint64(chunk->declared) + (chunk->declared & 1);
    if (after + 8 > fileLength)
        return;
    std::array<char, 8> header{};
    if (!ReadAt(m_fd, after, header.data(), 8))
        return;
    if (IsChunkHeader(header.data(), ChunkSize(header.data(), chunk->bigEndian), after, fileLength)
        || IsZeroPadding(m_fd, after, fileLength))
        return;

    const int sampleBytes = BareSampleBytes(format & SF_FORMAT_SUBMASK);
    const qint64 frameBytes = qint64(sampleBytes) * m_channels;
    const qint64 tailStart = chunk->start + m_admitted * frameBytes;
    if (sampleBytes == 0 || m_admitted * frameBytes > qint64(chunk->declared)) {
        m_tailUnread = true;
        return;
    }
    m_tail = std::make_unique<Tail>(Tail{m_fd, tailStart, fileLength - tailStart, 0});
    SF_INFO bare{};
    bare.samplerate = m_sampleRate;
    bare.channels = m_channels;
    bare.format = SF_FORMAT_RAW | (format & SF_FORMAT_SUBMASK) | (chunk->bigEndian ? SF_ENDIAN_BIG : SF_ENDIAN_LITTLE);
    SF_VIRTUAL_IO io{TailLength, TailSeek, TailRead, nullptr, TailTell};
    m_tailFile = sf_open_virtual(&io, SFM_READ, &bare, m_tail.get());
    if (!m_tailFile) {
        m_tail.reset();
        m_tailUnread = true;
        return;
    }
    m_length = m_admitted + bare.frames;
    m_note = QStringLiteral("%1: the file holds more data than its header admits; it is read to its end "
                            "(%2 s, where the header admits %3 s).")
                 .arg(m_path)
                 .arg(double(m_length) / m_sampleRate, 0, 'f', 1)
                 .arg(double(m_admitted) / m_sampleRate, 0, 'f', 1);
}

long long SoundFileReader::readMixed(sf_private_tag *file, std::span<float> out)
{
    m_interleaved.resize(out.size() * std::size_t(m_channels));
    const sf_count_t got = sf_readf_float(file, m_interleaved.data(), sf_count_t(out.size()));
    if (got < 0 || sf_error(file) != SF_ERR_NO_ERROR) {
        m_error = QStringLiteral("%1: read error (%2)").arg(m_path, QString::fromLocal8Bit(sf_strerror(file)));
        return -1;
    }
    for (sf_count_t i = 0; i < got; ++i) {
        float sum = 0;
        for (int c = 0; c < m_channels; ++c)
            sum += m_interleaved[std::size_t(i * m_channels + c)];
        out[std::size_t(i)] = sum / float(m_channels);
    }
    m_position += got;
    return got;
}

long long SoundFileReader::read(std::span<float> out)
{
    if (!m_file)
        return 0;
    long long got = m_position < m_admitted || !m_tailFile ? readMixed(m_file, out) : 0;
    if (got == 0 && m_tailFile)
        got = readMixed(m_tailFile, out);
    if (got != 0)
        return got;
    if (m_tailUnread) {
        m_error = QStringLiteral("%1: the file holds more data than its header admits, and could not be read whole "
                                 "(only the %2 samples the header admits were read)")
                      .arg(m_path)
                      .arg(m_position);
        return -1;
    }
    if (m_position < m_length || m_truncated) {
        m_error = QStringLiteral("%1: truncated (%2 samples read, the header promises more)").arg(m_path).arg(m_position);
        return -1;
    }
    return 0;
}
