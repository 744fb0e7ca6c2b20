// The cube diagram on a screen of device pixel ratio 2 (QT_SCALE_FACTOR=2,
// set by CTest): the retained image has the screen's pixels, so faces,
// outlines and labels are as sharp as the text.

#include "common/window_fixture.h"
#include "main_window/cube_diagram.h"
#include "main_window/cube_face.h"

#include <QtTest>

namespace {

/// A point inside each face, off its label, in 96-dpi coordinates.
const QHash<QString, QPoint> &Probes()
{
    static const QHash<QString, QPoint> probes{
        {"+Z", {92, 180}}, {"-Z", {92, 20}}, {"+X", {70, 40}},
        {"+Y", {150, 40}}, {"-Y", {70, 132}}, {"-X", {150, 150}},
    };
    return probes;
}

} // namespace

class TestCubeDiagramScaled : public QObject
{
    Q_OBJECT

private slots:
    void imageHasTheScreensPixels();
    void outlinesAreOneDrawingPixelWide();
    void labelsUseTheFinerPixels();
};

void TestCubeDiagramScaled::imageHasTheScreensPixels()
{
    WindowFixture f;
    auto *cube = f.Get<CubeDiagram>(QStringLiteral("Picture1"));
    QCOMPARE(cube->devicePixelRatioF(), 2.0);
    QTest::keyClicks(f.Beacon(), SampleBeacon);
    const QImage &image = cube->image();
    QCOMPARE(image.devicePixelRatio(), 2.0);
    QCOMPARE(image.size(), QSize(2 * CubeDiagram::Width, 2 * CubeDiagram::Height));
    // The same fills as at ratio 1, at the doubled places.
    const QHash<QString, QColor> fills{
        {"+Z", QColor(192, 192, 0)}, {"-Z", QColor(98, 98, 0)}, {"+X", Qt::black},
        {"+Y", QColor(255, 255, 0)}, {"-Y", Qt::black}, {"-X", QColor(255, 255, 0)},
    };
    for (auto it = fills.cbegin(); it != fills.cend(); ++it)
        QCOMPARE(QColor(image.pixel(Probes().value(it.key()) * 2)), it.value());
    // What the screen shows is the retained image itself, not an enlargement.
    const QImage shown = cube->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), image.size());
    QCOMPARE(shown, image.convertToFormat(QImage::Format_RGB32));
}

void TestCubeDiagramScaled::outlinesAreOneDrawingPixelWide()
{
    WindowFixture f;
    QTest::keyClicks(f.Beacon(), SampleBeacon);
    const QImage &image = f.Get<CubeDiagram>(QStringLiteral("Picture1"))->image();
    // The +X face (black fill) has a white outline; its left edge runs down
    // x = 60. At ratio 2 it covers device columns 120 and 121, and the fill
    // starts after it.
    const int y = 2 * 50;
    QCOMPARE(QColor(image.pixel(120, y)), QColor(Qt::white));
    QCOMPARE(QColor(image.pixel(121, y)), QColor(Qt::white));
    QCOMPARE(QColor(image.pixel(123, y)), QColor(Qt::black));
}

void TestCubeDiagramScaled::labelsUseTheFinerPixels()
{
    WindowFixture f;
    QTest::keyClicks(f.Beacon(), SampleBeacon);
    const QImage &image = f.Get<CubeDiagram>(QStringLiteral("Picture1"))->image();
    // A label drawn at the screen's pixels has detail an enlarged 96-dpi
    // drawing cannot have: somewhere in the "+X" label, two neighbouring
    // device pixels inside one 2 x 2 block differ.
    const CubeFace &plusX = PlusXFace;
    bool finer = false;
    for (int y = 2 * plusX.labelAt.y; y < 2 * (plusX.labelAt.y + 14) && !finer; y += 2) {
        for (int x = 2 * plusX.labelAt.x; x < 2 * (plusX.labelAt.x + 16) && !finer; x += 2)
            finer = image.pixel(x, y) != image.pixel(x + 1, y) || image.pixel(x, y) != image.pixel(x, y + 1);
    }
    QVERIFY(finer);
}

QTEST_MAIN(TestCubeDiagramScaled)
#include "tst_cube_diagram_scaled.moc"
