#pragma once

#include <QAudioFormat>
#include <QByteArray>
#include <QDeadlineTimer>
#include <QMediaDevices>
#include <QObject>
#include <QTimer>

class QAudioSource;
class QComboBox;
class QIODevice;

/// The sound inputs to choose from and the one captured: the list the
/// sound server offers, the choice remembered between runs, and the input
/// opened in a format the decoder hears. What goes wrong is said in words
/// for the window's message line.
class SoundInput : public QObject
{
    Q_OBJECT

public:
    explicit SoundInput(QObject *parent = nullptr);

    /// The list to choose from, for the window to lay out.
    QComboBox *chooser() const { return m_devices; }

    /// Opens the input chosen in the list, looked up again in the sound
    /// server's list. False, with the reason said, when it cannot be opened
    /// now; when the sound server answers but does not offer the input yet
    /// (it came back from a restart), it is tried again for a few seconds.
    bool start();
    /// Gives up trying to open the input again.
    void stopTrying() { m_startRetry.stop(); }
    bool isTrying() const { return m_startRetry.isActive(); }
    /// Closes the input that was opened, and the stream it gave.
    void close();
    bool isOpen() const { return m_audio != nullptr; }
    /// Whether the input opened is still in the sound server's list: the
    /// server may move the stream of a vanished input to another one
    /// without an error.
    bool stillOffered() const;
    /// Fills the list again from the sound server's, keeping the choice;
    /// an open input that is gone is given up.
    void refresh();

signals:
    /// Before each try to open the input: what is heard now stops.
    void opening();
    /// The input opened: its PCM arrives on stream, in format.
    void opened(QIODevice *stream, const QAudioFormat &format);
    /// The input that was open failed: listening stops, and why is shown.
    void lost(const QString &why);
    /// Something to show in the message line.
    void said(const QString &text);
    /// The list changed, or trying did: the buttons follow.
    void changed();

private:
    /// One try of start; tried again while the sound server takes the
    /// input up again.
    bool tryToStart();
    void onAudioStateChanged();

    QMediaDevices m_mediaDevices;
    QComboBox *m_devices = nullptr;
    QAudioSource *m_audio = nullptr;
    QByteArray m_audioId;
    QTimer m_startRetry;
    QDeadlineTimer m_startDeadline;
};
