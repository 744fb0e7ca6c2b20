#pragma once

#include "common/window_fixture.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QString>
#include <QtTest>

#include <cstdlib>

/// The pictures the windows show, each with its "@2x" twin.
struct WindowPictureFile {
    const char *name;
    const char *plain;
    const char *sharp;
};

inline constexpr WindowPictureFile WindowPictureFiles[] = {
    {"tick", ":/resources/tick.png", ":/resources/tick@2x.png"},
    {"cross", ":/resources/cross.png", ":/resources/cross@2x.png"},
    {"logo", ":/resources/logo.png", ":/resources/logo@2x.png"},
    {"photograph", ":/resources/cubesat.jpg", ":/resources/cubesat@2x.jpg"},
};

/// Pixels compared as opaque RGB: the pictures are opaque, and the formats Qt
/// loads them in differ between PNG, JPEG and a grabbed widget.
inline QImage Opaque(const QImage &image)
{
    QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    rgb.setDevicePixelRatio(1.0);
    return rgb;
}

inline QImage Opaque(const QPixmap &pixmap)
{
    return Opaque(pixmap.toImage());
}

/// Mean difference per colour channel of two images of the same size, 0-255.
inline double MeanDifference(const QImage &a, const QImage &b)
{
    const QImage x = Opaque(a);
    const QImage y = Opaque(b);
    if (x.size() != y.size())
        return 255.0;
    qint64 sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q))
                   + std::abs(qBlue(p) - qBlue(q));
        }
    }
    return double(sum) / (3.0 * x.width() * x.height());
}

/// The main window's pictures, each shown as a user gets to see it: the logo
/// always, the tick after a complete entry, the cross after an incomplete one.
inline void AddShownPictureRows()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("sharp");
    QTest::addColumn<QString>("typed");

    QTest::newRow("logo") << "Image1" << ":/resources/logo.png" << ":/resources/logo@2x.png"
                          << QString();
    QTest::newRow("tick after a complete entry")
        << "Image3" << ":/resources/tick.png" << ":/resources/tick@2x.png" << SampleBeacon;
    QTest::newRow("cross after an incomplete entry")
        << "Image2" << ":/resources/cross.png" << ":/resources/cross@2x.png" << SampleBeacon.left(5);
}

/// Shows the row's picture in a main window on the test's screen and checks
/// that the label holds, and the screen shows, \a expected pixel for pixel at
/// the screen's device pixel ratio, in the label's unchanged 96-dpi place.
inline void CheckShownPicture(const QString &expected, qreal ratio)
{
    QFETCH(QString, control);
    QFETCH(QString, typed);

    WindowFixture f;
    auto *label = f.Get<QLabel>(control);
    const QSize place = label->size();
    QTest::keyClicks(f.Beacon(), typed);
    QVERIFY(label->isVisible());
    QCOMPARE(label->devicePixelRatioF(), ratio);

    const QPixmap held = label->pixmap();
    QCOMPARE(held.devicePixelRatio(), ratio);
    QCOMPARE(held.size(), place * ratio);
    QCOMPARE(held.deviceIndependentSize(), QSizeF(place));
    const QImage picture(expected);
    QCOMPARE(Opaque(held), Opaque(picture));

    const QImage shown = label->grab().toImage();
    QCOMPARE(shown.size(), place * ratio);
    QCOMPARE(Opaque(shown), Opaque(picture));
    QCOMPARE(label->size(), place);
}
