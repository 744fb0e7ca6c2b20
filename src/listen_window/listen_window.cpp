#include "listen_window/listen_window.h"

#include "listen_window/level_meter.h"
#include "listen_window/tuning_row.h"
#include "listen_window/waterfall_view.h"

#include "cw/cw_parameters.h"
#include "sound_file/sound_formats.h"
#include "time/recording_start.h"
#include "time/utc_clock.h"
#include "widgets/window_parts.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

/// Live input is taken this often: short against the decoder's own lag, and
/// the waterfall is redrawn at this rate (50 a second).
constexpr int InputTickMs = 20;
/// Ticks between looks at the list of inputs (one second).
constexpr int DeviceCheckTicks = 1000 / InputTickMs;
/// A recording is decoded in slices of this much wall time per tick.
constexpr qint64 RecordingSliceMs = 30;
constexpr std::size_t RecordingChunk = 8192;
constexpr double WaterfallSeconds = 15.0;
constexpr int WaterfallMinimumHeight = 120;

} // namespace

ListenWindow::ListenWindow(ListenHooks hooks, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_hooks(std::move(hooks))
    , m_recordingFeed(RecordingChunk)
{
    setWindowTitle(tr("Listen"));
    setObjectName(QStringLiteral("ListenWindow"));

    const double lowHz = CwDecoder::spectrumLowHz();
    const int bins = int((CwParameters::SearchHighHz - lowHz) / CwDecoder::spectrumBinHz()) + 1;
    m_waterfall = new WaterfallView(lowHz, CwDecoder::spectrumBinHz(), bins, CwParameters::RowRate, WaterfallSeconds);
    m_waterfall->setToneLagLines(CwDecoder::toneLagRows());
    m_waterfall->setObjectName(QStringLiteral("Waterfall"));
    // Never squeezed away when the window is made small to fit a screen.
    m_waterfall->setMinimumHeight(WaterfallMinimumHeight);
    connect(m_waterfall, &WaterfallView::frequencyClicked, this, &ListenWindow::onToneClicked);

    m_putIntoBox = new QPushButton(tr("Put into box"));
    m_putIntoBox->setObjectName(QStringLiteral("PutIntoBox"));
    m_putIntoBox->setToolTip(tr("A frame heard while you were typing waits here"));
    connect(m_putIntoBox, &QPushButton::clicked, this, &ListenWindow::putWaitingFrame);
    m_saveEach = new QCheckBox(tr("Save each heard frame"));
    m_saveEach->setObjectName(QStringLiteral("SaveEach"));

    m_message = new QLabel;
    m_message->setObjectName(QStringLiteral("Message"));
    m_message->setWordWrap(true);

    auto *frameRow = new QHBoxLayout;
    frameRow->addWidget(m_putIntoBox);
    frameRow->addWidget(m_saveEach);
    frameRow->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(makeInputRow());
    layout->addWidget(m_waterfall, 1);
    m_tuning = new TuningRow;
    connect(m_tuning, &TuningRow::automaticToneChosen, this, [this] { onToneClicked(0); });
    connect(m_tuning, &TuningRow::speedChosen, this, &ListenWindow::onSpeedControls);
    layout->addWidget(m_tuning);
    layout->addWidget(m_heard.text());
    layout->addWidget(m_heard.lastFrame());
    layout->addWidget(m_heard.lastFrameInfo());
    layout->addWidget(m_heard.frames());
    layout->addLayout(frameRow);
    layout->addWidget(m_message);

    m_inputTimer.setInterval(InputTickMs);
    connect(&m_inputTimer, &QTimer::timeout, this, &ListenWindow::pumpInput);
    m_recordingTimer.setInterval(0);
    connect(&m_recordingTimer, &QTimer::timeout, this, &ListenWindow::pumpRecording);
    connect(&m_input, &SoundInput::opening, this, &ListenWindow::stopListening);
    connect(&m_input, &SoundInput::opened, this, &ListenWindow::listenTo);
    connect(&m_input, &SoundInput::lost, this, [this](const QString &why) {
        stopListening();
        showMessage(why);
    });
    connect(&m_input, &SoundInput::said, this, &ListenWindow::showMessage);
    connect(&m_input, &SoundInput::changed, this, &ListenWindow::updateButtons);
    AddCloseShortcut(this);

    setTabStops();
    m_input.refresh();
    updateButtons();
}

void ListenWindow::setTabStops()
{
    // Reading order, row by row: the widgets were made in another order.
    const QList<QWidget *> order = QList<QWidget *>{m_input.chooser(), m_start, m_open, m_record, m_waterfall}
                                   + m_tuning->controls()
                                   + QList<QWidget *>{m_heard.text(), m_heard.frames(), m_putIntoBox, m_saveEach};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

ListenWindow::~ListenWindow()
{
    stopListening();
}

void ListenWindow::setHooks(ListenHooks hooks)
{
    m_hooks = std::move(hooks);
}

QWidget *ListenWindow::makeInputRow()
{
    m_start = new QPushButton(tr("Start"));
    m_start->setObjectName(QStringLiteral("Start"));
    connect(m_start, &QPushButton::clicked, this, [this] {
        if (isListening() || m_input.isTrying()) {
            m_input.stopTrying();
            stopListening();
        } else {
            startListening();
        }
    });
    m_open = new QPushButton(tr("Open recording..."));
    m_open->setObjectName(QStringLiteral("OpenRecording"));
    connect(m_open, &QPushButton::clicked, this, &ListenWindow::chooseRecording);
    m_recordingStart = new QLineEdit;
    m_recordingStart->setObjectName(QStringLiteral("RecordingStart"));
    m_recordingStart->setPlaceholderText(RecordingStart::textForm());
    m_recordingStart->setToolTip(tr("When the recording started, UTC: its frames are received at this time plus "
                                    "their place in it. Filled from the recording's name where the receiving "
                                    "software put it there."));
    connect(m_recordingStart, &QLineEdit::textEdited, this, [this] { m_startTyped = true; });
    m_record = new QPushButton(tr("Record"));
    m_record->setObjectName(QStringLiteral("Record"));
    m_record->setToolTip(tr("Records the input to a FLAC file named after its start in UTC"));
    connect(m_record, &QPushButton::clicked, this, [this] {
        if (isRecording())
            stopRecording();
        else
            startRecording();
    });
    m_level = new LevelMeter;
    m_level->setObjectName(QStringLiteral("Level"));

    auto *row = new QWidget;
    auto *lines = new QVBoxLayout(row);
    lines->setContentsMargins(0, 0, 0, 0);
    auto *layout = new QHBoxLayout;
    auto *label = new QLabel(tr("&Input:"));
    label->setBuddy(m_input.chooser());
    layout->addWidget(label);
    layout->addWidget(m_input.chooser(), 1);
    layout->addWidget(m_start);
    layout->addWidget(m_open);
    layout->addWidget(m_record);
    layout->addWidget(m_level, 1);
    lines->addLayout(layout);
    // The start on a line of its own: beside the rest the window grew too
    // wide to stand beside the main window on a small screen.
    auto *startLine = new QHBoxLayout;
    auto *startLabel = new QLabel(tr("Recording &started (UTC):"));
    startLabel->setBuddy(m_recordingStart);
    startLine->addWidget(startLabel);
    startLine->addWidget(m_recordingStart);
    startLine->addStretch();
    lines->addLayout(startLine);
    return row;
}

bool ListenWindow::startListening()
{
    return m_input.start();
}

void ListenWindow::listenTo(QIODevice *device, const QAudioFormat &format)
{
    m_recordingTimer.stop();
    m_recordingFeed.close();
    m_liveFeed.start(device, format);
    m_live = true;
    m_level->setLive(true);
    startDecoder(format.sampleRate());
    showMessage(tr("Listening at %1 Hz.").arg(format.sampleRate()));
    m_inputTimer.start();
    updateButtons();
}

void ListenWindow::stopListening()
{
    m_inputTimer.stop();
    if (m_liveFeed.isOpen() && m_live)
        pumpInput();
    stopRecording();
    m_liveFeed.stop();
    m_input.close();
    m_live = false;
    m_level->setPeak(0);
    updateButtons();
}

bool ListenWindow::isListening() const
{
    return m_live;
}

void ListenWindow::chooseRecording()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Open recording"), QString(),
                                                      ReadableSoundFormats().dialogFilter());
    if (!path.isEmpty())
        openRecording(path);
}

void ListenWindow::openRecording(const QString &path)
{
    stopListening();
    m_recordingTimer.stop();
    if (const QString error = m_recordingFeed.open(path); !error.isEmpty()) {
        showMessage(error);
        updateButtons();
        return;
    }
    if (!RecordingFeed::Hears(m_recordingFeed.sampleRate())) {
        showMessage(tr("\"%1\" is recorded at %2 Hz; the decoder hears 8 to 48 kHz.")
                        .arg(QFileInfo(path).fileName())
                        .arg(m_recordingFeed.sampleRate()));
        m_recordingFeed.close();
        updateButtons();
        return;
    }
    m_recordingName = QFileInfo(path).fileName();
    const RecordingNameFacts named = RecordingStart::fromFileName(path);
    if (!std::exchange(m_startTyped, false))
        m_recordingStart->setText(RecordingStart::text(named.StartUtc));
    m_recordingFrequency = named.FrequencyHz;
    m_framesBeforeRecording = m_frames.size();
    m_level->setLive(false);
    startDecoder(m_recordingFeed.sampleRate());
    showMessage(RecordingStart::fromText(m_recordingStart->text()).isValid()
                    ? tr("Decoding \"%1\"...").arg(m_recordingName)
                    : tr("Decoding \"%1\"... Its start is not known: its frames are kept as \"%2\" and not "
                         "shared. Type when it started (UTC) and open it again to give them their times.")
                          .arg(m_recordingName, RecordingStart::timeUnknownText()));
    m_recordingTimer.start();
    updateButtons();
}

void ListenWindow::startDecoder(int sampleRate)
{
    m_decoder = std::make_unique<CwDecoder>(sampleRate);
    m_signalHz = 0;
    m_tones.clear();
    m_decoder->setSpectrumEnabled(true);
    if (m_toneHint > 0)
        m_decoder->setToneHint(m_toneHint);
    onSpeedControls();
    m_waterfall->clear();
    m_heard.startPassage();
}

void ListenWindow::pumpInput()
{
    if (!m_liveFeed.isOpen() || !m_decoder)
        return;
    // The sound server may move the stream of a vanished input to another
    // one without an error: the list of inputs is looked at now and then.
    if (m_input.isOpen() && ++m_ticksSinceCheck >= DeviceCheckTicks) {
        m_ticksSinceCheck = 0;
        if (!m_input.stillOffered()) {
            m_input.refresh();
            return;
        }
    }
    feed(m_liveFeed.next());
}

void ListenWindow::pumpRecording()
{
    if (!m_recordingFeed.isOpen() || !m_decoder)
        return;
    QElapsedTimer slice;
    slice.start();
    while (slice.elapsed() < RecordingSliceMs) {
        if (const std::span<const float> block = m_recordingFeed.next(); !block.empty()) {
            feed(block);
            continue;
        }
        m_recordingTimer.stop();
        const FeedEnd end = m_recordingFeed.finish(*m_decoder);
        takeResults();
        // After the signal the tracker wanders off into the noise of the
        // tail: the readout stays where the signal was.
        if (m_signalHz > 0 && !m_decoder->hasToneHint())
            showTone(m_signalHz);
        // What was read in spite of a fault of the file is said once, after.
        const int heard = int(m_frames.size() - m_framesBeforeRecording);
        QStringList said{!end.Error.isEmpty()
                             ? end.Error
                             : tr("\"%1\" decoded: %n frame(s) heard.", nullptr, heard).arg(m_recordingName),
                         end.Note, end.Repaired};
        said.removeAll(QString());
        showMessage(said.join(u' '));
        updateButtons();
        return;
    }
}

void ListenWindow::feed(std::span<const float> samples)
{
    if (samples.empty())
        return;
    float peak = 0.0f;
    for (float sample : samples)
        peak = std::max(peak, std::abs(sample));
    m_level->setPeak(peak);
    if (m_live && m_recorder.isRecording()) {
        if (const QString error = m_recorder.write(samples); !error.isEmpty()) {
            showMessage(error);
            updateButtons();
        }
    }
    m_decoder->process(samples);
    takeResults();
}

void ListenWindow::takeResults()
{
    m_waterfall->addRows(m_decoder->takeSpectrumRows());
    const double hz = m_decoder->toneFrequency();
    showTone(hz);
    m_waterfall->setSignalTones(m_decoder->signalTones());
    m_tuning->showSpeed(m_decoder->wordsPerMinute());
    const std::vector<HeardCharacter> characters = m_decoder->takeCharacters();
    m_tones.remember(m_decoder->samplesFed(), hz, m_decoder->sampleRate());
    m_heard.appendCharacters(characters);
    m_decoder->takeStretches();
    for (const HeardFrame &frame : m_decoder->takeFrames())
        handleFrame(frame);
}

void ListenWindow::showTone(double hz)
{
    m_waterfall->setToneHz(hz);
    m_tuning->showTone(hz, m_decoder && m_decoder->hasToneHint());
}

bool ListenWindow::startRecording(const QString &folder)
{
    if (!isListening() || !m_decoder) {
        showMessage(tr("Start listening first: a recording holds the live input."));
        return false;
    }
    // The next block read is the recording's first sample.
    const QString error = m_recorder.start(folder, m_decoder->sampleRate(), UtcNow());
    if (!error.isEmpty()) {
        showMessage(error);
        updateButtons();
        return false;
    }
    showMessage(tr("Recording to \"%1\".").arg(QDir::toNativeSeparators(m_recorder.path())));
    updateButtons();
    return true;
}

void ListenWindow::stopRecording()
{
    if (!m_recorder.isRecording())
        return;
    const QString error = m_recorder.stop();
    showMessage(!error.isEmpty() ? error
                                 : tr("Recorded %1 s to \"%2\".")
                                       .arg(m_recorder.seconds(), 0, 'f', 1)
                                       .arg(QDir::toNativeSeparators(m_recorder.path())));
    updateButtons();
}

void ListenWindow::handleFrame(const HeardFrame &frame)
{
    // A combined frame that reads like the copy just listed adds nothing.
    if (frame.combined && frame.text == m_lastFrameText)
        return;
    m_lastFrameText = frame.text;
    // The tone as it was when the frame's last element came in: frames are
    // decided after their audio, when the tone may have moved.
    if (const std::optional<double> hz = m_tones.at(frame.endSample))
        m_signalHz = *hz;
    HeardBeacon beacon;
    beacon.Beacon = frame.text;
    beacon.DoubtfulPositions = frame.doubtfulFromOne();
    m_lastLagSeconds = double(m_decoder->samplesFed() - frame.endSample) / m_decoder->sampleRate();
    // Live, the frame ended that long ago; in a recording it ended that far
    // after the recording's start, and without a start its time is unknown.
    if (m_live) {
        beacon.ReceivedUtc = UtcNow().addMSecs(-qint64(m_lastLagSeconds * 1000.0));
    } else {
        beacon.ReceivedUtc = RecordingStart::timeOfSample(RecordingStart::fromText(m_recordingStart->text()),
                                                          frame.endSample, m_decoder->sampleRate());
        beacon.FrequencyHz = m_recordingFrequency;
    }
    m_frames << beacon;
    m_heard.addFrame(beacon);

    if (m_hooks.frameHeard)
        m_hooks.frameHeard(beacon);
    m_waiting = beacon;
    putWaitingFrame();
}

void ListenWindow::putWaitingFrame()
{
    if (!m_waiting)
        return;
    const HeardBeacon frame = *m_waiting;
    if (m_hooks.putBeacon && !m_hooks.putBeacon(frame)) {
        showMessage(tr("You were typing in the box: the frame %1 waits here; \"Put into box\" puts it in.")
                        .arg(frame.Beacon));
        updateButtons();
        return;
    }
    m_waiting.reset();
    if (m_saveEach->isChecked() && m_hooks.saveFrame)
        m_hooks.saveFrame(frame);
    updateButtons();
}

void ListenWindow::showMessage(const QString &text)
{
    m_message->setText(text);
}

QString ListenWindow::message() const
{
    return m_message->text();
}

void ListenWindow::onToneClicked(double hz)
{
    m_toneHint = hz > 0 ? hz : 0;
    if (m_decoder)
        m_decoder->setToneHint(m_toneHint);
    if (m_toneHint > 0)
        m_tuning->showTone(m_toneHint, true);
    else
        m_tuning->showSearching();
    updateButtons();
}

void ListenWindow::onSpeedControls()
{
    if (m_decoder)
        m_decoder->setFixedSpeed(m_tuning->fixedSpeed());
}

void ListenWindow::updateButtons()
{
    m_start->setText(isListening() || m_input.isTrying() ? tr("Stop") : tr("Start"));
    m_record->setText(isRecording() ? tr("Stop recording") : tr("Record"));
    m_record->setEnabled(isListening());
    m_putIntoBox->setEnabled(m_waiting.has_value());
    m_tuning->setHeld(m_toneHint > 0);
}

void ListenWindow::closeEvent(QCloseEvent *event)
{
    m_input.stopTrying();
    stopListening(); // finishes a recording too
    m_recordingTimer.stop();
    m_recordingFeed.close();
    QWidget::closeEvent(event);
}
