#include "widgets/window_placement.h"

#include <QSettings>
#include <QtTest>

namespace {

/// The main window's frame and, in its client area, the controls to keep in
/// view (box, tick, Save), as on the program's screens; the title bar and
/// menu bar take the first 41 pixels.
constexpr QSize MainFrame(650, 389);
QList<QRect> KeptAt(const QPoint &frame)
{
    const QPoint client = frame + QPoint(1, 41);
    return {QRect(80, 37, 297, 22).translated(client), QRect(384, 24, 48, 48).translated(client),
            QRect(576, 304, 65, 33).translated(client)};
}

QRect Centred(const QSize &size, const QRect &screen)
{
    QRect rect(QPoint(0, 0), size);
    rect.moveCenter(screen.center());
    return rect;
}

} // namespace

class TestWindowPlacement : public QObject
{
    Q_OBJECT

private slots:
    void newWindowLeavesTheMainWindowFree_data();
    void newWindowLeavesTheMainWindowFree();
    void placeIsRemembered();
};

void TestWindowPlacement::newWindowLeavesTheMainWindowFree_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QList<QRect>>("others");
    // "beside": clear of the main window; "apart": of the other windows too;
    // "kept": clear of the main window's controls only
    QTest::addColumn<QString>("expected");

    const QSize listen(845, 660);
    const QSize listenMinimum(708, 500);
    const QSize history(1042, 700);
    const QSize historyMinimum(600, 350);
    QTest::newRow("Listen, 1920x1080: beside, the main window moved") << QSize(1920, 1080) << listen << listenMinimum
                                                                    << QList<QRect>() << "beside";
    QTest::newRow("Listen, 1280x1024") << QSize(1280, 1024) << listen << listenMinimum << QList<QRect>() << "beside";
    QTest::newRow("Listen, 1366x768: smaller, beside") << QSize(1366, 768) << listen << listenMinimum
                                                       << QList<QRect>() << "beside";
    QTest::newRow("History beside Listen, 1920x1080")
        << QSize(1920, 1080) << history << historyMinimum << QList<QRect>{QRect(658, 0, 845, 660)} << "apart";
    QTest::newRow("History, 1366x768, Listen open") << QSize(1366, 768) << history << historyMinimum
                                                    << QList<QRect>{QRect(658, 0, 708, 560)} << "beside";
    QTest::newRow("Listen, 800x600: over the main window, its controls in view")
        << QSize(800, 600) << listen << QSize(300, 200) << QList<QRect>() << "kept";
}

void TestWindowPlacement::newWindowLeavesTheMainWindowFree()
{
    QFETCH(QSize, screen);
    QFETCH(QSize, window);
    QFETCH(QSize, minimum);
    QFETCH(QList<QRect>, others);
    QFETCH(QString, expected);
    const QRect available(QPoint(0, 0), screen);
    const QRect anchor = others.isEmpty() ? Centred(MainFrame, available) : QRect(QPoint(0, 0), MainFrame);
    QRect moved;
    const QRect placed = WindowPlacement::Choose(window, minimum, anchor, others, KeptAt(anchor.topLeft()), available,
                                                 others.isEmpty(), moved);
    const QRect main = moved.isEmpty() ? anchor : moved;
    QVERIFY2(available.contains(placed), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(placed.x()).arg(placed.y())
                                                        .arg(placed.width()).arg(placed.height())));
    // Never smaller than the window can be.
    QVERIFY(placed.width() >= minimum.width() && placed.height() >= minimum.height());
    if (expected != QStringLiteral("kept"))
        QVERIFY(!placed.intersects(main));
    if (expected == QStringLiteral("apart")) {
        for (const QRect &other : others)
            QVERIFY(!placed.intersects(other));
        // Smaller to stay apart, but not below half its size.
        QVERIFY(2 * qint64(placed.width()) * placed.height() >= qint64(window.width()) * window.height());
    }
    for (const QRect &control : KeptAt(main.topLeft()))
        QVERIFY(!placed.intersects(control));
}

void TestWindowPlacement::placeIsRemembered()
{
    QWidget main;
    main.setObjectName(QStringLiteral("Main"));
    main.resize(400, 300);
    main.move(0, 0);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QSettings().remove(QStringLiteral("windows"));

    QPoint chosen;
    for (int opening = 0; opening < 2; ++opening) {
        auto *window = new QWidget;
        window->setObjectName(QStringLiteral("Other"));
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->resize(200, 150);
        WindowPlacement::ShowNew(window, WindowAnchor{&main, {}});
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(!window->frameGeometry().intersects(main.frameGeometry()));
        if (opening == 0) {
            // The user moves it elsewhere and closes it.
            chosen = window->pos() + QPoint(30, 40);
            window->move(chosen);
        } else {
            QCOMPARE(window->pos(), chosen);
        }
        window->close();
    }
}

QTEST_MAIN(TestWindowPlacement)
#include "tst_window_placement.moc"
