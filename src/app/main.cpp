#include "app/decoder_app.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tarnel-decoder"));

    DecoderApp app;
    app.show();
    return QApplication::exec();
}
