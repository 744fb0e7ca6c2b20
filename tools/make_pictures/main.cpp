// Writes the program's pictures into the directory named on the command line:
//   QT_QPA_PLATFORM=offscreen make_pictures <output directory>
// Everything is drawn from code, so the pictures can be remade at will and
// carry nobody else's artwork. Each picture the windows show comes twice: as
// designed for a 96-dpi screen, and as "<name>@2x" with twice the pixels for a
// screen of device pixel ratio 2. The desktop icons go into "icons/": the
// drawing as SVG and PNGs at the sizes of the hicolor icon theme.

#include "cubesat_emblem.h"
#include "cubesat_photo.h"
#include "status_marks.h"

#include <QByteArray>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>
#include <QStringList>
#include <QTextStream>

#include <array>

namespace {

/// Icon theme sizes the desktop asks for, from menus to the launcher grid.
constexpr std::array IconSizes{16, 24, 32, 48, 64, 128, 256};

/// The pictures the windows show, each drawn at a scale of 1 and of 2.
struct WindowPicture {
    const char *name;
    const char *suffix;
    QImage (*make)(int scale);
};

constexpr std::array WindowPictures{
    WindowPicture{"tick", ".png", &MakeTick},
    WindowPicture{"cross", ".png", &MakeCross},
    WindowPicture{"logo", ".png", &MakeLogo},
    WindowPicture{"cubesat", ".jpg", &MakeCubesatPhoto},
};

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

bool SaveText(const QByteArray &text, const QDir &dir, const QString &name, QTextStream &err)
{
    QSaveFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        err << "make_pictures: cannot write " << file.fileName() << ": " << file.errorString()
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
    const QString iconFolder = QStringLiteral("icons");
    if (!dir.mkpath(iconFolder)) {
        err << "make_pictures: cannot create " << dir.filePath(iconFolder) << Qt::endl;
        return 1;
    }
    const QDir icons(dir.filePath(iconFolder));

    for (const WindowPicture &picture : WindowPictures) {
        const QString name = QLatin1String(picture.name);
        const QString suffix = QLatin1String(picture.suffix);
        if (!SavePicture(picture.make(1), dir, name + suffix, err)
            || !SavePicture(picture.make(2), dir, name + QLatin1String("@2x") + suffix, err))
            return 1;
    }
    // The windows' own icon, compiled in; the desktop takes the theme's.
    if (!SavePicture(MakeIcon(IconDesignSize), dir, QStringLiteral("icon.png"), err))
        return 1;
    for (const int size : IconSizes) {
        if (!SavePicture(MakeIcon(size), icons, QStringLiteral("icon-%1.png").arg(size), err))
            return 1;
    }
    return SaveText(MakeIconSvg(), icons, QStringLiteral("icon.svg"), err) ? 0 : 1;
}
