#include "common/window_fixture.h"

#include "main_window/cube_diagram.h"
#include "main_window/cube_face.h"
#include "main_window/panel_colours.h"

#include <QPolygon>
#include <QRadioButton>

namespace {

/// A point well inside each face, clear of its label and outline.
QPoint Probe(const QString &label)
{
    static const QHash<QString, QPoint> probes{
        {"+Z", {92, 180}}, {"-Z", {92, 20}}, {"+X", {70, 40}},
        {"+Y", {150, 40}}, {"-Y", {70, 132}}, {"-X", {150, 150}},
    };
    return probes.value(label);
}

const CubeFace &Face(const QString &label)
{
    for (const CubeFace &face : CubeFaces) {
        if (QString::fromLatin1(face.label) == label)
            return face;
    }
    qFatal("no face %s", qPrintable(label));
}

/// Pixels inside the face's label box, off the outline, that are nearer the
/// label colour than the fill: the label was drawn there in that colour
/// (glyph edges are anti-aliased, so exact matches alone are too few).
int LabelPixels(const QImage &image, const CubeFace &face, QRgb colour, QRgb fill)
{
    auto distance = [](QRgb a, QRgb b) {
        return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
    };
    QPolygon polygon;
    for (const FacePoint &p : face.corners)
        polygon << QPoint(p.x, p.y);
    auto inside = [&](int x, int y) { return polygon.containsPoint({x, y}, Qt::OddEvenFill); };
    int count = 0;
    for (int y = face.labelAt.y; y < face.labelAt.y + 16; ++y) {
        for (int x = face.labelAt.x; x < face.labelAt.x + 20; ++x) {
            if (inside(x - 1, y) && inside(x + 1, y) && inside(x, y - 1) && inside(x, y + 1)
                && distance(image.pixel(x, y), colour) < distance(image.pixel(x, y), fill))
                ++count;
        }
    }
    return count;
}

const QImage &DiagramImage(const WindowFixture &f)
{
    return f.Get<CubeDiagram>(QStringLiteral("Picture1"))->image();
}

} // namespace

class TestCubeDiagram : public QObject
{
    Q_OBJECT

private slots:
    void colourSchemes_data();
    void colourSchemes();
    void labelThreshold_data();
    void labelThreshold();
    void backgroundOnlyBeforeFirstChange();
    void facesAfterABeacon_data();
    void facesAfterABeacon();
    void singleDigitPanel();
    void emptyTextPaintsOnlyPlusX();
    void laterFaceWinsSharedOutline_data();
    void laterFaceWinsSharedOutline();
    void imageKeptAcrossHideAndShow();
    void schemeButtonsRepaintPanels();
};

void TestCubeDiagram::colourSchemes_data()
{
    QTest::addColumn<double>("current");
    QTest::addColumn<QColor>("light");
    QTest::addColumn<QColor>("byCurrent");
    QTest::newRow("zero: black in both schemes") << 0.0 << QColor(0, 0, 0) << QColor(0, 0, 0);
    QTest::newRow("smallest step") << 6.27 << QColor(4, 4, 0) << QColor(253, 2, 0);
    QTest::newRow("halves go to even: 25.5 and 229.5") << 100.0 << QColor(60, 60, 0) << QColor(230, 26, 0);
    QTest::newRow("single digit F") << 94.12 << QColor(56, 56, 0) << QColor(231, 24, 0);
    QTest::newRow("320 mA is 0xC0C0 in light") << 320.0 << QColor(192, 192, 0) << QColor(173, 82, 0);
    QTest::newRow("313.73 mA") << 313.73 << QColor(188, 188, 0) << QColor(175, 80, 0);
    QTest::newRow("424.17 mA reaches yellow") << 424.17 << QColor(255, 255, 0) << QColor(147, 108, 0);
    QTest::newRow("425 mA") << 425.0 << QColor(255, 255, 0) << QColor(147, 108, 0);
    QTest::newRow("752.94 mA") << 752.94 << QColor(255, 255, 0) << QColor(63, 192, 0);
    QTest::newRow("759.22 mA") << 759.22 << QColor(255, 255, 0) << QColor(61, 194, 0);
    QTest::newRow("1000 mA is pure green") << 1000.0 << QColor(255, 255, 0) << QColor(0, 255, 0);
    QTest::newRow("1600 mA: channels limited") << 1600.0 << QColor(255, 255, 0) << QColor(153, 255, 0);
}

void TestCubeDiagram::colourSchemes()
{
    QFETCH(double, current);
    QFETCH(QColor, light);
    QFETCH(QColor, byCurrent);
    QCOMPARE(LightColor(current), Colours::FromRgb(light.red(), light.green(), light.blue()));
    QCOMPARE(CurrentColor(current),
             Colours::FromRgb(byCurrent.red(), byCurrent.green(), byCurrent.blue()));
}

void TestCubeDiagram::labelThreshold_data()
{
    QTest::addColumn<uint>("fill");
    QTest::addColumn<uint>("label");
    QTest::newRow("0xC0C0 is black") << uint(0xC0C0) << uint(Colours::Black);
    QTest::newRow("one below is white") << uint(49343) << uint(Colours::White);
    QTest::newRow("313.73 mA light is white") << uint(LightColor(313.73)) << uint(Colours::White);
    QTest::newRow("752.94 mA current is white") << uint(CurrentColor(752.94)) << uint(Colours::White);
    QTest::newRow("759.22 mA current is black") << uint(CurrentColor(759.22)) << uint(Colours::Black);
    QTest::newRow("yellow is black") << uint(Colours::Yellow) << uint(Colours::Black);
    QTest::newRow("red is white") << uint(Colours::Red) << uint(Colours::White);
}

void TestCubeDiagram::labelThreshold()
{
    QFETCH(uint, fill);
    QFETCH(uint, label);
    QCOMPARE(LabelColour(fill), Colour(label));
}

void TestCubeDiagram::backgroundOnlyBeforeFirstChange()
{
    WindowFixture f;
    const QImage &image = DiagramImage(f);
    QCOMPARE(image.size(), QSize(225, 209));
    QImage background(image.size(), image.format());
    background.fill(QColor(0xE0, 0xE0, 0xE0));
    QCOMPARE(image, background);
}

void TestCubeDiagram::facesAfterABeacon_data()
{
    QTest::addColumn<QString>("beacon");
    QTest::addColumn<QString>("face");
    QTest::addColumn<QColor>("fill");
    QTest::addColumn<QColor>("label");
    const QColor black(0, 0, 0), white(255, 255, 255), yellow(255, 255, 0);
    QTest::newRow("sample +Z at 320 mA") << SampleBeacon << "+Z" << QColor(192, 192, 0) << black;
    QTest::newRow("sample -Z at 163.14 mA") << SampleBeacon << "-Z" << QColor(98, 98, 0) << white;
    QTest::newRow("sample +X always black") << SampleBeacon << "+X" << black << white;
    QTest::newRow("sample +Y at 640 mA") << SampleBeacon << "+Y" << yellow << black;
    QTest::newRow("sample -Y at 0 mA") << SampleBeacon << "-Y" << black << white;
    QTest::newRow("sample -X at 796.86 mA") << SampleBeacon << "-X" << yellow << black;
    const QString allF(26, u'F');
    for (const char *face : {"+Z", "-Z", "+Y", "-Y", "-X"})
        QTest::newRow(qPrintable(QStringLiteral("26 F, %1 yellow").arg(face)))
            << allF << face << yellow << black;
    for (const char *face : {"+Z", "-Z", "+X", "+Y", "-Y", "-X"})
        QTest::newRow(qPrintable(QStringLiteral("first character, %1 black").arg(face)))
            << "C" << face << black << white;
    QTest::newRow("32 gives 313.73 mA, white label")
        << "0032" << "+Z" << QColor(188, 188, 0) << white;
    QTest::newRow("33 gives 0xC0C0, black label") << "0033" << "+Z" << QColor(192, 192, 0) << black;
}

void TestCubeDiagram::facesAfterABeacon()
{
    QFETCH(QString, beacon);
    QFETCH(QString, face);
    QFETCH(QColor, fill);
    QFETCH(QColor, label);
    WindowFixture f;
    QTest::keyClicks(f.Beacon(), beacon);
    const QImage &image = DiagramImage(f);
    QCOMPARE(QColor(image.pixel(Probe(face))), fill);
    const CubeFace &cubeFace = Face(face);
    // The outline runs through the corner pixels, in the label colour; the
    // probed corner is one no face painted later shares.
    static const QHash<QString, int> ownCorner{{"+Z", 1}, {"-Z", 3}, {"+X", 1},
                                               {"+Y", 1}, {"-Y", 0}, {"-X", 3}};
    const FacePoint corner = cubeFace.corners[std::size_t(ownCorner.value(face))];
    QCOMPARE(QColor(image.pixel(corner.x, corner.y)), label);
    QVERIFY2(LabelPixels(image, cubeFace, label.rgb(), fill.rgb()) >= 8,
             "label not drawn in its colour");
}

void TestCubeDiagram::singleDigitPanel()
{
    WindowFixture f;
    QTest::keyClicks(f.Beacon(), QStringLiteral("00F"));
    QCOMPARE(f.Value(1)->text(), QStringLiteral("94.12"));
    QCOMPARE(QColor(DiagramImage(f).pixel(Probe("+Z"))), QColor(56, 56, 0));
    QVERIFY(LabelPixels(DiagramImage(f), Face("+Z"), qRgb(255, 255, 255), qRgb(56, 56, 0)) >= 8);
}

void TestCubeDiagram::emptyTextPaintsOnlyPlusX()
{
    WindowFixture f;
    QTest::keyClicks(f.Beacon(), SampleBeacon);
    const QImage before = DiagramImage(f);
    QTest::keyClick(f.Beacon(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(f.Beacon(), Qt::Key_Delete);
    QVERIFY(f.Beacon()->text().isEmpty());
    // One change to the empty text repaints "+X" alone: its outline now wins
    // the edges it shares, and nothing outside it changes.
    const QImage &after = DiagramImage(f);
    const QRect plusX(60, 20, 51, 71);
    int changed = 0;
    for (int y = 0; y < after.height(); ++y) {
        for (int x = 0; x < after.width(); ++x) {
            if (after.pixel(x, y) != before.pixel(x, y)) {
                QVERIFY2(plusX.contains(x, y), qPrintable(QStringLiteral("(%1, %2) changed").arg(x).arg(y)));
                ++changed;
            }
        }
    }
    QVERIFY(changed > 0);
    QCOMPARE(after.pixel(110, 60), qRgb(255, 255, 255));
    QCOMPARE(QColor(after.pixel(Probe("+Z"))), QColor(192, 192, 0));
    QCOMPARE(QColor(after.pixel(Probe("+Y"))), QColor(255, 255, 0));
}

void TestCubeDiagram::laterFaceWinsSharedOutline_data()
{
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<QColor>("colour");
    // With the sample beacon: +X and -Y have white outlines (black fill), +Z,
    // +Y and -X black ones. Faces are painted +X, +Z, -Z, -Y, -X, +Y.
    QTest::newRow("+Y after +X on x = 110") << QPoint(110, 60) << QColor(0, 0, 0);
    QTest::newRow("-X after -Y on x = 110") << QPoint(110, 140) << QColor(0, 0, 0);
    QTest::newRow("-Y after +Z at their shared corner") << QPoint(60, 180) << QColor(255, 255, 255);
    QTest::newRow("-X last at the three-face corner") << QPoint(110, 170) << QColor(0, 0, 0);
    QTest::newRow("+Y after -Z at their shared corner") << QPoint(160, 20) << QColor(0, 0, 0);
}

void TestCubeDiagram::laterFaceWinsSharedOutline()
{
    QFETCH(QPoint, pixel);
    QFETCH(QColor, colour);
    WindowFixture f;
    QTest::keyClicks(f.Beacon(), SampleBeacon);
    QCOMPARE(QColor(DiagramImage(f).pixel(pixel)), colour);
}

void TestCubeDiagram::imageKeptAcrossHideAndShow()
{
    WindowFixture f;
    QTest::keyClicks(f.Beacon(), SampleBeacon);
    auto *area = f.Get<CubeDiagram>(QStringLiteral("Picture1"));
    const QImage painted = area->image();
    QCOMPARE(area->grab().toImage().convertToFormat(QImage::Format_RGB32), painted);

    f.window->showMinimized();
    f.window->hide();
    QTest::qWait(10);
    f.window->showNormal();
    QVERIFY(QTest::qWaitForWindowExposed(f.window));
    QCOMPARE(area->image(), painted);
    QCOMPARE(area->grab().toImage().convertToFormat(QImage::Format_RGB32), painted);
}

void TestCubeDiagram::schemeButtonsRepaintPanels()
{
    WindowFixture f;
    QTest::keyClicks(f.Beacon(), SampleBeacon);
    auto *light = f.Get<QRadioButton>(QStringLiteral("Option1"));
    auto *current = f.Get<QRadioButton>(QStringLiteral("Option2"));
    QVERIFY(light->isChecked());

    current->click();
    QVERIFY(current->isChecked() && !light->isChecked());
    const QImage &image = DiagramImage(f);
    QCOMPARE(QColor(image.pixel(Probe("+Z"))), QColor(173, 82, 0));   // 320 mA
    QCOMPARE(QColor(image.pixel(Probe("-Y"))), QColor(0, 0, 0));      // exactly 0: black
    QCOMPARE(QColor(image.pixel(Probe("+Y"))), QColor(92, 163, 0));   // 640 mA
    QCOMPARE(QColor(image.pixel(Probe("+X"))), QColor(0, 0, 0));
    QCOMPARE(f.Value(1)->text(), QStringLiteral("320.00"));

    light->click();
    QCOMPARE(QColor(image.pixel(Probe("+Z"))), QColor(192, 192, 0));

    // After the focus handler shows "...", a scheme click writes the panel
    // fields again from the beacon text, and only those.
    f.Beacon()->setText(SampleBeacon);
    for (int i = 0; i < 14; ++i)
        f.Value(i)->setText(QStringLiteral("..."));
    current->click();
    QCOMPARE(f.Values(), (QStringList{"...", "320.00", "640.00", "796.86", "0.00", "163.14", "...",
                                      "...", "...", "...", "...", "...", "...", "..."}));
}

QTEST_MAIN(TestCubeDiagram)
#include "tst_cube_diagram.moc"
