#include "info_window/info_texts.h"
#include "info_window/info_window.h"
#include "url_recorder.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

const QString ExpectedVersion = QStringLiteral("Version 2.3    (13 August 2010)");

QList<InfoWindow *> openInfoWindows()
{
    QList<InfoWindow *> found;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *info = qobject_cast<InfoWindow *>(widget); info && info->isVisible())
            found.append(info);
    }
    return found;
}

QString labelText(const QWidget *window, const char *name)
{
    const auto *label = window->findChild<QLabel *>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
}

// What a user could see change on a window.
struct WindowState {
    bool visible;
    QRect geometry;
    QString title;
    QStringList texts;

    static WindowState of(const QWidget *window)
    {
        WindowState state{window->isVisible(), window->geometry(), window->windowTitle(), {}};
        for (const QLabel *label : window->findChildren<QLabel *>())
            state.texts << label->objectName() + QLatin1Char('=') + label->text();
        return state;
    }

    bool operator==(const WindowState &) const = default;
};

} // namespace

class TestInfoWindow : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void secondShowGivesTheSameWindowWithoutLoading();
    void closeAndReopenLoadsANewWindow();
    void windowFrame();
    void controlsAtTheirPlacesWithTextsThatFit_data();
    void controlsAtTheirPlacesWithTextsThatFit();
    void linkLook();
    void photographFillsItsBox();
    void noControlTakesTheFocus();
    void linkClickHandsOverTheShownText_data();
    void linkClickHandsOverTheShownText();
    void onlyALeftClickOnTheLinkLaunches();
    void failedLaunchLeavesBothWindowsAsTheyWere_data();
    void failedLaunchLeavesBothWindowsAsTheyWere();
    void processOutlivesTheMainWindow();
};

void TestInfoWindow::cleanup()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        widget->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(openInfoWindows().isEmpty());
}

void TestInfoWindow::secondShowGivesTheSameWindowWithoutLoading()
{
    const int loadsBefore = InfoWindow::loadCount();
    InfoWindow *first = InfoWindow::showInfo();
    QVERIFY(first->isVisible());
    QCOMPARE(InfoWindow::loadCount(), loadsBefore + 1);

    // A Load on the reshow would put the version line back.
    first->findChild<QLabel *>(QStringLiteral("Label2"))->setText(QStringLiteral("marker"));
    InfoWindow *second = InfoWindow::showInfo();

    QCOMPARE(second, first);
    QCOMPARE(InfoWindow::loadCount(), loadsBefore + 1);
    QCOMPARE(labelText(second, "Label2"), QStringLiteral("marker"));
    QCOMPARE(openInfoWindows().size(), 1);
}

void TestInfoWindow::closeAndReopenLoadsANewWindow()
{
    const int loadsBefore = InfoWindow::loadCount();
    QPointer<InfoWindow> first = InfoWindow::showInfo();
    QCOMPARE(labelText(first, "Label2"), ExpectedVersion);
    first->findChild<QLabel *>(QStringLiteral("Label2"))->setText(QStringLiteral("marker"));

    QVERIFY(first->close());
    QVERIFY(!first.isNull()); // still waiting for its deferred delete
    // "Info" right after the close, before the event loop got round to deleting.
    InfoWindow *second = InfoWindow::showInfo();

    QVERIFY(second != first.data());
    QCOMPARE(InfoWindow::loadCount(), loadsBefore + 2);
    QCOMPARE(labelText(second, "Label2"), ExpectedVersion);
    QTRY_VERIFY(first.isNull());
    QCOMPARE(openInfoWindows(), QList<InfoWindow *>{second});
}

void TestInfoWindow::windowFrame()
{
    InfoWindow *window = InfoWindow::showInfo();

    QCOMPARE(window->objectName(), QStringLiteral("Form2"));
    QCOMPARE(window->windowTitle(), QStringLiteral(" Info"));
    QVERIFY(window->isWindow());
    QCOMPARE(window->parent(), nullptr);
    QCOMPARE(window->windowModality(), Qt::NonModal);
    QVERIFY(window->testAttribute(Qt::WA_DeleteOnClose));

    QCOMPARE(window->size(), QSize(456, 207));
    QCOMPARE(window->minimumSize(), QSize(456, 207));
    QCOMPARE(window->maximumSize(), QSize(456, 207));

    const Qt::WindowFlags flags = window->windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);

    QVERIFY2(!window->windowIcon().isNull(), "the icon resource :/resources/icon.png did not load");
    QVERIFY(window->autoFillBackground());
    QCOMPARE(window->palette().color(QPalette::Window), QColor(0xE0, 0xE0, 0xE0));

    const QPoint screenCentre = window->screen()->availableGeometry().center();
    const QPoint offset = window->frameGeometry().center() - screenCentre;
    QVERIFY2(offset.manhattanLength() <= 2,
             qPrintable(QStringLiteral("window centre is off the screen centre by %1, %2")
                            .arg(offset.x())
                            .arg(offset.y())));
}

void TestInfoWindow::controlsAtTheirPlacesWithTextsThatFit_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");

    QTest::newRow("photograph") << "Image1" << "Form2" << QRect(8, 8, 193, 193) << QString();
    QTest::newRow("title") << "Label1" << "Form2" << QRect(208, 8, 217, 25)
                           << "TARNEL-1 CW Decoder";
    QTest::newRow("copyright line") << "Label3" << "Form2" << QRect(216, 40, 201, 17)
                                    << InfoCopyright();
    QTest::newRow("author's call sign") << "Label8" << "Form2" << QRect(216, 64, 49, 17)
                                        << InfoAuthorCall();
    QTest::newRow("version frame") << "Frame1" << "Form2" << QRect(216, 88, 233, 41) << QString();
    QTest::newRow("version line, inside the frame")
        << "Label2" << "Frame1" << QRect(8, 16, 217, 17) << ExpectedVersion;
    QTest::newRow("homepage caption") << "Label6" << "Form2" << QRect(232, 144, 57, 17)
                                      << "Homepage:";
    QTest::newRow("homepage link") << "Label4" << "Form2" << QRect(296, 144, 121, 17)
                                   << InfoHomepage();
    QTest::newRow("e-mail caption") << "Label7" << "Form2" << QRect(232, 168, 41, 17)
                                    << "e-mail:";
    QTest::newRow("e-mail link") << "Label5" << "Form2" << QRect(296, 168, 121, 17)
                                 << InfoEmail();
}

void TestInfoWindow::controlsAtTheirPlacesWithTextsThatFit()
{
    QFETCH(QString, name);
    QFETCH(QString, parentName);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);

    InfoWindow *window = InfoWindow::showInfo();
    auto *control = window->findChild<QWidget *>(name);
    QVERIFY2(control, qPrintable(name));
    QCOMPARE(control->parentWidget()->objectName(), parentName);
    QCOMPARE(control->geometry(), geometry);
    QVERIFY(control->isVisible());

    if (text.isNull())
        return;
    auto *label = qobject_cast<QLabel *>(control);
    QVERIFY(label);
    QCOMPARE(label->text(), text);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QVERIFY2(!text.isEmpty(), "an empty text would pass the fit check below unseen");

    const QFontMetrics metrics(label->font());
    const QRect room = label->contentsRect();
    const QRect needed = metrics.boundingRect(room, int(label->alignment()), text);
    QVERIFY2(metrics.horizontalAdvance(text) <= room.width() && room.contains(needed),
             qPrintable(QStringLiteral("\"%1\" needs %2 x %3 px in %4, has %5 x %6")
                            .arg(text)
                            .arg(metrics.horizontalAdvance(text))
                            .arg(metrics.height())
                            .arg(QFontInfo(label->font()).family())
                            .arg(room.width())
                            .arg(room.height())));
}

void TestInfoWindow::linkLook()
{
    InfoWindow *window = InfoWindow::showInfo();
    const QFont plain = window->findChild<QLabel *>(QStringLiteral("Label6"))->font();
    QCOMPARE(plain.pointSizeF(), 8.25);

    for (const char *name : {"Label4", "Label5"}) {
        const auto *link = window->findChild<QLabel *>(QString::fromLatin1(name));
        QVERIFY2(link, name);
        QVERIFY2(link->font().underline(), name);
        QCOMPARE(link->font().pointSizeF(), plain.pointSizeF());
        QCOMPARE(link->palette().color(link->foregroundRole()), QColor(0x00, 0x00, 0xFF));
        QCOMPARE(link->cursor().shape(), Qt::ArrowCursor);
    }

    const auto *title = window->findChild<QLabel *>(QStringLiteral("Label1"));
    QCOMPARE(title->font().pointSizeF(), 12.0);
    QVERIFY(title->font().bold());

    const auto *call = window->findChild<QLabel *>(QStringLiteral("Label8"));
    QVERIFY(call->font().bold());
    QCOMPARE(call->palette().color(call->foregroundRole()), QColor(Qt::black));

    const auto *version = window->findChild<QLabel *>(QStringLiteral("Label2"));
    QCOMPARE(version->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}

void TestInfoWindow::photographFillsItsBox()
{
    InfoWindow *window = InfoWindow::showInfo();
    auto *photo = window->findChild<QLabel *>(QStringLiteral("Image1"));
    QVERIFY(photo);
    QCOMPARE(photo->frameShape(), QFrame::Box);
    QCOMPARE(photo->frameWidth(), 1);
    QVERIFY(photo->hasScaledContents());

    const QPixmap picture = photo->pixmap();
    QVERIFY2(!picture.isNull(), "the photograph resource :/resources/cubesat.jpg did not load");
    QCOMPARE(picture.size(), QSize(200, 187));

    // Stretched, not cropped or centred: what shows inside the border is the
    // whole picture scaled to the inner box.
    const QRect inner = photo->contentsRect();
    QCOMPARE(inner.size(), QSize(191, 191));
    const QImage shown = photo->grab(inner).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage expected = picture.toImage()
                                .scaled(inner.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .convertToFormat(QImage::Format_RGB32);
    qint64 difference = 0;
    for (int y = 0; y < inner.height(); ++y) {
        for (int x = 0; x < inner.width(); ++x) {
            const QRgb a = shown.pixel(x, y);
            const QRgb b = expected.pixel(x, y);
            difference += qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
        }
    }
    const double meanDifference = double(difference) / (3.0 * inner.width() * inner.height());
    QVERIFY2(meanDifference < 4.0, qPrintable(QString::number(meanDifference)));
}

void TestInfoWindow::noControlTakesTheFocus()
{
    InfoWindow *window = InfoWindow::showInfo();
    const QList<QWidget *> controls = window->findChildren<QWidget *>();
    QCOMPARE(controls.size(), 10);
    for (const QWidget *control : controls)
        QVERIFY2(control->focusPolicy() == Qt::NoFocus, qPrintable(control->objectName()));

    UrlRecorder recorder;
    QTest::mouseClick(window->findChild<QWidget *>(QStringLiteral("Label4")), Qt::LeftButton);
    QTest::mouseClick(window->findChild<QWidget *>(QStringLiteral("Label3")), Qt::LeftButton);
    QCOMPARE(window->focusWidget(), nullptr);
}

void TestInfoWindow::linkClickHandsOverTheShownText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("prefix");

    QTest::newRow("homepage opens the address as shown") << "Label4" << QString();
    QTest::newRow("e-mail opens a mailto link to the address as shown")
        << "Label5" << QStringLiteral("mailto:");
}

void TestInfoWindow::linkClickHandsOverTheShownText()
{
    QFETCH(QString, name);
    QFETCH(QString, prefix);

    InfoWindow *window = InfoWindow::showInfo();
    auto *link = window->findChild<QLabel *>(name);
    QVERIFY(link);
    QVERIFY(!link->text().isEmpty());

    UrlRecorder recorder;
    QTest::mouseClick(link, Qt::LeftButton);

    QCOMPARE(recorder.urls.size(), 1);
    QCOMPARE(recorder.urls.first(), QUrl(prefix + link->text()));
    QCOMPARE(recorder.urls.first().toString(), prefix + link->text());
}

void TestInfoWindow::onlyALeftClickOnTheLinkLaunches()
{
    InfoWindow *window = InfoWindow::showInfo();
    auto *link = window->findChild<QLabel *>(QStringLiteral("Label4"));
    UrlRecorder recorder;

    QTest::mouseClick(link, Qt::RightButton);
    QTest::mouseClick(link, Qt::MiddleButton);
    QCOMPARE(recorder.urls.size(), 0);

    // Pressed on the link, released beside it: no click.
    QTest::mousePress(link, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(link->width() + 20, 5));
    QCOMPARE(recorder.urls.size(), 0);

    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(2, 2));
    QCOMPARE(recorder.urls.size(), 1);
}

void TestInfoWindow::failedLaunchLeavesBothWindowsAsTheyWere_data()
{
    QTest::addColumn<bool>("handlerRefuses");

    QTest::newRow("no program registered for the scheme") << false;
    QTest::newRow("the registered program refuses") << true;
}

void TestInfoWindow::failedLaunchLeavesBothWindowsAsTheyWere()
{
    QFETCH(bool, handlerRefuses);
    if (!handlerRefuses && QGuiApplication::platformName() != QLatin1String("offscreen"))
        QSKIP("only the offscreen platform is sure to have no browser to start");

    auto mainWindow = std::make_unique<QWidget>();
    mainWindow->setWindowTitle(QStringLiteral("main"));
    mainWindow->setGeometry(20, 20, 300, 200);
    mainWindow->show();
    InfoWindow *info = InfoWindow::showInfo();
    QPointer<InfoWindow> guard = info;

    const WindowState mainBefore = WindowState::of(mainWindow.get());
    const WindowState infoBefore = WindowState::of(info);
    const QList<QWidget *> topLevelsBefore = QApplication::topLevelWidgets();

    std::unique_ptr<UrlRecorder> recorder;
    if (handlerRefuses) {
        recorder = std::make_unique<UrlRecorder>(true);
    } else {
        // Without a handler the platform itself refuses and only warns.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("openUrl\\(\\) for 'http"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("openUrl\\(\\) for 'mailto:"));
    }
    QTest::mouseClick(info->findChild<QWidget *>(QStringLiteral("Label4")), Qt::LeftButton);
    QTest::mouseClick(info->findChild<QWidget *>(QStringLiteral("Label5")), Qt::LeftButton);
    QCoreApplication::processEvents();

    if (recorder)
        QCOMPARE(recorder->urls.size(), 2);
    QVERIFY(!guard.isNull());
    QVERIFY(WindowState::of(mainWindow.get()) == mainBefore);
    QVERIFY(WindowState::of(info) == infoBefore);
    QCOMPARE(QApplication::topLevelWidgets().size(), topLevelsBefore.size());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    for (QWidget *widget : QApplication::topLevelWidgets())
        QVERIFY2(!qobject_cast<QMessageBox *>(widget), "a message box came up");
}

void TestInfoWindow::processOutlivesTheMainWindow()
{
    // The application only ends its event loop, and only reports its last
    // window closed, while it runs one: run the real one, as the program does.
    QVERIFY(QGuiApplication::quitOnLastWindowClosed());
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);

    QPointer<QWidget> mainWindow = new QWidget;
    mainWindow->setAttribute(Qt::WA_DeleteOnClose);
    mainWindow->show();
    QPointer<InfoWindow> info = InfoWindow::showInfo();

    bool stillRunningAfterMainClosed = false;
    bool infoOpenAfterMainClosed = false;
    qsizetype lastClosedAfterMain = -1;
    bool timedOut = false;

    QTimer::singleShot(0, mainWindow, [&] { QVERIFY(mainWindow->close()); });
    QTimer::singleShot(100, qApp, [&] {
        // Still inside exec(): the loop did not end with the main window.
        stillRunningAfterMainClosed = true;
        lastClosedAfterMain = lastClosed.size();
        infoOpenAfterMainClosed = !info.isNull() && info->isVisible();
        if (info)
            info->close();
    });
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, qApp, [&] {
        timedOut = true;
        QCoreApplication::quit();
    });
    guard.start(5000);

    QApplication::exec();

    QVERIFY2(!timedOut, "the event loop did not end after the last window closed");
    QVERIFY(mainWindow.isNull());
    QVERIFY(stillRunningAfterMainClosed);
    QCOMPARE(lastClosedAfterMain, 0);
    QVERIFY(infoOpenAfterMainClosed);
    QCOMPARE(lastClosed.size(), 1);
}

QTEST_MAIN(TestInfoWindow)
#include "tst_info_window.moc"
