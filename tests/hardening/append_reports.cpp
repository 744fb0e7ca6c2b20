// A second copy of the program's save, for the concurrent save test: appends
// reports to one file through the same AppendReport the window calls.
//
//   append_reports <directory> <tag> <count>
//
// Prints "ready" once set up and starts on the first line read from standard
// input, so the test can start two of them at the same moment. Each report's
// call sign is <tag>#<number>, numbers counting from 0, so the test can tell
// whose report each is and in which order they came.

#include "decoder/decode_beacon.h"
#include "records/report_file.h"
#include "records/report_of_frame.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: append_reports <directory> <tag> <count>\n");
        return 2;
    }
    const QString directory = args[1];
    const QString tag = args[2];
    const int count = args[3].toInt();

    const QString beacon = QStringLiteral("C8331A007F6605010200B42DE6");
    ReportContent content = ReportOfFrame(QStringLiteral("2010-08-13"), QStringLiteral("21:38"),
                                                beacon, QString(), DecodeBeacon(beacon, QLocale::c()));

    std::printf("ready\n");
    std::fflush(stdout);
    std::string go;
    std::getline(std::cin, go);

    for (int i = 0; i < count; ++i) {
        content.CallSign = tag + u'#' + QString::number(i);
        const SaveResult result = AppendReport(directory, content);
        if (!result.Ok) {
            std::fprintf(stderr, "%s\n", qPrintable(result.Error));
            return 1;
        }
    }
    return 0;
}
