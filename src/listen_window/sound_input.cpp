/*
 * Lists the sound server's capture inputs in a combo box, remembers the choice in settings, and
 * opens the chosen one as a QAudioSource whose stream is handed on through the opened signal.
 * start arms a deadline and calls tryToStart. When the input is missing or will not open while the
 * server's socket still accepts connections, a single-shot timer reruns tryToStart every half
 * second until the deadline passes. Changes to the device list rerun refresh, and audio errors
 * become lost messages; every message leaves as a signal for the window to show.
 */
#include "listen_window/sound_input.h"

#include "hearing/recording_feed.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QComboBox>
#include <QSettings>

#include <algorithm>
#include <cstring>
#include <optional>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QString InputKey = QStringLiteral("listen/input");
/// How long Start waits for a sound server that answers to offer the input
/// (Qt takes a server that came back up again after three seconds).
constexpr int SoundServerWaitMs = 10000;
constexpr int StartRetryMs = 500;
constexpr int PreferredRate = 48000;

/// Whether the PulseAudio server (or PipeWire's in its place) answers at
/// its socket: PULSE_SERVER's "unix:" path, or "native" in its runtime
/// folder. A server named otherwise (over TCP) is taken to answer.
bool SoundServerAnswers()
{
    QByteArray path;
    // PULSE_SERVER may name several servers separated by spaces, and only the first is checked;
    // with none, value(0) is empty.
    const QByteArray server = qgetenv("PULSE_SERVER").trimmed().split(' ').value(0);
    if (!server.isEmpty()) {
        if (!server.startsWith("unix:"))
            return true;
        // Drops the five-character "unix:" prefix, leaving the socket path.
        path = server.mid(5);
    } else {
        QByteArray runtime = qgetenv("PULSE_RUNTIME_PATH");
        if (runtime.isEmpty()) {
            const QByteArray user = qgetenv("XDG_RUNTIME_DIR");
            if (user.isEmpty())
                return true;
            // Without either variable set, the socket is looked for at
            // XDG_RUNTIME_DIR/pulse/native.
            runtime = user + "/pulse";
        }
        path = runtime + "/native";
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must fit with room for the terminating zero, which the zero-initialised address
    // supplies. A path that cannot be checked counts as answering, so only a refused connection
    // reports the server as down.
    if (path.isEmpty() || std::size_t(path.size()) >= sizeof address.sun_path)
        return true;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return true;
    // A successful connect alone shows a listener; nothing is sent, and the socket is closed at
    // once.
    const bool answers = ::connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(socket);
    return answers;
}

/// A format the decoder takes: mono, 8-48 kHz, float or 16-bit if the
/// input offers it, otherwise what the input prefers at a usable rate.
std::optional<QAudioFormat> CaptureFormat(const QAudioDevice &device)
{
    // Float is tried before Int16, each as mono at 48 kHz.
    for (QAudioFormat::SampleFormat sample : {QAudioFormat::Float, QAudioFormat::Int16}) {
        QAudioFormat format;
        format.setSampleRate(PreferredRate);
        format.setChannelCount(1);
        format.setSampleFormat(sample);
        if (device.isFormatSupported(format))
            return format;
    }
    // The fallback may have several channels or another sample type; it is taken only if
    // RecordingFeed::Hears accepts its rate.
    QAudioFormat format = device.preferredFormat();
    if (format.isValid() && RecordingFeed::Hears(format.sampleRate()))
        return format;
    return std::nullopt;
}

} // namespace

SoundInput::SoundInput(QObject *parent)
    : QObject(parent)
{
    m_devices = new QComboBox;
    m_devices->setObjectName(QStringLiteral("Inputs"));
    // Room for a typical input's name; the window must fit beside the main
    // window on a 1366-pixel screen.
    m_devices->setMinimumContentsLength(16);
    m_devices->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // activated fires only on a choice the user makes, so the selection refresh sets is not
    // written back to the settings.
    connect(m_devices, &QComboBox::activated, this, [this] {
        QSettings().setValue(InputKey, m_devices->currentData());
    });
    m_startRetry.setSingleShot(true);
    m_startRetry.setInterval(StartRetryMs);
    connect(&m_startRetry, &QTimer::timeout, this, &SoundInput::tryToStart);
    connect(&m_mediaDevices, &QMediaDevices::audioInputsChanged, this, &SoundInput::refresh);
}

void SoundInput::refresh()
{
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    const QVariant remembered = QSettings().value(InputKey);
    // Once the list is filled, the current entry is kept across rebuilds; on the first fill, the
    // remembered id is used instead.
    const QByteArray chosen = m_devices->count() > 0 ? m_devices->currentData().toByteArray()
                                                      : remembered.toByteArray();
    m_devices->clear();
    int select = -1;
    for (const QAudioDevice &device : inputs) {
        m_devices->addItem(device.description(), device.id());
        // A match on the chosen id overrides a default input picked earlier in the loop.
        if (device.id() == chosen)
            select = m_devices->count() - 1;
        else if (select < 0 && device.isDefault())
            select = m_devices->count() - 1;
    }
    if (select >= 0)
        m_devices->setCurrentIndex(select);
    // The placeholder carries no data, so a later start falls back to the remembered id.
    if (inputs.isEmpty())
        m_devices->addItem(tr("(no sound input)"));

    // The server can move a vanished input's stream elsewhere without an error, so the open
    // input's id is checked against the new list.
    if (m_audio && !stillOffered())
        emit lost(tr("The sound input \"%1\" is gone. Choose another input and start again.").arg(m_audio->objectName()));
    emit changed();
}

bool SoundInput::stillOffered() const
{
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    return std::any_of(inputs.begin(), inputs.end(),
                       [this](const QAudioDevice &device) { return device.id() == m_audioId; });
}

bool SoundInput::start()
{
    m_startRetry.stop();
    // Each press of Start gives a fresh ten-second window for retries.
    m_startDeadline.setRemainingTime(SoundServerWaitMs);
    return tryToStart();
}

bool SoundInput::tryToStart()
{
    // Emitted on retries too, so whatever is heard stops before each attempt.
    emit opening();
    // A sound server that went away and came back is taken up again by Qt
    // a few seconds later; until then the input is not found or does not
    // open. While the server answers, Start waits that long, trying again.
    const auto waitOrSay = [this](const QString &problem) {
        if (!SoundServerAnswers()) {
            emit said(problem + u' '
                      + tr("The sound server is not running (it went away, or was never started); start it, then "
                           "press Start again."));
        } else if (!m_startDeadline.hasExpired()) {
            emit said(tr("Waiting for the sound server to offer the input again..."));
            m_startRetry.start();
        } else {
            emit said(problem);
        }
        emit changed();
        return false;
    };
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    const QByteArray id = m_devices->currentData().isValid() ? m_devices->currentData().toByteArray()
                                                             : QSettings().value(InputKey).toByteArray();
    const auto found = std::find_if(inputs.begin(), inputs.end(),
                                    [&id](const QAudioDevice &device) { return device.id() == id; });
    if (found == inputs.end()) {
        refresh();
        return waitOrSay(inputs.isEmpty() ? tr("No sound input was found. Connect the receiver's audio and try again.")
                                          : tr("The chosen sound input is not available any more; choose another."));
    }
    const std::optional<QAudioFormat> format = CaptureFormat(*found);
    if (!format) {
        emit said(tr("The sound input \"%1\" offers no format the decoder can hear (mono, 8 to 48 kHz).")
                      .arg(found->description()));
        return false;
    }
    // The id is remembered only once a usable format has been found.
    QSettings().setValue(InputKey, id);
    m_audio = new QAudioSource(*found, *format, this);
    m_audio->setObjectName(found->description());
    // A 200 ms buffer: 48 kHz mono float is 9600 frames of 4 bytes, which is 38400 bytes.
    m_audio->setBufferSize(format->bytesForDuration(200000));
    connect(m_audio, &QAudioSource::stateChanged, this, &SoundInput::onAudioStateChanged);
    QIODevice *stream = m_audio->start();
    // A failed source is deleted before waitOrSay, so a retry builds a new one.
    if (!stream || m_audio->error() != QAudio::NoError) {
        delete m_audio;
        m_audio = nullptr;
        return waitOrSay(tr("The sound input \"%1\" could not be opened; another program may be using it.")
                             .arg(found->description()));
    }
    m_startRetry.stop();
    m_audioId = id;
    emit opened(stream, *format);
    return true;
}

void SoundInput::close()
{
    if (m_audio) {
        // m_audio is cleared and the signals cut before stopping, so the state change caused by
        // stop does not reach onAudioStateChanged and emit lost; deleteLater allows close to run
        // from inside the source's own signal.
        QAudioSource *audio = m_audio;
        m_audio = nullptr;
        audio->disconnect(this);
        audio->stop();
        audio->deleteLater();
    }
    m_audioId.clear();
}

void SoundInput::onAudioStateChanged()
{
    if (!m_audio)
        return;
    const QString name = m_audio->objectName();
    switch (m_audio->error()) {
    case QAudio::NoError:
        // State changes without an error, such as going idle, need no message.
        return;
    case QAudio::OpenError:
        emit lost(tr("The sound input \"%1\" could not be opened; another program may be using it.").arg(name));
        return;
    case QAudio::IOError:
    case QAudio::UnderrunError:
    case QAudio::FatalError:
        // The server's socket is probed to tell a server that went away from an input that
        // stalled.
        emit lost(SoundServerAnswers()
                      ? tr("The sound input \"%1\" stopped delivering sound. Start again, or choose another input.")
                            .arg(name)
                      : tr("The sound server went away while listening to \"%1\". When it runs again, press "
                           "Start.")
                            .arg(name));
        return;
    }
}
