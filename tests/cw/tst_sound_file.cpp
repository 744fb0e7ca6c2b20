// Recordings in and out: WAV, FLAC, Ogg Vorbis and Opus written and read
// back at the decoder's rates, channels mixed to mono, block reads, and the
// errors a user meets: a missing, truncated or non-audio file, a FIFO or a
// device, and a WAV file holding more audio than its header admits.

#include "sound_file/sound_file_reader.h"
#include "sound_file/sound_file_writer.h"
#include "cw_signal_generator.h"

#include <QtTest>

#include <sndfile.h>

#include <cmath>

#include <sys/stat.h>

Q_DECLARE_METATYPE(SoundFileWriter::Format)

namespace {

std::vector<float> Tone(int rate, double seconds, double hz = 700)
{
    std::vector<float> samples(std::size_t(seconds * rate));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(0.5 * std::sin(2 * M_PI * hz * double(i) / rate));
    return samples;
}

std::vector<float> ReadAll(SoundFileReader &reader, std::size_t block)
{
    std::vector<float> all;
    std::vector<float> buffer(block);
    for (long long got; (got = reader.read(buffer)) > 0;)
        all.insert(all.end(), buffer.begin(), buffer.begin() + got);
    return all;
}

/// Writes samples as a mono WAV file of a subformat (SF_FORMAT_PCM_16 ...),
/// little- or big-endian (RIFX).
bool WriteWav(const QString &path, const std::vector<float> &samples, int rate, int subformat, bool bigEndian = false)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | subformat | (bigEndian ? SF_ENDIAN_BIG : SF_ENDIAN_FILE);
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    const sf_count_t count = sf_count_t(samples.size());
    const bool written = sf_writef_float(file, samples.data(), count) == count;
    return sf_close(file) == 0 && written;
}

/// Overwrites the size of a WAV file's data chunk, as a recorder that died
/// before it came back to write it leaves it; then appends more bytes.
bool DamageDataSize(const QString &path, quint32 size, const QByteArray &appended = {})
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const QByteArray bytes = file.readAll();
    const qsizetype data = bytes.indexOf("data");
    if (data < 0 || !file.seek(data + 4))
        return false;
    const bool big = bytes.startsWith("RIFX");
    char field[4];
    for (int i = 0; i < 4; ++i)
        field[i] = char(big ? size >> (8 * (3 - i)) : size >> (8 * i));
    return file.write(field, 4) == 4 && file.seek(file.size()) && file.write(appended) == appended.size();
}

/// Correlation of two equally long signals: 1 when identical in shape.
double Correlation(const std::vector<float> &a, const std::vector<float> &b, std::size_t skip)
{
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = skip; i < std::min(a.size(), b.size()); ++i) {
        ab += double(a[i]) * b[i];
        aa += double(a[i]) * a[i];
        bb += double(b[i]) * b[i];
    }
    return ab / std::sqrt(aa * bb);
}

} // namespace

class TestSoundFile : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void stereoIsMixedToMono();
    void errorsNameTheFile_data();
    void errorsNameTheFile();
    void truncatedFileIsAnError();
    void moreDataThanTheHeaderAdmits_data();
    void moreDataThanTheHeaderAdmits();

private:
    QTemporaryDir m_dir;
};

void TestSoundFile::roundTrip_data()
{
    QTest::addColumn<SoundFileWriter::Format>("format");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("rate");
    QTest::addColumn<double>("minimumCorrelation");
    QTest::newRow("WAV at 8 kHz") << SoundFileWriter::Format::Wav << "a.wav" << 8000 << 0.9999;
    QTest::newRow("FLAC at 11.025 kHz") << SoundFileWriter::Format::Flac << "a.flac" << 11025 << 0.9999;
    QTest::newRow("Ogg Vorbis at 48 kHz") << SoundFileWriter::Format::OggVorbis << "a.ogg" << 48000 << 0.99;
    QTest::newRow("Opus at 48 kHz") << SoundFileWriter::Format::OggOpus << "a.opus" << 48000 << 0.9;
}

void TestSoundFile::roundTrip()
{
    QFETCH(SoundFileWriter::Format, format);
    QFETCH(QString, name);
    QFETCH(int, rate);
    QFETCH(double, minimumCorrelation);
    const QString path = m_dir.filePath(name);
    const std::vector<float> written = Tone(rate, 1.5);
    QCOMPARE(SoundFileWriter::Write(path, written, rate, format), QString());
    SoundFileReader reader;
    QVERIFY2(reader.open(path), qPrintable(reader.error()));
    QCOMPARE(reader.sampleRate(), rate);
    QCOMPARE(reader.channels(), 1);
    // Lossy codecs may pad the end a little.
    QVERIFY(std::abs(reader.length() - static_cast<long long>(written.size())) < rate / 10);
    const std::vector<float> read = ReadAll(reader, 1000);
    QCOMPARE(static_cast<long long>(read.size()), reader.length());
    QCOMPARE(reader.error(), QString());
    QCOMPARE(reader.note(), QString());
    QVERIFY2(Correlation(written, read, std::size_t(rate / 20)) > minimumCorrelation,
             qPrintable(QString::number(Correlation(written, read, std::size_t(rate / 20)))));
}

void TestSoundFile::stereoIsMixedToMono()
{
    const QString path = m_dir.filePath("stereo.wav");
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    QVERIFY(file);
    const float frames[] = {0.5f, 0.1f, -0.2f, -0.4f, 1.0f, 0.0f};
    QCOMPARE(sf_writef_float(file, frames, 3), sf_count_t(3));
    sf_close(file);
    SoundFileReader reader;
    QVERIFY(reader.open(path));
    QCOMPARE(reader.channels(), 2);
    const std::vector<float> mono = ReadAll(reader, 2);
    QCOMPARE(mono.size(), std::size_t(3));
    QCOMPARE(mono[0], 0.3f);
    QCOMPARE(mono[1], -0.3f);
    QCOMPARE(mono[2], 0.5f);
}

void TestSoundFile::errorsNameTheFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // not created when null
    QTest::addColumn<QString>("says");
    QTest::newRow("missing") << "missing.wav" << QByteArray() << "no such file";
    QTest::newRow("text, not audio") << "notes.wav" << QByteArray("C8331A007F6605010200B42DE6\n") << "not a readable recording";
    QTest::newRow("empty") << "empty.flac" << QByteArray("") << "not a readable recording";
    QTest::newRow("a folder") << "folder.ogg" << QByteArray("<dir>") << "is a folder";
    // Opening either must not wait for a writer or read without end.
    QTest::newRow("a FIFO") << "fifo.wav" << QByteArray("<fifo>") << "it is a pipe (FIFO), not a regular file";
    QTest::newRow("a link to a device") << "zero.wav" << QByteArray("</dev/zero>")
                                        << "it is a device, not a regular file";
}

void TestSoundFile::errorsNameTheFile()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, says);
    const QString path = m_dir.filePath(name);
    if (content == "<dir>") {
        QVERIFY(QDir(m_dir.path()).mkdir(name));
    } else if (content == "<fifo>") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (content.startsWith("</")) {
        QVERIFY(QFile::link(QString::fromLatin1(content.mid(1).chopped(1)), path));
    } else if (!content.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    SoundFileReader reader;
    QVERIFY(!reader.open(path));
    QVERIFY2(reader.error().startsWith(path + u':'), qPrintable(reader.error()));
    QVERIFY2(reader.error().contains(says), qPrintable(reader.error()));
}

void TestSoundFile::truncatedFileIsAnError()
{
    const QString path = m_dir.filePath("cut.wav");
    QCOMPARE(SoundFileWriter::Write(path, Tone(8000, 2.0), 8000, SoundFileWriter::Format::Wav), QString());
    QFile file(path);
    QVERIFY(file.resize(file.size() / 2));
    SoundFileReader reader;
    // Opening may succeed (the header is intact); reading must not pass the
    // missing half off as the end of the recording.
    if (!reader.open(path)) {
        QVERIFY2(reader.error().startsWith(path + u':'), qPrintable(reader.error()));
        return;
    }
    std::vector<float> buffer(1024);
    long long got = 0;
    long long total = 0;
    while ((got = reader.read(buffer)) > 0)
        total += got;
    QCOMPARE(got, -1LL);
    QVERIFY(total < 16000);
    QVERIFY2(reader.error().startsWith(path + u':') && reader.error().contains(u"truncated"), qPrintable(reader.error()));
}

void TestSoundFile::moreDataThanTheHeaderAdmits_data()
{
    QTest::addColumn<int>("subformat");
    QTest::addColumn<bool>("bigEndian");
    QTest::addColumn<int>("declaredSamples");
    QTest::addColumn<QByteArray>("appended");
    QTest::addColumn<bool>("readWhole");
    QTest::addColumn<QString>("says"); // in note() when read whole, else in error()

    const QString more = QStringLiteral("holds more data than its header admits");
    QTest::newRow("16-bit, data size 0") << int(SF_FORMAT_PCM_16) << false << 0 << QByteArray() << true << more;
    QTest::newRow("16-bit, half the data admitted") << int(SF_FORMAT_PCM_16) << false << 4000 << QByteArray() << true
                                                    << more;
    QTest::newRow("8-bit unsigned, data size 0") << int(SF_FORMAT_PCM_U8) << false << 0 << QByteArray() << true << more;
    QTest::newRow("float, data size 0") << int(SF_FORMAT_FLOAT) << false << 0 << QByteArray() << true << more;
    QTest::newRow("24-bit big-endian (RIFX), data size 0")
        << int(SF_FORMAT_PCM_24) << true << 0 << QByteArray() << true << more;
    QTest::newRow("ADPCM cannot be read past the header: an error, not a silent end")
        << int(SF_FORMAT_IMA_ADPCM) << false << 0 << QByteArray() << false << "could not be read whole";
    // What follows the data is no audio: no word about it.
    QTest::newRow("a chunk after the data") << int(SF_FORMAT_PCM_16) << false << -1
                                            << QByteArray("LIST\x04\0\0\0INFO", 12) << true << QString();
    QTest::newRow("zeros filling up the last block") << int(SF_FORMAT_PCM_16) << false << -1 << QByteArray(1000, '\0')
                                                     << true << QString();
}

void TestSoundFile::moreDataThanTheHeaderAdmits()
{
    QFETCH(int, subformat);
    QFETCH(bool, bigEndian);
    QFETCH(int, declaredSamples);
    QFETCH(QByteArray, appended);
    QFETCH(bool, readWhole);
    QFETCH(QString, says);

    const QString path = m_dir.filePath(QStringLiteral("more_%1.wav").arg(QTest::currentDataTag()).replace(u' ', u'_'));
    const std::vector<float> written = Tone(8000, 1.0);
    QVERIFY(WriteWav(path, written, 8000, subformat, bigEndian));
    const int sampleBytes = subformat == SF_FORMAT_PCM_16 ? 2 : 1;
    const quint32 declared = quint32((declaredSamples < 0 ? written.size() : std::size_t(declaredSamples)) * sampleBytes);
    QVERIFY(DamageDataSize(path, declared, appended));

    SoundFileReader reader;
    if (!reader.open(path)) {
        // Refusing the file whole is as honest as an error at the end.
        QVERIFY(!readWhole);
        QVERIFY2(reader.error().startsWith(path + u':'), qPrintable(reader.error()));
        return;
    }
    std::vector<float> read;
    std::vector<float> buffer(1000);
    long long got = 0;
    while ((got = reader.read(buffer)) > 0)
        read.insert(read.end(), buffer.begin(), buffer.begin() + got);
    if (!readWhole) {
        QCOMPARE(got, -1LL);
        QVERIFY2(reader.error().startsWith(path + u':') && reader.error().contains(says), qPrintable(reader.error()));
        return;
    }
    QCOMPARE(got, 0LL);
    QCOMPARE(reader.error(), QString());
    QCOMPARE(static_cast<long long>(read.size()), reader.length());
    QCOMPARE(read.size(), written.size());
    QVERIFY2(Correlation(written, read, 0) > 0.999, qPrintable(QString::number(Correlation(written, read, 0))));
    if (says.isEmpty()) {
        QCOMPARE(reader.note(), QString());
    } else {
        QVERIFY2(reader.note().startsWith(path + u':') && reader.note().contains(says), qPrintable(reader.note()));
    }
}

QTEST_GUILESS_MAIN(TestSoundFile)
#include "tst_sound_file.moc"
