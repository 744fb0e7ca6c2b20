#include "app/decoder_app.h"
#include "main_window/main_window.h"
#include "records/settings_file.h"

#include <QApplication>
#include <QCommandLineParser>

namespace {

/// Whether the command line asks only for the help or version text, read
/// before any application object exists. Qt's own options (-platform,
/// -style ...) make the early reading fail; the window's parser then reads
/// them after all.
bool AsksForTextOnly(QCommandLineParser &parser, int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return parser.parse(arguments)
        && (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))
            || parser.isSet(QStringLiteral("version")));
}

} // namespace

int main(int argc, char *argv[])
{
    // First: it names the program, and no QSettings may be made before it.
    const QString settingsProblem = UseSettingsFile();
    QCoreApplication::setApplicationVersion(QStringLiteral(TARNEL_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Decodes the CW telemetry beacon of the TARNEL-1 cube satellite."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption history(QStringLiteral("history"),
                                     QStringLiteral("Keep the history in FILE instead of the user's data folder."),
                                     QStringLiteral("FILE"));
    parser.addOption(history);
    const QCommandLineOption audio(QStringLiteral("audio"),
                                   // Not listed here: asking libsndfile would load it, and
                                   // its codecs, at every start of the window.
                                   QStringLiteral("Open the Listen window on the recording FILE, in any format "
                                                  "libsndfile reads (tarnel-decode --help lists them)."),
                                   QStringLiteral("FILE"));
    parser.addOption(audio);

    // The help and the version are text: they need no display, and a
    // QApplication without one ends the program with a core dump.
    if (AsksForTextOnly(parser, argc, argv)) {
        const QCoreApplication textOnly(argc, argv);
        parser.process(textOnly);
        return 0;
    }

    QApplication application(argc, argv);
    // The desktop matches the windows to the installed desktop entry by it
    // (under Wayland it is the app id).
    QGuiApplication::setDesktopFileName(QStringLiteral(TARNEL_APP_ID));
    parser.process(application);

    DecoderApp app;
    if (parser.isSet(history))
        app.setHistoryPath(parser.value(history));
    app.show();
    if (!settingsProblem.isEmpty())
        app.mainWindow().showNote(settingsProblem);
    if (parser.isSet(audio))
        app.openRecording(parser.value(audio));
    return QApplication::exec();
}
