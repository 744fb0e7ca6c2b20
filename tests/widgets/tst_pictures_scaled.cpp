// The pictures on a screen of device pixel ratio 2 (QT_SCALE_FACTOR=2, set by
// CTest): each is shown from its "@2x" twin at the screen's own pixels, so it
// is as sharp as the text, in the same 96-dpi place as on a plain screen.

#include "info_window/info_window.h"
#include "picture_checks.h"

#include <QtTest>

class TestPicturesScaled : public QObject
{
    Q_OBJECT

private slots:
    void windowShowsTheTwin_data() { AddShownPictureRows(); }
    void windowShowsTheTwin();
    void photographIsStretchedFromItsTwin();
};

void TestPicturesScaled::windowShowsTheTwin()
{
    QFETCH(QString, sharp);
    CheckShownPicture(sharp, 2.0);
}

void TestPicturesScaled::photographIsStretchedFromItsTwin()
{
    InfoWindow *window = InfoWindow::showInfo();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto *photo = window->findChild<QLabel *>(QStringLiteral("Image1"));
    QVERIFY(photo);
    const QPixmap held = photo->pixmap();
    QCOMPARE(held.devicePixelRatio(), 2.0);
    QCOMPARE(held.size(), QSize(400, 374));
    QCOMPARE(Opaque(held), Opaque(QImage(QStringLiteral(":/resources/cubesat@2x.jpg"))));

    // The 191 x 191 box inside the border is 382 x 382 screen pixels, filled
    // from the twin; the plain photograph enlarged is visibly softer (a mean
    // difference of about 3 from the twin's stretch).
    const QRect inner = photo->contentsRect();
    const QImage shown = photo->grab(inner).toImage();
    const QSize pixels = inner.size() * 2;
    QCOMPARE(shown.size(), pixels);
    const auto stretched = [&](const char *file) {
        return QImage(QString::fromLatin1(file))
            .scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    const double fromTwin = MeanDifference(shown, stretched(":/resources/cubesat@2x.jpg"));
    const double fromPlain = MeanDifference(shown, stretched(":/resources/cubesat.jpg"));
    QVERIFY2(fromTwin < 1.0 && fromTwin < fromPlain / 2,
             qPrintable(QStringLiteral("twin %1, plain %2").arg(fromTwin).arg(fromPlain)));
    window->close();
}

QTEST_MAIN(TestPicturesScaled)
#include "tst_pictures_scaled.moc"
