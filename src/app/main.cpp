#include "app/decoder_app.h"

#include <QApplication>
#include <QCommandLineParser>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tarnel-decoder"));

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption history(QStringLiteral("history"),
                                     QStringLiteral("Keep the history in FILE instead of the user's data folder."),
                                     QStringLiteral("FILE"));
    parser.addOption(history);
    parser.process(application);

    DecoderApp app;
    if (parser.isSet(history))
        app.setHistoryPath(parser.value(history));
    app.show();
    return QApplication::exec();
}
