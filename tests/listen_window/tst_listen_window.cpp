#include "listen_fixtures.h"

#include "listen_window/level_meter.h"
#include "listen_window/waterfall_view.h"

#include "sound_file/sound_file_writer.h"
#include "time/utc_clock.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace ListenFixtures;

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
    QTest::newRow("WAV") << SoundFileWriter::Format::Wav << QStringLiteral("pass.wav");
    QTest::newRow("FLAC") << SoundFileWriter::Format::Flac << QStringLiteral("pass.flac");
}

void TestListenWindow::recordingListsFrame()
{
    QFETCH(SoundFileWriter::Format, format);
    QFETCH(QString, name);
    const QString path = m_dir.filePath(name);
    const GeneratedSignal signal = Beacon(16000);
    QCOMPARE(SoundFileWriter::Write(path, signal.samples, 16000, format), QString());

    m_f->app->openRecording(path);
    auto *listen = static_cast<ListenWindow *>(TopLevel(QStringLiteral("ListenWindow")));
    QVERIFY(listen);
    QTRY_VERIFY_WITH_TIMEOUT(!listen->isDecodingRecording(), HeardTimeoutMs);
    QCOMPARE(listen->frames().size(), 1);
    QCOMPARE(listen->frames().first().Beacon, SampleBeacon);
    QCOMPARE(m_f->Beacon()->text(), SampleBeacon);
    QVERIFY(listen->message().contains(name));
    QVERIFY(listen->findChild<QLabel *>(QStringLiteral("LastFrameInfo"))->text().contains(QStringLiteral("recording")));
}

void TestListenWindow::errorsInListenWindowOnly_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");
    QTest::newRow("not audio") << QStringLiteral("notes.wav") << QByteArray("just some text\n") << QStringLiteral("notes.wav");
    QTest::newRow("missing file") << QStringLiteral("missing.flac") << QByteArray() << QStringLiteral("missing.flac");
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
        if (!content.isEmpty())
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
    listen->findChild<QWidget *>(order.first())->setFocus(Qt::TabFocusReason);
    QStringList reached{QApplication::focusWidget()->objectName()};
    for (qsizetype i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focus = QApplication::focusWidget();
        // The spin box's line edit stands for the spin box.
        reached << (focus->parentWidget() && focus->parentWidget()->objectName() == QStringLiteral("SpeedValue")
                        ? QStringLiteral("SpeedValue")
                        : focus->objectName());
    }
    QCOMPARE(reached, order);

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
