#include "cli/run_tarnel_decode.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarnel-decode"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TARNEL_VERSION));
    return RunTarnelDecode(QCoreApplication::arguments(), QCoreApplication::applicationDirPath());
}
