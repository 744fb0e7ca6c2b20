#include "common/window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {

/// Whether a shared library whose file name contains name is mapped into
/// this process.
bool IsMapped(const char *name)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        qFatal("cannot read /proc/self/maps");
    return maps.readAll().contains(name);
}

/// The module's own: the store, the plot, and sharing's network access,
/// which a user who never opens the history never loads.
constexpr const char *LateLibraries[] = {"libQt6Sql", "libQt6Charts", "libQt6Network"};

} // namespace

class TestHistoryLazyLoad : public QObject
{
    Q_OBJECT

private slots:
    void historyLibrariesLoadOnFirstUse();
};

void TestHistoryLazyLoad::historyLibrariesLoadOnFirstUse()
{
    InFolder here;
    QTemporaryDir folder;
    WindowFixture f;
    f.app->setHistoryPath(folder.filePath(QStringLiteral("history.sqlite")));
    QTest::keyClicks(f.Beacon(), SampleBeacon);
    for (const char *library : LateLibraries)
        QVERIFY2(!IsMapped(library), library);

    f.Get<QAction>(QStringLiteral("MenuHistory"))->trigger();
    QWidget *history = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QStringLiteral("HistoryWindow") && widget->isVisible())
            history = widget;
    }
    QVERIFY(history);
    QVERIFY(!f.window->findChild<QWidget *>(QStringLiteral("NoteMessage")));
    for (const char *library : LateLibraries)
        QVERIFY2(IsMapped(library), library);
    history->close();
}

QTEST_MAIN(TestHistoryLazyLoad)
#include "tst_history_lazy_load.moc"
