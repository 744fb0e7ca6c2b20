#pragma once

// Running the real tarnel-decode, for what only a process shows: exit
// status, standard input and output, files it writes.

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

/// The test's own environment with entries ("NAME=value") replaced.
inline void SetEnvironment(QProcess &process, const QStringList &environment)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &entry : environment)
        env.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
    process.setProcessEnvironment(env);
}

/// What one run of the program gave.
struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

/// The run of a program that could not be started.
inline Run NotStarted(const QProcess &process)
{
    Run run;
    run.err = process.errorString().toUtf8();
    return run;
}

/// What a run gave; finished is false when it did not end in time.
inline Run Result(QProcess &process, bool finished)
{
    Run run;
    if (!finished || process.exitStatus() != QProcess::NormalExit) {
        run.err = "did not finish normally";
        return run;
    }
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

/// Runs the program with arguments and standard input; environment entries
/// given replace those of the test's own environment.
inline Run RunProgram(const QStringList &arguments, const QByteArray &input = QByteArray(),
               const QString &program = QStringLiteral(TARNEL_DECODE_PATH),
               const QString &workingDirectory = QString(),
               const QStringList &environment = {},
               const std::function<void()> &childSetup = {})
{
    QProcess process;
    SetEnvironment(process, environment);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
#ifdef Q_OS_UNIX
    if (childSetup)
        process.setChildProcessModifier(childSetup);
#else
    Q_UNUSED(childSetup);
#endif
    process.start(program, arguments);
    if (!process.waitForStarted())
        return NotStarted(process);
    process.write(input);
    process.closeWriteChannel();
    return Result(process, process.waitForFinished(60000));
}

/// A copy of the program in a directory of its own, so that its reports go
/// there: the report file lies in the program's directory.
struct ProgramCopy
{
    QTemporaryDir directory;
    QString program;

    ProgramCopy()
    {
        program = directory.filePath(QStringLiteral("tarnel-decode"));
        if (!QFile::copy(QStringLiteral(TARNEL_DECODE_PATH), program))
            program.clear();
    }

    QString ReportPath() const { return directory.filePath(QStringLiteral("tarnel_13201-0_2138.txt")); }
};

/// Runs the program while this process's event loop keeps going, for a
/// test that serves the program (a local HTTP server). Environment entries
/// replace those of the test's own environment.
inline Run RunServedProgram(const QStringList &arguments, const QStringList &environment = {},
                            const QString &program = QStringLiteral(TARNEL_DECODE_PATH))
{
    QProcess process;
    SetEnvironment(process, environment);
    process.start(program, arguments);
    if (!process.waitForStarted())
        return NotStarted(process);
    process.closeWriteChannel();
    for (int waited = 0; process.state() != QProcess::NotRunning && waited < 60000; waited += 10) {
        QCoreApplication::processEvents();
        process.waitForFinished(10);
    }
    const bool finished = process.state() == QProcess::NotRunning;
    if (!finished) {
        process.kill();
        process.waitForFinished();
    }
    return Result(process, finished);
}
