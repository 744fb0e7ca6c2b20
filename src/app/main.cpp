#include "app/decoder_app.h"

#include <QApplication>
#include <QCommandLineParser>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tarnel-decoder"));
    QApplication::setApplicationVersion(QStringLiteral(TARNEL_VERSION));
    // The desktop matches the windows to the installed desktop entry by it
    // (under Wayland it is the app id).
    QGuiApplication::setDesktopFileName(QStringLiteral(TARNEL_APP_ID));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Decodes the CW telemetry beacon of the TARNEL-1 cube satellite."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption history(QStringLiteral("history"),
                                     QStringLiteral("Keep the history in FILE instead of the user's data folder."),
                                     QStringLiteral("FILE"));
    parser.addOption(history);
    const QCommandLineOption audio(QStringLiteral("audio"),
                                   QStringLiteral("Open the Listen window on the recording FILE (WAV, FLAC, Ogg)."),
                                   QStringLiteral("FILE"));
    parser.addOption(audio);
    parser.process(application);

    DecoderApp app;
    if (parser.isSet(history))
        app.setHistoryPath(parser.value(history));
    app.show();
    if (parser.isSet(audio))
        app.openRecording(parser.value(audio));
    return QApplication::exec();
}
