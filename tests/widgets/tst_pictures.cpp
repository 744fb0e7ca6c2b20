// The pictures on a 96-dpi screen, where the windows must look exactly as they
// always have, and LoadPicture at the ratios other screens have.

#include "picture_checks.h"
#include "widgets/controls.h"

#include <QtTest>

class TestPictures : public QObject
{
    Q_OBJECT

private slots:
    void twinIsTheSamePictureWithTwiceThePixels_data();
    void twinIsTheSamePictureWithTwiceThePixels();
    void loadPicture_data();
    void loadPicture();
    void windowShowsThePlainPicture_data() { AddShownPictureRows(); }
    void windowShowsThePlainPicture();
};

void TestPictures::twinIsTheSamePictureWithTwiceThePixels_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("sharp");
    for (const WindowPictureFile &file : WindowPictureFiles)
        QTest::newRow(file.name) << QString::fromLatin1(file.plain) << QString::fromLatin1(file.sharp);
}

void TestPictures::twinIsTheSamePictureWithTwiceThePixels()
{
    QFETCH(QString, plain);
    QFETCH(QString, sharp);
    const QImage small(plain);
    const QImage large(sharp);
    QVERIFY2(!small.isNull(), qPrintable(plain));
    QVERIFY2(!large.isNull(), qPrintable(sharp));
    QCOMPARE(large.size(), 2 * small.size());

    // Brought down to the plain picture's pixels the twin is that picture, up
    // to anti-aliasing, text hinting and JPEG grain (at most 3.5 today, the
    // logo's text); a stale or swapped twin is far off (the tick against the
    // cross differs by 39).
    const QImage reduced = large.scaled(small.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double difference = MeanDifference(reduced, small);
    QVERIFY2(difference < 6.0, qPrintable(QString::number(difference)));
}

void TestPictures::loadPicture_data()
{
    QTest::addColumn<QString>("resource");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<qreal>("pixmapRatio");
    QTest::addColumn<QString>("sameAs"); // a file it equals pixel for pixel, if any

    QTest::newRow("ratio 1: the plain picture")
        << ":/resources/tick.png" << 1.0 << QSize(48, 48) << 1.0 << ":/resources/tick.png";
    QTest::newRow("ratio 2: the twin as it is")
        << ":/resources/tick.png" << 2.0 << QSize(96, 96) << 2.0 << ":/resources/tick@2x.png";
    QTest::newRow("ratio 2, JPEG photograph")
        << ":/resources/cubesat.jpg" << 2.0 << QSize(400, 374) << 2.0
        << ":/resources/cubesat@2x.jpg";
    QTest::newRow("ratio 1.5: the twin brought down to the screen's pixels")
        << ":/resources/logo.png" << 1.5 << QSize(216, 57) << 1.5 << QString();
    QTest::newRow("ratio 3: the twin brought up to the screen's pixels")
        << ":/resources/cross.png" << 3.0 << QSize(144, 144) << 3.0 << QString();
    QTest::newRow("no twin: the plain picture, enlarged by Qt")
        << ":/resources/icon.png" << 2.0 << QSize(32, 32) << 1.0 << ":/resources/icon.png";
}

void TestPictures::loadPicture()
{
    QFETCH(QString, resource);
    QFETCH(qreal, ratio);
    QFETCH(QSize, pixels);
    QFETCH(qreal, pixmapRatio);
    QFETCH(QString, sameAs);

    const QPixmap picture = LoadPicture(resource, ratio);
    QCOMPARE(picture.size(), pixels);
    QCOMPARE(picture.devicePixelRatio(), pixmapRatio);
    // Whatever the screen, the picture keeps its size in 96-dpi pixels.
    QCOMPARE(picture.deviceIndependentSize(), QSizeF(QImage(resource).size()));
    if (!sameAs.isEmpty())
        QCOMPARE(picture.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 QImage(sameAs).convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

void TestPictures::windowShowsThePlainPicture()
{
    QFETCH(QString, plain);
    CheckShownPicture(plain, 1.0);
}

QTEST_MAIN(TestPictures)
#include "tst_pictures.moc"
