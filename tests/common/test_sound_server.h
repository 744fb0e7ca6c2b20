#pragma once

#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QtTest>

/// A PulseAudio daemon of the test's own, in a folder of the test's own,
/// with a null sink "tarnel" and, over its monitor, plain sources of the
/// given names (Qt lists no monitor sources). Stopped when destroyed.
class TestSoundServer
{
public:
    TestSoundServer() = default;
    ~TestSoundServer() { stop(); }
    TestSoundServer(const TestSoundServer &) = delete;
    TestSoundServer &operator=(const TestSoundServer &) = delete;

    /// Starts the daemon in folder; the first source is the default. This
    /// process's PULSE_SERVER then points at it: Qt Multimedia reads it when
    /// it first looks for devices. Returns an empty text, or why the daemon
    /// could not be started.
    QString start(const QString &folder, const QStringList &sources)
    {
        const QString socket = folder + QStringLiteral("/native");
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("HOME"), folder);
        m_environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), folder + QStringLiteral("/runtime"));
        m_environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socket);
        QStringList arguments{QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                              QStringLiteral("-n"), QStringLiteral("--system=false"),
                              QStringLiteral("--disallow-exit"),
                              QStringLiteral("--load=module-null-sink sink_name=tarnel")};
        for (const QString &source : sources)
            arguments << QStringLiteral("--load=module-remap-source master=tarnel.monitor source_name=") + source;
        arguments << QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + socket;
        m_daemon.setProcessEnvironment(m_environment);
        m_daemon.setProcessChannelMode(QProcess::MergedChannels);
        m_daemon.start(QStringLiteral("pulseaudio"), arguments);
        if (!m_daemon.waitForStarted(5000))
            return QStringLiteral("the PulseAudio daemon could not be started (is the package pulseaudio installed?)");
        bool up = false;
        for (int i = 0; i < 50 && !up; ++i) {
            QTest::qWait(100);
            up = runTool({QStringLiteral("info")});
        }
        if (!up)
            return QStringLiteral("the PulseAudio daemon did not answer: ") + QString::fromLocal8Bit(m_daemon.readAll());
        if (!sources.isEmpty() && !runTool({QStringLiteral("set-default-source"), sources.first()}))
            return QStringLiteral("the test source could not be made the default");
        for (const char *name : {"PULSE_SERVER", "PULSE_RUNTIME_PATH"})
            qputenv(name, m_environment.value(QLatin1StringView(name)).toLocal8Bit());
        return {};
    }

    void stop()
    {
        if (m_daemon.state() == QProcess::NotRunning)
            return;
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
        m_daemon.waitForFinished(1000);
    }

private:
    bool runTool(const QStringList &arguments)
    {
        QProcess tool;
        tool.setProcessEnvironment(m_environment);
        tool.start(QStringLiteral("pactl"), arguments);
        return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    }

    QProcess m_daemon;
    QProcessEnvironment m_environment;
};
