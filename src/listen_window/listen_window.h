#pragma once

#include "cw/cw_decoder.h"
#include "hearing/recording_feed.h"
#include "listen_window/heard_display.h"
#include "listen_window/input_recorder.h"
#include "listen_window/live_feed.h"
#include "listen_window/sound_input.h"
#include "listen_window/tone_memory.h"
#include "widgets/listen_module.h"

#include <QAudioFormat>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

class LevelMeter;
class QCheckBox;
class QIODevice;
class QLabel;
class QLineEdit;
class QPushButton;
class TuningRow;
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
    bool isDecodingRecording() const { return m_recordingFeed.isOpen(); }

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
    QWidget *makeInputRow();
    void chooseRecording();
    void startDecoder(int sampleRate);
    void pumpInput();
    void pumpRecording();
    void feed(std::span<const float> samples);
    void takeResults();
    void handleFrame(const HeardFrame &frame);
    void putWaitingFrame();
    void showMessage(const QString &text);
    void onToneClicked(double hz);
    void onSpeedControls();
    void updateButtons();
    void setTabStops();
    void showTone(double hz);

    ListenHooks m_hooks;
    std::unique_ptr<CwDecoder> m_decoder;
    SoundInput m_input;
    LiveFeed m_liveFeed;
    QTimer m_inputTimer;
    QTimer m_recordingTimer;
    RecordingFeed m_recordingFeed;
    QString m_recordingName;
    /// The radio frequency the open recording's name gave.
    std::optional<qint64> m_recordingFrequency;
    /// The user typed into "Recording started (UTC)" since a recording was
    /// last opened: the next one keeps that start instead of its name's.
    bool m_startTyped = false;
    qsizetype m_framesBeforeRecording = 0; ///< frames heard before the recording being decoded
    double m_signalHz = 0;                 ///< the tone where the last frame was heard
    ToneMemory m_tones;
    InputRecorder m_recorder;
    bool m_live = false;
    int m_ticksSinceCheck = 0;
    double m_toneHint = 0;
    double m_lastLagSeconds = 0;
    QString m_lastFrameText;
    QList<HeardBeacon> m_frames;
    std::optional<HeardBeacon> m_waiting;

    QPushButton *m_start = nullptr;
    QPushButton *m_open = nullptr;
    QLineEdit *m_recordingStart = nullptr;
    QPushButton *m_record = nullptr;
    LevelMeter *m_level = nullptr;
    WaterfallView *m_waterfall = nullptr;
    TuningRow *m_tuning = nullptr;
    HeardDisplay m_heard;
    QPushButton *m_putIntoBox = nullptr;
    QCheckBox *m_saveEach = nullptr;
    QLabel *m_message = nullptr;
};
