// Recordings in and out: WAV, FLAC, Ogg Vorbis and Opus written and read
// back at the decoder's rates, channels mixed to mono, block reads, and the
// errors a user meets: a missing, truncated or non-audio file.

#include "sound_file/sound_file_reader.h"
#include "sound_file/sound_file_writer.h"
#include "cw_signal_generator.h"

#include <QtTest>

#include <sndfile.h>

#include <cmath>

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
}

void TestSoundFile::errorsNameTheFile()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, says);
    const QString path = m_dir.filePath(name);
    if (content == "<dir>") {
        QVERIFY(QDir(m_dir.path()).mkdir(name));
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

QTEST_GUILESS_MAIN(TestSoundFile)
#include "tst_sound_file.moc"
