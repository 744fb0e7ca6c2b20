#include "share_settings_scope.h"

#include "common/tab_walk.h"

#include "history_window/share_settings_window.h"
#include "records/settings_file.h"
#include "share/share_settings_file.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <algorithm>

#include <sys/stat.h>

using namespace Fixtures;

namespace {

/// The entries of a complete, valid configuration, by field object name.
const QList<std::pair<const char *, const char *>> ValidEntries{
    {"CallSignEdit", "dl1abc"}, {"LocatorEdit", "JN49fr"},   {"LatitudeEdit", ""},
    {"LongitudeEdit", ""},      {"ServerUrlEdit", "https://db.example.org/api/telemetry/"},
    {"NoradIdEdit", "99001"},
};

template<typename T = QWidget>
T *Get(QWidget &window, const QString &name)
{
    T *widget = window.findChild<T *>(name);
    if (!widget)
        qFatal("no control named %s", qPrintable(name));
    return widget;
}

void Fill(QWidget &window, bool share)
{
    Get<QCheckBox>(window, QStringLiteral("ShareCheck"))->setChecked(share);
    for (const auto &[name, text] : ValidEntries)
        Get<QLineEdit>(window, QString::fromLatin1(name))->setText(QString::fromLatin1(text));
}

} // namespace

class TestShareSettingsWindow : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_scope = std::make_unique<SettingsScope>(); }
    void cleanup() { m_scope.reset(); }

    void invalidEntryIsRefusedBesideItsField_data();
    void invalidEntryIsRefusedBesideItsField();
    void validEntriesAreStoredAndReadBack();
    void callSignPrefilledOnlyWhenNoneStored();
    void refusedStoredEntryShownForWhatItIs();
    void settingsFileNotRegularIsRefused();
    void escapeCloses();
    void keyboardReachesEveryControlInReadingOrder();

private:
    std::unique_ptr<SettingsScope> m_scope;
};

void TestShareSettingsWindow::invalidEntryIsRefusedBesideItsField_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("problemLabel");
    QTest::addColumn<QString>("problemStart");

    QTest::newRow("locator of an odd length") << "LocatorEdit" << "JN49f" << "LocatorProblem" << "Locator:";
    QTest::newRow("locator out of the grid") << "LocatorEdit" << "ZZ99" << "LocatorProblem" << "Locator:";
    QTest::newRow("server URL with another scheme (ftp:)")
        << "ServerUrlEdit" << "ftp://db.example.org/" << "ServerUrlProblem" << "Server URL:";
    QTest::newRow("call sign with a space") << "CallSignEdit" << "DL 1ABC" << "CallSignProblem" << "Call sign:";
    QTest::newRow("call sign without a digit") << "CallSignEdit" << "DLABC" << "CallSignProblem" << "Call sign:";
    QTest::newRow("NORAD ID not a number") << "NoradIdEdit" << "99O01" << "NoradIdProblem" << "NORAD ID:";
}

void TestShareSettingsWindow::invalidEntryIsRefusedBesideItsField()
{
    QFETCH(QString, field);
    QFETCH(QString, entry);
    QFETCH(QString, problemLabel);
    QFETCH(QString, problemStart);
    ShareSettingsWindow window(QStringLiteral("K1ABC"));
    QSignalSpy saved(&window, &ShareSettingsWindow::saved);
    Fill(window, true);
    Get<QLineEdit>(window, field)->setText(entry);

    QTest::mouseClick(Get<QPushButton>(window, QStringLiteral("SaveButton")), Qt::LeftButton);

    const QString problem = Get<QLabel>(window, problemLabel)->text();
    QVERIFY2(problem.startsWith(problemStart), qPrintable(problem));
    QCOMPARE(Get<QLabel>(window, problemLabel)->textFormat(), Qt::PlainText);
    // Only the field at fault is marked.
    for (const char *other : {"CallSignProblem", "LatitudeProblem", "LongitudeProblem", "LocatorProblem",
                              "ServerUrlProblem", "NoradIdProblem"}) {
        if (QString::fromLatin1(other) != problemLabel)
            QVERIFY2(Get<QLabel>(window, QString::fromLatin1(other))->text().isEmpty(), other);
    }
    QCOMPARE(saved.count(), 0);
    QCOMPARE(m_scope->settings()->allKeys(), QStringList());
}

void TestShareSettingsWindow::validEntriesAreStoredAndReadBack()
{
    {
        ShareSettingsWindow window(QStringLiteral("K1ABC"));
        QSignalSpy saved(&window, &ShareSettingsWindow::saved);
        Fill(window, true);
        // A refused try first: its problems go once the entries are right.
        Get<QLineEdit>(window, QStringLiteral("LocatorEdit"))->setText(QStringLiteral("JN4"));
        QVERIFY(!window.save());
        Get<QLineEdit>(window, QStringLiteral("LocatorEdit"))->setText(QStringLiteral("JN49fr"));
        QVERIFY(window.save());
        QCOMPARE(Get<QLabel>(window, QStringLiteral("LocatorProblem"))->text(), QString());
        QCOMPARE(saved.count(), 1);
        QVERIFY(saved.first().first().value<ShareSettings>().Ready());
    }

    const ShareSettingsParse stored = LoadShareSettings(*m_scope->settings());
    QVERIFY(stored.Ok());
    QVERIFY(stored.Settings.Ready());
    QCOMPARE(stored.Settings.CallSign, QStringLiteral("DL1ABC"));
    QCOMPARE(stored.Settings.Locator, QStringLiteral("JN49FR"));
    QCOMPARE(stored.Settings.ServerUrl, QUrl(QStringLiteral("https://db.example.org/api/telemetry/")));
    QCOMPARE(stored.Settings.NoradId, 99001);

    // A new window shows what is stored.
    ShareSettingsWindow again(QStringLiteral("K1ABC"));
    QVERIFY(Get<QCheckBox>(again, QStringLiteral("ShareCheck"))->isChecked());
    QCOMPARE(Get<QLineEdit>(again, QStringLiteral("CallSignEdit"))->text(), QStringLiteral("DL1ABC"));
    QCOMPARE(Get<QLineEdit>(again, QStringLiteral("LocatorEdit"))->text(), QStringLiteral("JN49FR"));
    QCOMPARE(Get<QLineEdit>(again, QStringLiteral("NoradIdEdit"))->text(), QStringLiteral("99001"));
}

void TestShareSettingsWindow::callSignPrefilledOnlyWhenNoneStored()
{
    {
        ShareSettingsWindow fresh(QStringLiteral("k1abc"));
        QVERIFY(!Get<QCheckBox>(fresh, QStringLiteral("ShareCheck"))->isChecked());
        QCOMPARE(Get<QLineEdit>(fresh, QStringLiteral("CallSignEdit"))->text(), QStringLiteral("K1ABC"));
    }
    ShareSettings stored;
    stored.CallSign = QStringLiteral("DL1ABC");
    m_scope->store(stored);
    ShareSettingsWindow window(QStringLiteral("K1ABC"));
    QCOMPARE(Get<QLineEdit>(window, QStringLiteral("CallSignEdit"))->text(), QStringLiteral("DL1ABC"));
}

void TestShareSettingsWindow::refusedStoredEntryShownForWhatItIs()
{
    // Edited by hand: a password in the address would go with every frame.
    m_scope->settings()->setValue(QStringLiteral("share/serverUrl"),
                                  QStringLiteral("https://user:secret@db.example.org/api/"));
    ShareSettingsWindow window(QStringLiteral("K1ABC"));
    QCOMPARE(Get<QLineEdit>(window, QStringLiteral("ServerUrlEdit"))->text(),
             QStringLiteral("https://user:secret@db.example.org/api/"));
    const QString problem = Get<QLabel>(window, QStringLiteral("ServerUrlProblem"))->text();
    QVERIFY2(problem.contains(QStringLiteral("user name or password")), qPrintable(problem));
}

void TestShareSettingsWindow::settingsFileNotRegularIsRefused()
{
    const QString path = SettingsFilePath();
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);

    // Opens at once (reading the FIFO would wait for a writer for ever) and
    // says why nothing is shown.
    ShareSettingsWindow window(QStringLiteral("K1ABC"));
    QSignalSpy saved(&window, &ShareSettingsWindow::saved);
    auto *message = Get<QLabel>(window, QStringLiteral("SettingsMessage"));
    QVERIFY2(message->text().endsWith(QStringLiteral(" is a pipe (FIFO), not a regular file.")),
             qPrintable(message->text()));
    Fill(window, true);
    QVERIFY(!window.save());
    QVERIFY2(message->text().startsWith(QStringLiteral("Nothing was stored. The sharing settings file ")),
             qPrintable(message->text()));
    QCOMPARE(saved.count(), 0);
    QVERIFY(QFileInfo(path).exists() && !QFileInfo(path).isFile());
}

void TestShareSettingsWindow::escapeCloses()
{
    auto *window = new ShareSettingsWindow(QStringLiteral("K1ABC"));
    QPointer<ShareSettingsWindow> alive(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_Escape);
    // Closed and gone: the window deletes itself.
    QTRY_VERIFY(!alive);
}

void TestShareSettingsWindow::keyboardReachesEveryControlInReadingOrder()
{
    ShareSettingsWindow window(QStringLiteral("K1ABC"));
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Top to bottom: the switch, each field under the one before, then the
    // buttons from left to right.
    QStringList order{QStringLiteral("ShareCheck")};
    QList<QLineEdit *> edits = window.findChildren<QLineEdit *>();
    std::sort(edits.begin(), edits.end(), [](const QLineEdit *a, const QLineEdit *b) { return a->y() < b->y(); });
    QVERIFY(edits.size() >= 4);
    for (const QLineEdit *edit : edits)
        order << edit->objectName();
    order << QStringLiteral("SaveButton") << QStringLiteral("CloseButton");

    QCOMPARE(TabWalk(window.findChild<QWidget *>(order.first()), order.size() - 1), order);
}

QTEST_MAIN(TestShareSettingsWindow)
#include "tst_share_settings_window.moc"
