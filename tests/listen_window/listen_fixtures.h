#pragma once

#include "common/window_fixture.h"

#include "cw_signal_generator.h"
#include "listen_window/listen_window.h"

#include <QAudioFormat>
#include <QBuffer>
#include <QWidget>

#include <cstring>
#include <string>

namespace ListenFixtures {

/// The sample beacon keyed at 20 WPM on an 800 Hz tone in some noise, with
/// noise after it for as long as a live decoder needs to decide the frame.
inline GeneratedSignal Beacon(int rate, double snrDb = 10)
{
    CwSignalSettings settings;
    settings.sampleRate = rate;
    settings.snrDb = snrDb;
    settings.tailSeconds = 6;
    return CwSignalGenerator(settings).generate(SampleBeacon.toStdString());
}

/// Samples as a sound input delivers them: 16-bit or float, the mono signal
/// copied to every channel.
inline QByteArray Pcm(const std::vector<float> &samples, QAudioFormat::SampleFormat format, int channels)
{
    QByteArray bytes;
    for (float sample : samples) {
        for (int c = 0; c < channels; ++c) {
            if (format == QAudioFormat::Int16) {
                const qint16 value = qint16(std::clamp(sample, -1.0f, 1.0f) * 32767.0f);
                bytes.append(reinterpret_cast<const char *>(&value), sizeof value);
            } else {
                bytes.append(reinterpret_cast<const char *>(&sample), sizeof sample);
            }
        }
    }
    return bytes;
}

inline QAudioFormat Format(int rate, QAudioFormat::SampleFormat sample, int channels)
{
    QAudioFormat format;
    format.setSampleRate(rate);
    format.setSampleFormat(sample);
    format.setChannelCount(channels);
    return format;
}

inline QWidget *TopLevel(const QString &name)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == name && widget->isVisible())
            return widget;
    }
    return nullptr;
}

/// The Listen window the program opens from its menu. The module carries
/// its own copy of the window's code, the same as the test's, so the object
/// is used through the test's declaration.
inline ListenWindow *OpenListen(WindowFixture &f)
{
    emit f.window->listenRequested();
    return static_cast<ListenWindow *>(TopLevel(QStringLiteral("ListenWindow")));
}

/// A buffer the window reads as if it were a sound input.
struct FedBuffer
{
    QBuffer buffer;

    FedBuffer(const QByteArray &bytes)
    {
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
    }
};

/// Frames are decided a few seconds after the audio; a generous bound.
constexpr int HeardTimeoutMs = 30000;

} // namespace ListenFixtures
