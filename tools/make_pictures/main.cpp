// Writes the program's pictures into the directory named on the command line:
//   QT_QPA_PLATFORM=offscreen make_pictures <output directory>
// Everything is drawn from code, so the pictures can be remade at will and
// carry nobody else's artwork.

#include "cubesat_emblem.h"
#include "cubesat_photo.h"
#include "status_marks.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QStringList>
#include <QTextStream>

namespace {

/// Saves one picture; JPEG quality only matters for the photograph.
bool SavePicture(const QImage &image, const QDir &dir, const QString &name, QTextStream &err)
{
    QImageWriter writer(dir.filePath(name));
    if (name.endsWith(QLatin1String(".jpg"))) {
        writer.setQuality(92);
        writer.setOptimizedWrite(true);
    }
    if (!writer.write(image)) {
        err << "make_pictures: cannot write " << writer.fileName() << ": " << writer.errorString()
            << Qt::endl;
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);

    const QStringList args = QGuiApplication::arguments();
    if (args.size() != 2) {
        err << "usage: make_pictures <output directory>" << Qt::endl;
        return 2;
    }

    // A substituted font would silently change the logo's layout, so a
    // missing one is an error rather than a fallback.
    const QStringList families = QFontDatabase::families();
    for (const QString &family : {LogoFontFamily(), LogoNarrowFontFamily()}) {
        if (!families.contains(family)) {
            err << "make_pictures: font \"" << family
                << "\" is missing (Debian: fonts-liberation)" << Qt::endl;
            return 1;
        }
    }

    QDir dir(args.at(1));
    if (!dir.mkpath(QStringLiteral("."))) {
        err << "make_pictures: cannot create " << args.at(1) << Qt::endl;
        return 1;
    }

    const bool ok = SavePicture(MakeTick(), dir, QStringLiteral("tick.png"), err)
                    && SavePicture(MakeCross(), dir, QStringLiteral("cross.png"), err)
                    && SavePicture(MakeLogo(), dir, QStringLiteral("logo.png"), err)
                    && SavePicture(MakeIcon(), dir, QStringLiteral("icon.png"), err)
                    && SavePicture(MakeCubesatPhoto(), dir, QStringLiteral("cubesat.jpg"), err);
    return ok ? 0 : 1;
}
