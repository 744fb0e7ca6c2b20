#include "listen_fixtures.h"

#include "common/tab_walk.h"

#include "listen_window/heard_display.h"
#include "listen_window/level_meter.h"
#include "listen_window/waterfall_view.h"

#include "history/history_store.h"
#include "sound_file/sound_file_writer.h"
#include "time/utc_clock.h"
#include "time/utc_field_texts.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <limits>

#include <sys/stat.h>

using namespace ListenFixtures;

Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::vector<HeardCharacter>)

namespace {

/// The sample after the last mark of a generated signal.
long long TextEnd(const GeneratedSignal &signal)
{
    qsizetype last = qsizetype(signal.keyed.size()) - 1;
    while (last >= 0 && !signal.keyed[std::size_t(last)])
        --last;
    return signal.textStart + (long long)(double(last + 1) * signal.samplesPerUnit);
}

} // namespace

class TestListenWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void frameFromInputIntoBox_data();
    void frameFromInputIntoBox();
    void frameWaitsWhileTyping();
    void recordingListsFrame_data();
    void recordingListsFrame();
    void errorsInListenWindowOnly_data();
    void errorsInListenWindowOnly();
    void clickOnWaterfallHoldsTone();
    void keysOnWaterfallHoldTone();
    void waterfallShiftsRetainedImage();
    void waterfallMarksEverySignalRead();
    void heardTextNamesTheTone_data();
    void heardTextNamesTheTone();
    void countsAndToneBelongToEachRecording();
    void clipShownForLiveInputOnly();
    void keyboardReachesEveryControlInReadingOrder();
    void closingMainWindowClosesItsWindows();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<WindowFixture> m_f;
};

void TestListenWindow::init()
{
    m_f = std::make_unique<WindowFixture>();
}

void TestListenWindow::cleanup()
{
    // The module outlives each test's program object: its window must not
    // call into a main window that is gone.
    if (QWidget *listen = TopLevel(QStringLiteral("ListenWindow")))
        listen->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_f.reset();
}

void TestListenWindow::frameFromInputIntoBox_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<QAudioFormat::SampleFormat>("sample");
    QTest::addColumn<int>("channels");
    QTest::newRow("float mono at 48 kHz") << 48000 << QAudioFormat::Float << 1;
    QTest::newRow("16-bit stereo at 8 kHz") << 8000 << QAudioFormat::Int16 << 2;
}

void TestListenWindow::frameFromInputIntoBox()
{
    QFETCH(int, rate);
    QFETCH(QAudioFormat::SampleFormat, sample);
    QFETCH(int, channels);
    const GeneratedSignal signal = Beacon(rate);
    FedBuffer input(Pcm(signal.samples, sample, channels));

    ListenWindow *listen = OpenListen(*m_f);
    QVERIFY(listen);
    const QDateTime before = UtcNow();
    listen->listenTo(&input.buffer, Format(rate, sample, channels));
    QTRY_COMPARE_WITH_TIMEOUT(m_f->Beacon()->text(), SampleBeacon, HeardTimeoutMs);
    QCOMPARE(listen->frames().size(), 1);
    const HeardBeacon frame = listen->frames().first();
    QVERIFY(frame.DoubtfulPositions.isEmpty());
    // The buffer is read faster than real time: the reception time is the
    // clock less the audio fed after the frame's last element, so it falls
    // before the clock by at most the tail of the recording.
    QVERIFY(frame.ReceivedUtc <= UtcNow());
    QVERIFY(frame.ReceivedUtc >= before.addSecs(-10));
    QVERIFY(listen->lastFrameLagSeconds() > 0);
    // The main window's date and time fields show when it was heard.
    QCOMPARE(m_f->Get<QLineEdit>(QStringLiteral("Text3_0"))->text(), DateText(frame.ReceivedUtc));
    QCOMPARE(m_f->Get<QLineEdit>(QStringLiteral("Text3_1"))->text(), TimeText(frame.ReceivedUtc, QLocale()));
    QCOMPARE(listen->findChild<QListWidget *>(QStringLiteral("Frames"))->count(), 1);
    QVERIFY(listen->findChild<QLabel *>(QStringLiteral("LastFrameInfo"))->text().contains(QStringLiteral("no doubtful")));
    // The decoded values prove the box went through the normal change path.
    QVERIFY(m_f->Status()->text().size() > 0);
    QVERIFY(!listen->findChild<QPushButton *>(QStringLiteral("PutIntoBox"))->isEnabled());
}

void TestListenWindow::frameWaitsWhileTyping()
{
    const GeneratedSignal signal = Beacon(8000);
    FedBuffer input(Pcm(signal.samples, QAudioFormat::Float, 1));
    ListenWindow *listen = OpenListen(*m_f);
    QVERIFY(listen);
    m_f->window->activateWindow();
    m_f->Beacon()->setFocus();
    QTest::keyClicks(m_f->Beacon(), QStringLiteral("C83"));
    const QString typed = m_f->Beacon()->text();
    listen->listenTo(&input.buffer, Format(8000, QAudioFormat::Float, 1));
    QTRY_VERIFY_WITH_TIMEOUT(listen->waitingFrame().has_value(), HeardTimeoutMs);
    QCOMPARE(m_f->Beacon()->text(), typed);
    auto *put = listen->findChild<QPushButton *>(QStringLiteral("PutIntoBox"));
    QVERIFY(put->isEnabled());
    QVERIFY(listen->message().contains(SampleBeacon));

    QTest::qWait(int(MainWindow::TypingPauseMs) + 200);
    put->click();
    QCOMPARE(m_f->Beacon()->text(), SampleBeacon);
    QVERIFY(!listen->waitingFrame());
    QVERIFY(!put->isEnabled());
}

void TestListenWindow::recordingListsFrame_data()
{
    QTest::addColumn<SoundFileWriter::Format>("format");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("says");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("field");
    QTest::addColumn<std::optional<qint64>>("frequencyHz");
    const std::optional<qint64> none;

    QTest::newRow("WAV without a start: time unknown") << SoundFileWriter::Format::Wav << "pass.wav" << "" << "" << ""
                                                       << none;
    QTest::newRow("FLAC with the start typed") << SoundFileWriter::Format::Flac << "pass.flac" << ""
                                               << "2010-08-13 21:38:00" << "2010-08-13 21:38:00" << none;
    QTest::newRow("start and frequency from the name SDR# gave it")
        << SoundFileWriter::Format::Wav << "SDRSharp_20101013_213841Z_145870000Hz_AF.wav" << "" << ""
        << "2010-10-13 21:38:41" << std::optional<qint64>(145'870'000);
    QTest::newRow("the typed start corrects the name's")
        << SoundFileWriter::Format::Wav << "SDRSharp_20101013_213841Z_145870000Hz_AF.wav" << ""
        << "2010-10-13 20:38:41" << "2010-10-13 20:38:41" << std::optional<qint64>(145'870'000);
    // A NaN and huge numbers before the frame once silenced the rest.
    QTest::newRow("float WAV, NaN and +-3e38 before the frame")
        << SoundFileWriter::Format::WavFloat << "damaged.wav"
        << "1 sample that was NaN or infinite was read as silence and 2 samples far beyond full scale were clipped."
        << "" << "" << none;
}

void TestListenWindow::recordingListsFrame()
{
    QFETCH(SoundFileWriter::Format, format);
    QFETCH(QString, name);
    QFETCH(QString, says);
    QFETCH(QString, typed);
    QFETCH(QString, field);
    QFETCH(std::optional<qint64>, frequencyHz);
    const QString path = m_dir.filePath(name);
    GeneratedSignal signal = Beacon(16000);
    if (!says.isEmpty()) {
        const std::vector<float> bad{std::numeric_limits<float>::quiet_NaN(), 3e38f, -3e38f};
        signal.samples.insert(signal.samples.begin() + signal.textStart / 2, bad.begin(), bad.end());
    }
    QCOMPARE(SoundFileWriter::Write(path, signal.samples, 16000, format), QString());
    const QString history = m_dir.filePath(QStringLiteral("history-%1.sqlite").arg(QTest::currentDataTag()));
    m_f->app->setHistoryPath(history);

    ListenWindow *listen = OpenListen(*m_f);
    QVERIFY(listen);
    auto *start = listen->findChild<QLineEdit *>(QStringLiteral("RecordingStart"));
    QVERIFY(start);
    if (!typed.isEmpty())
        QTest::keyClicks(start, typed);
    m_f->app->openRecording(path);
    QCOMPARE(start->text(), field);
    QTRY_VERIFY_WITH_TIMEOUT(!listen->isDecodingRecording(), HeardTimeoutMs);
    QCOMPARE(listen->frames().size(), 1);
    const HeardBeacon frame = listen->frames().first();
    QCOMPARE(frame.Beacon, SampleBeacon);
    QCOMPARE(frame.FrequencyHz, frequencyHz);
    QCOMPARE(m_f->Beacon()->text(), SampleBeacon);
    QVERIFY(listen->message().contains(name));
    QVERIFY2(listen->message().endsWith(says), qPrintable(listen->message()));
    const QString item = listen->findChild<QListWidget *>(QStringLiteral("Frames"))->item(0)->text();

    // Received at the start plus the frame's end in the recording, and the
    // main window's date and time fields show it for "Save".
    auto *date = m_f->Get<QLineEdit>(QStringLiteral("Text3_0"));
    auto *time = m_f->Get<QLineEdit>(QStringLiteral("Text3_1"));
    if (field.isEmpty()) {
        QVERIFY(!frame.ReceivedUtc.isValid());
        QVERIFY2(item.startsWith(QStringLiteral("time unknown")), qPrintable(item));
        QCOMPARE(date->text(), QString());
        QCOMPARE(time->text(), QString());
    } else {
        const QDateTime expected =
            QDateTime::fromString(field, QStringLiteral("yyyy-MM-dd HH:mm:ss")).addMSecs(TextEnd(signal) * 1000 / 16000);
        QVERIFY2(qAbs(frame.ReceivedUtc.secsTo(QDateTime(expected.date(), expected.time(), Qt::UTC))) <= 1,
                 qPrintable(frame.ReceivedUtc.toString(Qt::ISODate)));
        QCOMPARE(date->text(), DateText(frame.ReceivedUtc));
        QCOMPARE(time->text(), TimeText(frame.ReceivedUtc, QLocale()));
    }

    // The history keeps it so: time unknown or its time, and its frequency.
    HistoryStore store;
    QVERIFY(store.open(history).Ok());
    const QList<HistoryRow> rows = store.page({}, std::nullopt, 10).Value;
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].Frame.ReceivedUtc, frame.ReceivedUtc.isValid()
                                            ? QDateTime::fromSecsSinceEpoch(frame.ReceivedUtc.toSecsSinceEpoch(), Qt::UTC)
                                            : QDateTime());
    QCOMPARE(rows[0].Frame.FrequencyHz, frequencyHz);
}

void TestListenWindow::errorsInListenWindowOnly_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");
    QTest::newRow("not audio") << QStringLiteral("notes.wav") << QByteArray("just some text\n") << QStringLiteral("notes.wav");
    QTest::newRow("missing file") << QStringLiteral("missing.flac") << QByteArray() << QStringLiteral("missing.flac");
    // Nobody writes into it: opening it must not freeze the window.
    QTest::newRow("a FIFO") << QStringLiteral("fifo.wav") << QByteArray("<fifo>")
                            << QStringLiteral("it is a pipe (FIFO), not a regular file");
    QTest::newRow("no sound input") << QString() << QByteArray() << QStringLiteral("No sound input");
}

void TestListenWindow::errorsInListenWindowOnly()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    ListenWindow *listen = OpenListen(*m_f);
    QVERIFY(listen);
    QTest::keyClicks(m_f->Beacon(), QStringLiteral("C8"));
    const QString before = m_f->Beacon()->text();
    const QStringList valuesBefore = m_f->Values();

    if (name.isEmpty()) {
        // This test's sound server does not exist: the list is empty.
        listen->findChild<QPushButton *>(QStringLiteral("Start"))->click();
        QVERIFY(!listen->isListening());
    } else {
        const QString path = m_dir.filePath(name);
        if (content == "<fifo>")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (!content.isEmpty())
            QVERIFY(WriteAll(path, content));
        listen->openRecording(path);
        QVERIFY(!listen->isDecodingRecording());
    }
    QVERIFY2(listen->message().contains(expected), qPrintable(listen->message()));
    QCOMPARE(m_f->Beacon()->text(), before);
    QCOMPARE(m_f->Values(), valuesBefore);

    // Listening starts again after the error.
    QTest::qWait(int(MainWindow::TypingPauseMs) + 200);
    FedBuffer input(Pcm(Beacon(8000).samples, QAudioFormat::Float, 1));
    listen->listenTo(&input.buffer, Format(8000, QAudioFormat::Float, 1));
    QTRY_COMPARE_WITH_TIMEOUT(m_f->Beacon()->text(), SampleBeacon, HeardTimeoutMs);
}

void TestListenWindow::clickOnWaterfallHoldsTone()
{
    ListenWindow *listen = OpenListen(*m_f);
    QVERIFY(listen);
    FedBuffer input(Pcm(Beacon(8000).samples, QAudioFormat::Float, 1));
    listen->listenTo(&input.buffer, Format(8000, QAudioFormat::Float, 1));
    // The module's copy of the class has its own meta-object: found by name.
    auto *waterfall = static_cast<WaterfallView *>(listen->findChild<QWidget *>(QStringLiteral("Waterfall")));
    QVERIFY(waterfall);
    QVERIFY(!listen->decoder()->hasToneHint());

    const int x = waterfall->xOf(1000.0);
    QTest::mouseClick(waterfall, Qt::LeftButton, {}, QPoint(x, waterfall->height() / 2));
    QVERIFY(listen->decoder()->hasToneHint());
    QVERIFY(qAbs(waterfall->frequencyAt(x) - 1000.0) <= CwDecoder::spectrumBinHz());
    QVERIFY(listen->findChild<QLabel *>(QStringLiteral("Tone"))->text().contains(QStringLiteral("held")));

    auto *automatic = listen->findChild<QPushButton *>(QStringLiteral("AutomaticTone"));
    QVERIFY(automatic->isEnabled());
    automatic->click();
    QVERIFY(!listen->decoder()->hasToneHint());
    QVERIFY(!automatic->isEnabled());
}

void TestListenWindow::keysOnWaterfallHoldTone()
{
    ListenWindow *listen = OpenListen(*m_f);
    QVERIFY(listen);
    FedBuffer input(Pcm(Beacon(8000).samples, QAudioFormat::Float, 1));
    listen->listenTo(&input.buffer, Format(8000, QAudioFormat::Float, 1));
    auto *waterfall = static_cast<WaterfallView *>(listen->findChild<QWidget *>(QStringLiteral("Waterfall")));
    QVERIFY(waterfall->focusPolicy() & Qt::TabFocus);
    waterfall->setFocus();
    const double start = waterfall->markerHz();
    // Ten bins up with Page Up, two back with the arrow: eight bins.
    QTest::keyClick(waterfall, Qt::Key_PageUp);
    QTest::keyClick(waterfall, Qt::Key_Left);
    QTest::keyClick(waterfall, Qt::Key_Left);
    QVERIFY(qAbs(waterfall->markerHz() - (start + 8 * CwDecoder::spectrumBinHz())) < 1e-6);
    QVERIFY(!listen->decoder()->hasToneHint());
    QTest::keyClick(waterfall, Qt::Key_Return);
    QVERIFY(listen->decoder()->hasToneHint());
    QVERIFY(listen->findChild<QLabel *>(QStringLiteral("Tone"))->text().contains(
        QString::number(qRound(waterfall->markerHz()))));
}

void TestListenWindow::waterfallShiftsRetainedImage()
{
    constexpr int Bins = 8;
    WaterfallView view(200.0, 100.0, Bins, 10.0, 1.0);
    const QImage empty = view.image();
    std::vector<float> quiet(Bins, 1e-4f);
    std::vector<float> peak = quiet;
    peak[3] = 1.0f;
    // Enough quiet rows for the noise floor to settle, then the peak.
    view.addRows(std::vector<std::vector<float>>(10, quiet));
    view.addRows({peak});
    const QImage first = view.image();
    QVERIFY(first.pixel(3, 0) != first.pixel(2, 0));
    QVERIFY(first != empty);
    view.addRows({quiet, quiet});
    // The peak line moved down by the two new lines, unchanged.
    QCOMPARE(view.image().pixel(3, 2), first.pixel(3, 0));
    QVERIFY(view.image().pixel(3, 0) != first.pixel(3, 0));
    QCOMPARE(view.image().height(), 10);
}

void TestListenWindow::waterfallMarksEverySignalRead()
{
    WaterfallView view(200.0, 100.0, 20, 10.0, 1.0);
    view.resize(400, 60);
    view.setToneHz(700);
    const QColor unmarked = view.grab().toImage().pixelColor(view.xOf(1500), 2);
    view.setSignalTones({700, 1500});
    const QImage marked = view.grab().toImage();
    // The other signal on the scale, in a colour apart from the tone's.
    QVERIFY(marked.pixelColor(view.xOf(1500), 2) != unmarked);
    QVERIFY(marked.pixelColor(view.xOf(1500), 2) != marked.pixelColor(view.xOf(700), 2));
    view.clear();
    QVERIFY(view.signalTones().empty());
}

namespace {

HeardCharacter Heard(char c, double toneHz, bool wordStart = false, bool stretchStart = false)
{
    HeardCharacter heard;
    heard.character = QChar(c);
    heard.confidence = 1;
    heard.toneHz = toneHz;
    heard.wordStart = wordStart || stretchStart;
    heard.stretchStart = stretchStart;
    return heard;
}

} // namespace

void TestListenWindow::heardTextNamesTheTone_data()
{
    QTest::addColumn<std::vector<HeardCharacter>>("characters");
    QTest::addColumn<QString>("shown");
    QTest::newRow("one signal: its line headed by its tone")
        << std::vector<HeardCharacter>{Heard('C', 650, true, true), Heard('Q', 650), Heard('K', 651, true)}
        << " 650 Hz  CQ K";
    QTest::newRow("two signals in turn: a line each time the signal changes")
        << std::vector<HeardCharacter>{Heard('C', 650, true, true), Heard('Q', 650), Heard('D', 800, true, true),
                                       Heard('E', 800), Heard('K', 650, true)}
        << " 650 Hz  CQ\n 800 Hz  DE\n 650 Hz  K";
    QTest::newRow("a drifting signal stays on its line")
        << std::vector<HeardCharacter>{Heard('T', 1200, true, true), Heard('E', 1230), Heard('S', 1260),
                                       Heard('T', 1290)}
        << "1200 Hz  TEST";
}

void TestListenWindow::heardTextNamesTheTone()
{
    QFETCH(std::vector<HeardCharacter>, characters);
    QFETCH(QString, shown);
    HeardDisplay display;
    QWidget holder;
    for (QWidget *widget : {static_cast<QWidget *>(display.text()), static_cast<QWidget *>(display.lastFrame()),
                            static_cast<QWidget *>(display.lastFrameInfo()), static_cast<QWidget *>(display.frames())})
        widget->setParent(&holder);
    display.appendCharacters(characters);
    QCOMPARE(display.text()->toPlainText(), shown);
}

void TestListenWindow::countsAndToneBelongToEachRecording()
{
    const QString path = m_dir.filePath(QStringLiteral("pass.flac"));
    QCOMPARE(SoundFileWriter::Write(path, Beacon(16000).samples, 16000, SoundFileWriter::Format::Flac), QString());
    m_f->app->openRecording(path);
    auto *listen = static_cast<ListenWindow *>(TopLevel(QStringLiteral("ListenWindow")));
    QVERIFY(listen);
    for (int run = 1; run <= 2; ++run) {
        if (run == 2)
            listen->openRecording(path);
        QTRY_VERIFY_WITH_TIMEOUT(!listen->isDecodingRecording(), HeardTimeoutMs);
        QCOMPARE(listen->frames().size(), run);
        // Each recording says what it held, not what all of them did.
        QVERIFY2(listen->message().contains(QStringLiteral(": 1 frame(s) heard")), qPrintable(listen->message()));
        // The signal is at 800 Hz; after it come 6 s of noise, where the
        // tracker wanders: the readout stays on the signal.
        const QString tone = listen->findChild<QLabel *>(QStringLiteral("Tone"))->text();
        const int hz = QRegularExpression(QStringLiteral("(\\d+) Hz")).match(tone).captured(1).toInt();
        QVERIFY2(qAbs(hz - 800) <= 2 * CwDecoder::spectrumBinHz(), qPrintable(tone));
    }
}

void TestListenWindow::clipShownForLiveInputOnly()
{
    // A recording that hits full scale all through.
    std::vector<float> loud = Beacon(16000).samples;
    for (float &sample : loud)
        sample = sample >= 0 ? 1.0f : -1.0f;
    const QString path = m_dir.filePath(QStringLiteral("loud.wav"));
    QCOMPARE(SoundFileWriter::Write(path, loud, 16000, SoundFileWriter::Format::Wav), QString());
    ListenWindow *listen = OpenListen(*m_f);
    QVERIFY(listen);
    auto *meter = static_cast<LevelMeter *>(listen->findChild<QWidget *>(QStringLiteral("Level")));
    QVERIFY(meter);

    listen->openRecording(path);
    QTRY_VERIFY_WITH_TIMEOUT(!listen->isDecodingRecording(), HeardTimeoutMs);
    QVERIFY(!meter->showsClipMark());
    QVERIFY(!meter->isClipping());

    FedBuffer input(Pcm(loud, QAudioFormat::Float, 1));
    listen->listenTo(&input.buffer, Format(16000, QAudioFormat::Float, 1));
    QVERIFY(meter->showsClipMark());
    QTRY_VERIFY(meter->isClipping());
    // The good range lies inside the scale, below full scale.
    QVERIFY(meter->xOf(LevelMeter::FloorDb) < meter->xOf(LevelMeter::GoodLowDb));
    QVERIFY(meter->xOf(LevelMeter::GoodLowDb) < meter->xOf(LevelMeter::GoodHighDb));
    QVERIFY(meter->xOf(LevelMeter::GoodHighDb) < meter->xOf(0));
}

void TestListenWindow::keyboardReachesEveryControlInReadingOrder()
{
    ListenWindow *listen = OpenListen(*m_f);
    QVERIFY(listen);
    // Listening, so that Record is enabled and takes part.
    FedBuffer input(Pcm(Beacon(8000).samples, QAudioFormat::Float, 1));
    listen->listenTo(&input.buffer, Format(8000, QAudioFormat::Float, 1));
    listen->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(listen));
    const QStringList order{"Inputs", "Start", "OpenRecording", "Record", "Waterfall", "FixSpeed",
                            "SpeedValue", "HeardText", "Frames", "SaveEach"};
    QCOMPARE(TabWalk(listen->findChild<QWidget *>(order.first()), order.size() - 1), order);

    // Escape closes the window, as it does the others.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!TopLevel(QStringLiteral("ListenWindow")));
}

void TestListenWindow::closingMainWindowClosesItsWindows()
{
    ListenWindow *listen = OpenListen(*m_f);
    QVERIFY(listen);
    m_f->app->setHistoryPath(m_dir.filePath(QStringLiteral("history.sqlite")));
    emit m_f->window->historyRequested();
    emit m_f->window->settingsRequested();
    emit m_f->window->infoRequested();
    for (const char *name : {"ListenWindow", "HistoryWindow", "ShareSettingsWindow", "Form2"})
        QVERIFY2(TopLevel(QLatin1StringView(name)), name);
    const auto shown = [] {
        QStringList names;
        for (const QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible())
                names << widget->objectName();
        }
        return names;
    };

    m_f->window->close();
    // The Info window stays, alone: the program ends when it is closed
    // (the last window; tst_windows_on_screen sees the process end).
    QCOMPARE(shown(), QStringList{QStringLiteral("Form2")});
    TopLevel(QStringLiteral("Form2"))->close();
    QVERIFY(shown().isEmpty());
}

QTEST_MAIN(TestListenWindow)
#include "tst_listen_window.moc"
