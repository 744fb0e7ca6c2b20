#pragma once

#include "cw/cw_decoder.h"
#include "listen_window/input_recorder.h"
#include "sound_file/sound_file_reader.h"
#include "widgets/listen_module.h"

#include <QAudioFormat>
#include <QDeadlineTimer>
#include <QMediaDevices>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

class LevelMeter;
class QAudioSource;
class QCheckBox;
class QComboBox;
class QIODevice;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QPlainTextEdit;
class WaterfallView;

/// Hears the beacon from a sound input or a recording: the waterfall with
/// the tone followed, the level, the speed, the text heard with its doubtful
/// characters marked, and the frames heard. Each complete frame goes into
/// the main window's box through the hooks, or waits here while the user
/// types. Everything runs on the event loop: the decoder is fed a block of
/// whatever arrived at each tick.
class ListenWindow : public QWidget
{
    Q_OBJECT

public:
    explicit ListenWindow(ListenHooks hooks, QWidget *parent = nullptr);
    ~ListenWindow() override;

    void setHooks(ListenHooks hooks);

    /// Listens to the input chosen in the list, looked up again in the sound
    /// server's list. False, with the reason shown in the window, when it
    /// cannot be opened now; when the sound server answers but does not
    /// offer the input yet (it came back from a restart), it is tried again
    /// for a few seconds.
    bool startListening();
    /// Listens to a device delivering PCM in format as it arrives (the sound
    /// input's stream, or a test's buffer); the device is not owned.
    void listenTo(QIODevice *device, const QAudioFormat &format);
    void stopListening();
    bool isListening() const;

    /// Records the live input to a FLAC file in folder (the user's by
    /// default), named after its UTC start. False, with the reason shown,
    /// when not listening live or the file cannot be written.
    bool startRecording(const QString &folder = InputRecorder::DefaultFolder());
    void stopRecording();
    bool isRecording() const { return m_recorder.isRecording(); }
    /// The file of the current, or latest, recording.
    QString recordingPath() const { return m_recorder.path(); }

    /// Decodes a recording as fast as the decoder goes, a chunk per tick.
    /// Its frames are received at the time in "Recording started (UTC)"
    /// plus their place in it: the field is filled from the recording's
    /// name (emptied when the name gives none) unless the user typed a start
    /// since the last recording; without a start the frames' time is unknown.
    void openRecording(const QString &path);
    bool isDecodingRecording() const { return m_reader.isOpen(); }

    const CwDecoder *decoder() const { return m_decoder.get(); }
    /// The frames heard, oldest first, and the one waiting to be put in.
    const QList<HeardBeacon> &frames() const { return m_frames; }
    std::optional<HeardBeacon> waitingFrame() const { return m_waiting; }
    /// Lag of the latest frame from its last element to the box (seconds of
    /// audio fed after it, plus the wait for the tick).
    double lastFrameLagSeconds() const { return m_lastLagSeconds; }
    QString message() const;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    /// One try of Start; tried again while the sound server takes the
    /// input up again.
    bool tryToStart();
    QWidget *makeInputRow();
    QWidget *makeTuningRow();
    void refreshDevices();
    void chooseRecording();
    void startDecoder(int sampleRate);
    void pumpInput();
    void pumpRecording();
    void feed(std::span<const float> samples);
    void takeResults();
    void appendCharacters(const std::vector<HeardCharacter> &characters);
    void handleFrame(const HeardFrame &frame);
    void putWaitingFrame();
    void showFrame(const HeardBeacon &frame);
    void showMessage(const QString &text);
    void onAudioStateChanged();
    void onToneClicked(double hz);
    void onSpeedControls();
    void updateButtons();
    void setTabStops();
    void showTone(double hz);

    ListenHooks m_hooks;
    std::unique_ptr<CwDecoder> m_decoder;
    QMediaDevices m_mediaDevices;
    QAudioSource *m_audio = nullptr;
    QByteArray m_audioId;
    QPointer<QIODevice> m_input;
    QAudioFormat m_format;
    QByteArray m_pending; ///< a partial PCM frame from the last read
    QTimer m_inputTimer;
    QTimer m_recordingTimer;
    QTimer m_startRetry;
    QDeadlineTimer m_startDeadline;
    SoundFileReader m_reader;
    QString m_recordingName;
    /// The radio frequency the open recording's name gave.
    std::optional<qint64> m_recordingFrequency;
    /// The user typed into "Recording started (UTC)" since a recording was
    /// last opened: the next one keeps that start instead of its name's.
    bool m_startTyped = false;
    qsizetype m_framesBeforeRecording = 0; ///< frames heard before the recording being decoded
    double m_signalHz = 0;                 ///< the tone where the last frame was heard
    /// The tone at recent points of the input (sample, Hz), oldest first:
    /// characters are decided after their audio, when the tone may have moved.
    std::deque<std::pair<long long, double>> m_toneAt;
    InputRecorder m_recorder;
    bool m_live = false;
    int m_ticksSinceCheck = 0;
    std::vector<float> m_samples;
    double m_toneHint = 0;
    double m_lastLagSeconds = 0;
    QString m_lastFrameText;
    QList<HeardBeacon> m_frames;
    std::optional<HeardBeacon> m_waiting;

    QComboBox *m_devices = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_open = nullptr;
    QLineEdit *m_recordingStart = nullptr;
    QPushButton *m_record = nullptr;
    LevelMeter *m_level = nullptr;
    WaterfallView *m_waterfall = nullptr;
    QPushButton *m_autoTone = nullptr;
    QLabel *m_tone = nullptr;
    QLabel *m_speed = nullptr;
    QCheckBox *m_fixSpeed = nullptr;
    QSpinBox *m_speedValue = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QLabel *m_lastFrame = nullptr;
    QLabel *m_lastFrameInfo = nullptr;
    QListWidget *m_frameList = nullptr;
    QPushButton *m_putIntoBox = nullptr;
    QCheckBox *m_saveEach = nullptr;
    QLabel *m_message = nullptr;
};
