// The recordings' formats as libsndfile lists them: every format offered
// is one the reader opens, every format the reader opens is offered, and
// the open-file dialog's patterns match the names such files have.

#include "sound_file/sound_file_reader.h"
#include "sound_file/sound_formats.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <sndfile.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

/// The name patterns of the dialog filter's first entry.
QStringList FilterPatterns(const QString &filter)
{
    const QString first = filter.section(QStringLiteral(";;"), 0, 0);
    const qsizetype open = first.indexOf(u'(');
    return first.mid(open + 1, first.size() - open - 2).split(u' ', Qt::SkipEmptyParts);
}

/// Writes a short mono tone at path in the major format, in the first of a
/// few common encodings libsndfile can write there; false when it can
/// write none.
bool WriteTone(const QString &path, int majorFormat)
{
    constexpr int Rate = 8000;
    constexpr std::array Encodings{SF_FORMAT_PCM_16, SF_FORMAT_PCM_S8, SF_FORMAT_VORBIS, SF_FORMAT_ALAW,
                                   SF_FORMAT_FLOAT, SF_FORMAT_DWVW_16, SF_FORMAT_GSM610, SF_FORMAT_MPEG_LAYER_III};
    std::vector<short> samples(Rate / 4);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = short(8000 * std::sin(2 * M_PI * 700 * double(i) / Rate));
    for (const int encoding : Encodings) {
        SF_INFO info{};
        info.samplerate = Rate;
        info.channels = 1;
        info.format = majorFormat | encoding;
        if (!sf_format_check(&info))
            continue;
        SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
        if (!file)
            continue;
        const sf_count_t written = sf_write_short(file, samples.data(), sf_count_t(samples.size()));
        sf_close(file);
        if (written == sf_count_t(samples.size()))
            return true;
    }
    QFile::remove(path);
    return false;
}

} // namespace

class TestSoundFormats : public QObject
{
    Q_OBJECT

private slots:
    void offeredFormatsAreTheReadOnes();
    void filterMatchesRecordingNames_data();
    void filterMatchesRecordingNames();
};

void TestSoundFormats::offeredFormatsAreTheReadOnes()
{
    const SoundFormats formats = ReadableSoundFormats();
    const QStringList patterns = FilterPatterns(formats.dialogFilter());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    int tried = 0;
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        info.format = i;
        QCOMPARE(sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info), 0);
        const QString name = QStringLiteral("rec%1.%2").arg(i).arg(QString::fromUtf8(info.extension));
        const QString path = dir.filePath(name);
        if (!WriteTone(path, info.format))
            continue;
        ++tried;
        SoundFileReader reader;
        const bool opens = reader.open(path);
        const bool offered = formats.Names.contains(QString::fromUtf8(info.name).section(u' ', 0, 0));
        QVERIFY2(opens == offered, qPrintable(QStringLiteral("%1 (%2): opens %3, offered %4: %5")
                                                  .arg(QString::fromUtf8(info.name), name)
                                                  .arg(opens)
                                                  .arg(offered)
                                                  .arg(reader.error())));
        if (offered)
            QVERIFY2(QDir::match(patterns, name), qPrintable(name + u' ' + patterns.join(u' ')));
    }
    // WAV, FLAC, Ogg and the other common ones are written everywhere.
    QVERIFY2(tried >= 10, qPrintable(QString::number(tried)));
}

void TestSoundFormats::filterMatchesRecordingNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("offered");
    QTest::newRow("WAV") << "pass.wav" << true;
    QTest::newRow("FLAC") << "tarnel_rec_20240101_120000Z.flac" << true;
    QTest::newRow("Ogg Vorbis, as recorders name it") << "satnogs_1_2024-01-01T12-00-00.ogg" << true;
    QTest::newRow("Ogg as libsndfile names it") << "pass.oga" << true;
    QTest::newRow("Opus, inside Ogg") << "pass.opus" << true;
    QTest::newRow("AIFF's short ending") << "pass.aif" << true;
    QTest::newRow("MPEG audio as recorders name it") << "pass.mp3" << true;
    QTest::newRow("header-less samples: their layout is not known") << "pass.raw" << false;
    QTest::newRow("not a recording") << "notes.txt" << false;
}

void TestSoundFormats::filterMatchesRecordingNames()
{
    QFETCH(QString, name);
    QFETCH(bool, offered);
    const QString filter = ReadableSoundFormats().dialogFilter();
    QVERIFY2(filter.startsWith(QStringLiteral("Recordings (")), qPrintable(filter));
    QVERIFY2(filter.endsWith(QStringLiteral(");;All files (*)")), qPrintable(filter));
    QCOMPARE(QDir::match(FilterPatterns(filter), name), offered);
}

QTEST_GUILESS_MAIN(TestSoundFormats)
#include "tst_sound_formats.moc"
