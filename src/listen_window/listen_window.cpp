#include "listen_window/listen_window.h"

#include "listen_window/level_meter.h"
#include "listen_window/pcm_to_mono.h"
#include "listen_window/waterfall_view.h"

#include "cw/cw_parameters.h"
#include "time/recording_start.h"
#include "time/utc_clock.h"
#include "widgets/window_fonts.h"

#include <QAudioDevice>
#include <QAudioSource>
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
#include <QSettings>
#include <QShortcut>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QString InputKey = QStringLiteral("listen/input");
/// Live input is taken this often: short against the decoder's own lag, and
/// the waterfall is redrawn at this rate (50 a second).
constexpr int InputTickMs = 20;
/// Ticks between looks at the list of inputs (one second).
constexpr int DeviceCheckTicks = 1000 / InputTickMs;
/// A source that delivers faster than real time (a buffer) is fed at most
/// this much per tick so the window stays responsive.
constexpr double MaxSecondsPerTick = 1.0;
/// A recording is decoded in slices of this much wall time per tick.
constexpr qint64 RecordingSliceMs = 30;
constexpr long long RecordingChunk = 8192;
constexpr double WaterfallSeconds = 15.0;
constexpr int WaterfallMinimumHeight = 120;
/// How long Start waits for a sound server that answers to offer the input
/// (Qt takes a server that came back up again after three seconds).
constexpr int SoundServerWaitMs = 10000;
constexpr int StartRetryMs = 500;
/// How far back the tone is remembered, against the decoder's delay in
/// deciding characters (its look-ahead and the audio held back at first).
constexpr double ToneMemorySeconds = 20.0;
constexpr int PreferredRate = 48000;
constexpr int TextLines = 200;
const QColor DoubtColour(200, 0, 0);

/// Whether the PulseAudio server (or PipeWire's in its place) answers at
/// its socket: PULSE_SERVER's "unix:" path, or "native" in its runtime
/// folder. A server named otherwise (over TCP) is taken to answer.
bool SoundServerAnswers()
{
    QByteArray path;
    const QByteArray server = qgetenv("PULSE_SERVER").trimmed().split(' ').value(0);
    if (!server.isEmpty()) {
        if (!server.startsWith("unix:"))
            return true;
        path = server.mid(5);
    } else {
        QByteArray runtime = qgetenv("PULSE_RUNTIME_PATH");
        if (runtime.isEmpty()) {
            const QByteArray user = qgetenv("XDG_RUNTIME_DIR");
            if (user.isEmpty())
                return true;
            runtime = user + "/pulse";
        }
        path = runtime + "/native";
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || std::size_t(path.size()) >= sizeof address.sun_path)
        return true;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return true;
    const bool answers = ::connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(socket);
    return answers;
}

QString TimeText(const QDateTime &utc)
{
    return utc.isValid() ? utc.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : RecordingStart::timeUnknownText();
}

QString PositionsText(const QList<int> &positions)
{
    QStringList numbers;
    for (int position : positions)
        numbers << QString::number(position);
    return numbers.join(QStringLiteral(", "));
}

/// The beacon in rich text, the doubtful positions in colour and underlined.
QString MarkedBeacon(const HeardBeacon &frame)
{
    QString html;
    for (int i = 0; i < frame.Beacon.size(); ++i) {
        const QString character = frame.Beacon.mid(i, 1).toHtmlEscaped();
        if (frame.DoubtfulPositions.contains(i + 1))
            html += QStringLiteral("<span style=\"color:%1; text-decoration:underline\">%2</span>")
                        .arg(DoubtColour.name(), character);
        else
            html += character;
    }
    return html;
}

/// A format the decoder takes: mono, 8-48 kHz, float or 16-bit if the
/// input offers it, otherwise what the input prefers at a usable rate.
std::optional<QAudioFormat> CaptureFormat(const QAudioDevice &device)
{
    for (QAudioFormat::SampleFormat sample : {QAudioFormat::Float, QAudioFormat::Int16}) {
        QAudioFormat format;
        format.setSampleRate(PreferredRate);
        format.setChannelCount(1);
        format.setSampleFormat(sample);
        if (device.isFormatSupported(format))
            return format;
    }
    QAudioFormat format = device.preferredFormat();
    if (format.isValid() && format.sampleRate() >= CwParameters::MinInputRate
        && format.sampleRate() <= CwParameters::MaxInputRate)
        return format;
    return std::nullopt;
}

} // namespace

ListenWindow::ListenWindow(ListenHooks hooks, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_hooks(std::move(hooks))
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

    m_text = new QPlainTextEdit;
    m_text->setObjectName(QStringLiteral("HeardText"));
    m_text->setReadOnly(true);
    m_text->setTabChangesFocus(true);
    m_text->setMaximumBlockCount(TextLines);
    m_text->setFont(WindowFonts::Fixed(QFont().pointSizeF(), false));
    m_text->setFixedHeight(m_text->fontMetrics().lineSpacing() * 5 + 12);
    m_text->setAccessibleName(tr("Heard text; doubtful characters are red and underlined"));

    m_lastFrame = new QLabel;
    m_lastFrame->setObjectName(QStringLiteral("LastFrame"));
    m_lastFrame->setTextFormat(Qt::RichText);
    m_lastFrame->setFont(WindowFonts::Fixed(12, true));
    m_lastFrame->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_lastFrameInfo = new QLabel(tr("No frame heard yet."));
    m_lastFrameInfo->setObjectName(QStringLiteral("LastFrameInfo"));

    m_frameList = new QListWidget;
    m_frameList->setObjectName(QStringLiteral("Frames"));
    m_frameList->setFont(WindowFonts::Fixed(QFont().pointSizeF(), false));
    m_frameList->setMaximumHeight(110);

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
    layout->addWidget(makeTuningRow());
    layout->addWidget(m_text);
    layout->addWidget(m_lastFrame);
    layout->addWidget(m_lastFrameInfo);
    layout->addWidget(m_frameList);
    layout->addLayout(frameRow);
    layout->addWidget(m_message);

    m_inputTimer.setInterval(InputTickMs);
    connect(&m_inputTimer, &QTimer::timeout, this, &ListenWindow::pumpInput);
    m_startRetry.setSingleShot(true);
    m_startRetry.setInterval(StartRetryMs);
    connect(&m_startRetry, &QTimer::timeout, this, &ListenWindow::tryToStart);
    m_recordingTimer.setInterval(0);
    connect(&m_recordingTimer, &QTimer::timeout, this, &ListenWindow::pumpRecording);
    connect(&m_mediaDevices, &QMediaDevices::audioInputsChanged, this, &ListenWindow::refreshDevices);

    // Escape closes the window, as it does the program's other windows.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setObjectName(QStringLiteral("CloseShortcut"));
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    setTabStops();
    refreshDevices();
    updateButtons();
}

void ListenWindow::setTabStops()
{
    // Reading order, row by row: the widgets were made in another order.
    const QList<QWidget *> order{m_devices, m_start,    m_open,       m_record,  m_waterfall, m_autoTone,
                                 m_fixSpeed, m_speedValue, m_text, m_frameList, m_putIntoBox, m_saveEach};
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
    m_devices = new QComboBox;
    m_devices->setObjectName(QStringLiteral("Inputs"));
    // Room for a typical input's name; the window must fit beside the main
    // window on a 1366-pixel screen.
    m_devices->setMinimumContentsLength(16);
    m_devices->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    connect(m_devices, &QComboBox::activated, this, [this] {
        QSettings().setValue(InputKey, m_devices->currentData());
    });
    m_start = new QPushButton(tr("Start"));
    m_start->setObjectName(QStringLiteral("Start"));
    connect(m_start, &QPushButton::clicked, this, [this] {
        if (isListening() || m_startRetry.isActive()) {
            m_startRetry.stop();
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
    label->setBuddy(m_devices);
    layout->addWidget(label);
    layout->addWidget(m_devices, 1);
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

QWidget *ListenWindow::makeTuningRow()
{
    m_tone = new QLabel(tr("Tone: searching"));
    m_tone->setObjectName(QStringLiteral("Tone"));
    m_tone->setMinimumWidth(170);
    m_autoTone = new QPushButton(tr("Automatic tone"));
    m_autoTone->setObjectName(QStringLiteral("AutomaticTone"));
    m_autoTone->setToolTip(tr("Search the whole band again instead of near the frequency clicked"));
    connect(m_autoTone, &QPushButton::clicked, this, [this] { onToneClicked(0); });
    m_speed = new QLabel(tr("Speed: - WPM"));
    m_speed->setObjectName(QStringLiteral("Speed"));
    m_speed->setMinimumWidth(120);
    m_fixSpeed = new QCheckBox(tr("Fix speed at"));
    m_fixSpeed->setObjectName(QStringLiteral("FixSpeed"));
    m_speedValue = new QSpinBox;
    m_speedValue->setObjectName(QStringLiteral("SpeedValue"));
    m_speedValue->setRange(int(CwParameters::MinWpm), int(CwParameters::MaxWpm));
    m_speedValue->setValue(int(CwParameters::InitialWpm));
    m_speedValue->setSuffix(tr(" WPM"));
    connect(m_fixSpeed, &QCheckBox::toggled, this, &ListenWindow::onSpeedControls);
    connect(m_speedValue, &QSpinBox::valueChanged, this, &ListenWindow::onSpeedControls);

    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tone);
    layout->addWidget(m_autoTone);
    layout->addSpacing(16);
    layout->addWidget(m_speed);
    layout->addWidget(m_fixSpeed);
    layout->addWidget(m_speedValue);
    layout->addStretch();
    return row;
}

void ListenWindow::refreshDevices()
{
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    const QVariant remembered = QSettings().value(InputKey);
    const QByteArray chosen = m_devices->count() > 0 ? m_devices->currentData().toByteArray()
                                                      : remembered.toByteArray();
    m_devices->clear();
    int select = -1;
    for (const QAudioDevice &device : inputs) {
        m_devices->addItem(device.description(), device.id());
        if (device.id() == chosen)
            select = m_devices->count() - 1;
        else if (select < 0 && device.isDefault())
            select = m_devices->count() - 1;
    }
    if (select >= 0)
        m_devices->setCurrentIndex(select);
    if (inputs.isEmpty())
        m_devices->addItem(tr("(no sound input)"));

    const bool stillThere = std::any_of(inputs.begin(), inputs.end(),
                                        [this](const QAudioDevice &device) { return device.id() == m_audioId; });
    if (m_audio && !stillThere) {
        const QString name = m_audio->objectName();
        stopListening();
        showMessage(tr("The sound input \"%1\" is gone. Choose another input and start again.").arg(name));
    }
    updateButtons();
}

bool ListenWindow::startListening()
{
    m_startRetry.stop();
    m_startDeadline.setRemainingTime(SoundServerWaitMs);
    return tryToStart();
}

bool ListenWindow::tryToStart()
{
    stopListening();
    // A sound server that went away and came back is taken up again by Qt
    // a few seconds later; until then the input is not found or does not
    // open. While the server answers, Start waits that long, trying again.
    const auto waitOrSay = [this](const QString &problem) {
        if (!SoundServerAnswers()) {
            showMessage(problem + u' '
                        + tr("The sound server is not running (it went away, or was never started); start it, then "
                             "press Start again."));
        } else if (!m_startDeadline.hasExpired()) {
            showMessage(tr("Waiting for the sound server to offer the input again..."));
            m_startRetry.start();
        } else {
            showMessage(problem);
        }
        updateButtons();
        return false;
    };
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    const QByteArray id = m_devices->currentData().isValid() ? m_devices->currentData().toByteArray()
                                                             : QSettings().value(InputKey).toByteArray();
    const auto found = std::find_if(inputs.begin(), inputs.end(),
                                    [&id](const QAudioDevice &device) { return device.id() == id; });
    if (found == inputs.end()) {
        refreshDevices();
        return waitOrSay(inputs.isEmpty() ? tr("No sound input was found. Connect the receiver's audio and try again.")
                                          : tr("The chosen sound input is not available any more; choose another."));
    }
    const std::optional<QAudioFormat> format = CaptureFormat(*found);
    if (!format) {
        showMessage(tr("The sound input \"%1\" offers no format the decoder can hear (mono, 8 to 48 kHz).")
                        .arg(found->description()));
        return false;
    }
    QSettings().setValue(InputKey, id);
    m_audio = new QAudioSource(*found, *format, this);
    m_audio->setObjectName(found->description());
    m_audio->setBufferSize(format->bytesForDuration(200000));
    connect(m_audio, &QAudioSource::stateChanged, this, &ListenWindow::onAudioStateChanged);
    QIODevice *stream = m_audio->start();
    if (!stream || m_audio->error() != QAudio::NoError) {
        delete m_audio;
        m_audio = nullptr;
        return waitOrSay(tr("The sound input \"%1\" could not be opened; another program may be using it.")
                             .arg(found->description()));
    }
    m_startRetry.stop();
    m_audioId = id;
    listenTo(stream, *format);
    return true;
}

void ListenWindow::listenTo(QIODevice *device, const QAudioFormat &format)
{
    m_recordingTimer.stop();
    m_reader.close();
    m_input = device;
    m_format = format;
    m_pending.clear();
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
    if (m_input && m_live)
        pumpInput();
    stopRecording();
    m_input = nullptr;
    if (m_audio) {
        QAudioSource *audio = m_audio;
        m_audio = nullptr;
        audio->disconnect(this);
        audio->stop();
        audio->deleteLater();
    }
    m_audioId.clear();
    m_live = false;
    m_level->setPeak(0);
    updateButtons();
}

bool ListenWindow::isListening() const
{
    return m_live;
}

void ListenWindow::onAudioStateChanged()
{
    if (!m_audio)
        return;
    const QString name = m_audio->objectName();
    switch (m_audio->error()) {
    case QAudio::NoError:
        return;
    case QAudio::OpenError:
        stopListening();
        showMessage(tr("The sound input \"%1\" could not be opened; another program may be using it.").arg(name));
        return;
    case QAudio::IOError:
    case QAudio::UnderrunError:
    case QAudio::FatalError:
        stopListening();
        showMessage(SoundServerAnswers()
                        ? tr("The sound input \"%1\" stopped delivering sound. Start again, or choose another input.")
                              .arg(name)
                        : tr("The sound server went away while listening to \"%1\". When it runs again, press "
                             "Start.")
                              .arg(name));
        return;
    }
}

void ListenWindow::chooseRecording()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Open recording"), QString(),
                                                      tr("Recordings (*.wav *.flac *.ogg *.opus);;All files (*)"));
    if (!path.isEmpty())
        openRecording(path);
}

void ListenWindow::openRecording(const QString &path)
{
    stopListening();
    m_recordingTimer.stop();
    m_reader.close();
    if (!m_reader.open(path)) {
        showMessage(m_reader.error());
        updateButtons();
        return;
    }
    if (m_reader.sampleRate() < CwParameters::MinInputRate || m_reader.sampleRate() > CwParameters::MaxInputRate) {
        showMessage(tr("\"%1\" is recorded at %2 Hz; the decoder hears 8 to 48 kHz.")
                        .arg(QFileInfo(path).fileName())
                        .arg(m_reader.sampleRate()));
        m_reader.close();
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
    startDecoder(m_reader.sampleRate());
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
    m_toneAt.clear();
    m_decoder->setSpectrumEnabled(true);
    if (m_toneHint > 0)
        m_decoder->setToneHint(m_toneHint);
    onSpeedControls();
    m_waterfall->clear();
    m_text->appendPlainText(QString());
}

void ListenWindow::pumpInput()
{
    if (!m_input || !m_decoder)
        return;
    // The sound server may move the stream of a vanished input to another
    // one without an error: the list of inputs is looked at now and then.
    if (m_audio && ++m_ticksSinceCheck >= DeviceCheckTicks) {
        m_ticksSinceCheck = 0;
        const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
        if (std::none_of(inputs.begin(), inputs.end(),
                         [this](const QAudioDevice &device) { return device.id() == m_audioId; })) {
            refreshDevices();
            return;
        }
    }
    const qint64 most = m_format.bytesForDuration(qint64(MaxSecondsPerTick * 1e6));
    m_pending += m_input->read(std::max<qint64>(0, most - m_pending.size()));
    m_samples.clear();
    const qsizetype used = PcmToMono(m_pending, m_format, m_samples);
    m_pending.remove(0, used);
    feed(m_samples);
}

void ListenWindow::pumpRecording()
{
    if (!m_reader.isOpen() || !m_decoder)
        return;
    QElapsedTimer slice;
    slice.start();
    m_samples.resize(RecordingChunk);
    while (slice.elapsed() < RecordingSliceMs) {
        const long long got = m_reader.read(m_samples);
        if (got > 0) {
            feed(std::span<const float>(m_samples.data(), std::size_t(got)));
            continue;
        }
        m_recordingTimer.stop();
        const QString error = got < 0 ? m_reader.error() : QString();
        const QString note = m_reader.note();
        m_reader.close();
        m_decoder->finish();
        takeResults();
        // After the signal the tracker wanders off into the noise of the
        // tail: the readout stays where the signal was.
        if (m_signalHz > 0 && !m_decoder->hasToneHint())
            showTone(m_signalHz);
        // What was read in spite of a fault of the file is said once, after.
        const int heard = int(m_frames.size() - m_framesBeforeRecording);
        QStringList said{!error.isEmpty()
                             ? error
                             : tr("\"%1\" decoded: %n frame(s) heard.", nullptr, heard).arg(m_recordingName),
                         note, m_decoder->sampleGuard().note()};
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
    m_speed->setText(tr("Speed: %1 WPM").arg(m_decoder->wordsPerMinute(), 0, 'f', 1));
    const std::vector<HeardCharacter> characters = m_decoder->takeCharacters();
    m_toneAt.emplace_back(m_decoder->samplesFed(), hz);
    const long long kept = m_decoder->samplesFed() - static_cast<long long>(ToneMemorySeconds * m_decoder->sampleRate());
    while (m_toneAt.size() > 1 && m_toneAt.front().first < kept)
        m_toneAt.pop_front();
    appendCharacters(characters);
    m_decoder->takeStretches();
    for (const HeardFrame &frame : m_decoder->takeFrames())
        handleFrame(frame);
}

void ListenWindow::showTone(double hz)
{
    m_waterfall->setToneHz(hz);
    m_tone->setText(m_decoder && m_decoder->hasToneHint() ? tr("Tone: %1 Hz (held)").arg(qRound(hz))
                                                          : tr("Tone: %1 Hz").arg(qRound(hz)));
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

void ListenWindow::appendCharacters(const std::vector<HeardCharacter> &characters)
{
    if (characters.empty())
        return;
    QTextCursor cursor(m_text->document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat plain;
    QTextCharFormat doubtful;
    doubtful.setForeground(DoubtColour);
    doubtful.setFontUnderline(true);
    for (const HeardCharacter &heard : characters) {
        if (heard.stretchStart && !cursor.block().text().isEmpty())
            cursor.insertBlock();
        else if (heard.wordStart && !cursor.block().text().isEmpty())
            cursor.insertText(QStringLiteral(" "), plain);
        cursor.insertText(QString(heard.character), heard.confidence < CwParameters::DoubtfulBelow ? doubtful : plain);
    }
    m_text->ensureCursorVisible();
    m_text->moveCursor(QTextCursor::End);
}

void ListenWindow::handleFrame(const HeardFrame &frame)
{
    // A combined frame that reads like the copy just listed adds nothing.
    if (frame.combined && frame.text == m_lastFrameText)
        return;
    m_lastFrameText = frame.text;
    // The tone as it was when the frame's last element came in: frames are
    // decided after their audio, when the tone may have moved.
    const auto at = std::find_if(m_toneAt.cbegin(), m_toneAt.cend(), [&frame](const std::pair<long long, double> &tone) {
        return tone.first >= frame.endSample;
    });
    if (!m_toneAt.empty())
        m_signalHz = at != m_toneAt.cend() ? at->second : m_toneAt.front().second;
    HeardBeacon beacon;
    beacon.Beacon = frame.text;
    for (int position : frame.doubtful)
        beacon.DoubtfulPositions << position + 1;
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

    auto *item = new QListWidgetItem(QStringLiteral("%1  %2%3").arg(
        TimeText(beacon.ReceivedUtc), beacon.Beacon,
        beacon.DoubtfulPositions.isEmpty() ? QString() : QStringLiteral("  ? ") + PositionsText(beacon.DoubtfulPositions)));
    m_frameList->addItem(item);
    m_frameList->scrollToBottom();
    showFrame(beacon);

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

void ListenWindow::showFrame(const HeardBeacon &frame)
{
    m_lastFrame->setText(MarkedBeacon(frame));
    QString info = frame.ReceivedUtc.isValid()
        ? tr("Received %1 UTC").arg(TimeText(frame.ReceivedUtc))
        : tr("Time of reception unknown: the recording's start is not known");
    info += frame.DoubtfulPositions.isEmpty()
                ? tr("; no doubtful positions.")
                : tr("; doubtful positions (red, underlined): %1.").arg(PositionsText(frame.DoubtfulPositions));
    m_lastFrameInfo->setText(info);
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
    m_tone->setText(m_toneHint > 0 ? tr("Tone: %1 Hz (held)").arg(qRound(m_toneHint)) : tr("Tone: searching"));
    updateButtons();
}

void ListenWindow::onSpeedControls()
{
    if (m_decoder)
        m_decoder->setFixedSpeed(m_fixSpeed->isChecked() ? m_speedValue->value() : 0);
}

void ListenWindow::updateButtons()
{
    m_start->setText(isListening() || m_startRetry.isActive() ? tr("Stop") : tr("Start"));
    m_record->setText(isRecording() ? tr("Stop recording") : tr("Record"));
    m_record->setEnabled(isListening());
    m_putIntoBox->setEnabled(m_waiting.has_value());
    m_autoTone->setEnabled(m_toneHint > 0);
}

void ListenWindow::closeEvent(QCloseEvent *event)
{
    m_startRetry.stop();
    stopListening(); // finishes a recording too
    m_recordingTimer.stop();
    m_reader.close();
    QWidget::closeEvent(event);
}
