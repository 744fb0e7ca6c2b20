#include "common/window_fixture.h"
#include "decoder/value_text_table.h"
#include "url_recorder.h"

#include "main_window/beacon_input.h"

#include <QAccessible>
#include <QApplication>
#include <QMenuBar>
#include <QClipboard>
#include <QFocusEvent>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {

QColor Background(const QWidget *widget)
{
    return widget->palette().color(QPalette::Window);
}

const QStringList Dots(ValueFieldCount, QStringLiteral("..."));

/// The width a line edit leaves for its text: the style's contents rectangle
/// less QLineEdit's fixed horizontal margin of 2 pixels on either side.
int TextAreaWidth(const QLineEdit *edit)
{
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
    const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    const QMargins margins = edit->textMargins();
    return contents.width() - margins.left() - margins.right() - 2 * 2;
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void startState();
    void controlsAtTheirPlaces_data();
    void controlsAtTheirPlaces();
    void textsFitTheirControls_data();
    void textsFitTheirControls();
    void typingTheSampleKeyByKey();
    void deletingBackToEmptyKeepsLastTexts();
    void clickingIntoAFullBoxClearsIt();
    void lengthIsLimitedTo26_data();
    void lengthIsLimitedTo26();
    void tabOrder();
    void statusColourIsKeptForUnknownMode();
    void focusReasons_data();
    void focusReasons();
    void buttonClickKeepsTheBeacon();
    void infoOpensOneModelessWindow();
    void coloursHoldUnderADarkDesktop_data();
    void coloursHoldUnderADarkDesktop();
    void screenReadersHearCaptionValueAndUnit_data();
    void screenReadersHearCaptionValueAndUnit();
    void keyboardShortcuts_data();
    void keyboardShortcuts();
};

void TestMainWindow::startState()
{
    WindowFixture f;
    QCOMPARE(f.window->windowTitle(), QStringLiteral("Simple TARNEL-1 CW Telemetry Decoder"));
    QCOMPARE(f.window->centralWidget()->size(), QSize(648, 346));
    QVERIFY(f.Beacon()->text().isEmpty());
    QCOMPARE(QApplication::focusWidget(), f.Beacon());
    QCOMPARE(f.Values(), Dots);
    QVERIFY(f.Status()->text().isEmpty());
    QCOMPARE(Background(f.Status()), QColor(0xE0, 0xE0, 0xE0));
    QVERIFY(f.Get(QStringLiteral("Image3"))->isHidden());
    QVERIFY(f.Get(QStringLiteral("Image2"))->isHidden());
    QVERIFY(f.Get(QStringLiteral("Option1"))->isHidden());
    QVERIFY(f.Get(QStringLiteral("Option2"))->isHidden());
    QCOMPARE(f.Beacon()->maxLength(), 26);
    QVERIFY(f.Value(0)->isReadOnly());
    QVERIFY(!f.Get<QLineEdit>(QStringLiteral("Text3_1"))->isReadOnly());
    QVERIFY(f.Get<QLineEdit>(QStringLiteral("Text3_0"))->isReadOnly());
    QVERIFY(f.Beacon()->font().fixedPitch());
    QVERIFY(QFontInfo(f.Beacon()->font()).fixedPitch());
    // The menu bar's items are commands, not drop-downs, "Info" first.
    const QList<QAction *> items = f.window->menuBar()->actions();
    QVERIFY(!items.isEmpty());
    QCOMPARE(items.first()->objectName(), QStringLiteral("MenuInfo"));
    QCOMPARE(items.first()->text(), QStringLiteral("Info"));
    for (const QAction *item : items)
        QVERIFY(!item->menu());
    // The later items have mnemonics; "Info" keeps its text.
    QStringList texts;
    for (const QAction *item : items)
        texts << item->text();
    QCOMPARE(texts, (QStringList{"Info", "&Listen", "&History", "&Settings"}));
}

void TestMainWindow::controlsAtTheirPlaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place"); // in the client area
    QTest::addColumn<QString>("text");

    QTest::newRow("group box") << "Frame1" << QRect(8, 8, 433, 73) << "CW Value";
    QTest::newRow("satellite name, inside the frame") << "Label1_0" << QRect(16, 40, 65, 17) << "TARNEL";
    QTest::newRow("input box, inside the frame") << "Text1_0" << QRect(80, 37, 297, 22) << "";
    QTest::newRow("tick, inside the frame") << "Image3" << QRect(384, 24, 48, 48) << "";
    QTest::newRow("cross, same place") << "Image2" << QRect(384, 24, 48, 48) << "";
    QTest::newRow("date") << "Text3_0" << QRect(40, 96, 97, 19) << QString();
    QTest::newRow("time caption") << "Label4_1" << QRect(184, 96, 25, 17) << "Time";
    QTest::newRow("update time") << "Command1" << QRect(352, 96, 89, 25) << "Update Time";
    QTest::newRow("drawing area") << "Picture1" << QRect(448, 16, 225, 209) << "";
    QTest::newRow("light scheme") << "Option1" << QRect(504, 232, 65, 17) << "Light ";
    QTest::newRow("status label") << "Label3_14" << QRect(488, 264, 153, 25) << "";
    QTest::newRow("logo") << "Image1" << QRect(8, 304, 144, 38) << "";
    QTest::newRow("save") << "Print" << QRect(576, 304, 65, 33) << "Save";
    QTest::newRow("call sign") << "Label5" << QRect(488, 320, 81, 17) << "";
    QTest::newRow("save status below the client area") << "Label9" << QRect(8, 400, 417, 17) << "";
    QTest::newRow("caption with trailing blanks") << "Label2_7" << QRect(248, 216, 73, 17)
                                                  << "Power Level       ";
    QTest::newRow("wide value field") << "Text2_8" << QRect(320, 240, 121, 19) << "...";
    QTest::newRow("+Z panel last in the left column") << "Text2_1" << QRect(136, 272, 41, 19) << "...";
    QTest::newRow("degree unit") << "Label3_13" << QRect(448, 320, 17, 17) << QString::fromUtf8("°C");
    QTest::newRow("empty unit outside the client area") << "Label3_9" << QRect(728, 144, 17, 17) << "";
}

void TestMainWindow::controlsAtTheirPlaces()
{
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(QString, text);
    WindowFixture f;
    QWidget *client = f.window->centralWidget();
    QWidget *control = f.Get(name);
    QCOMPARE(QRect(control->mapTo(client, QPoint(0, 0)), control->size()), place);
    if (text.isNull())
        return;
    if (auto *label = qobject_cast<QLabel *>(control))
        QCOMPARE(label->text(), text);
    else if (auto *edit = qobject_cast<QLineEdit *>(control))
        QCOMPARE(edit->text(), text);
    else if (auto *button = qobject_cast<QAbstractButton *>(control))
        QCOMPARE(button->text(), text);
}

void TestMainWindow::textsFitTheirControls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    // The widest texts each control can show.
    // The widest current in each locale whose separators differ, as the
    // decoder writes it.
    for (const char *name : {"en_US", "de_DE", "fr_FR", "es_ES", "pl_PL", "ar_EG", "fa_IR", "hi_IN", "C"}) {
        const QString text = ValueTextTable::Format(1600.0, QLocale(QLatin1StringView(name)));
        QTest::newRow(qPrintable(QStringLiteral("widest current, %1").arg(QLatin1StringView(name))))
            << "Text2_1" << text;
    }
    QTest::newRow("widest voltage") << "Text2_0" << "5.00";
    QTest::newRow("widest temperature") << "Text2_13" << "-128";
    QTest::newRow("widest power level") << "Text2_7" << "Critical Battery Capacity";
    QTest::newRow("widest heater text") << "Text2_8" << "Battery Heater OFF";
    QTest::newRow("date") << "Text3_0" << "2010-08-13";
    QTest::newRow("time") << "Text3_1" << "21:38";
    QTest::newRow("26 beacon characters") << "Text1_0" << QString(26, u'W');
    for (int i = 0; i < ValueFieldCount; ++i) {
        const QString name = QStringLiteral("Label2_%1").arg(i);
        QTest::newRow(qPrintable(name)) << name << QString();
    }
    QTest::newRow("satellite name") << "Label1_0" << QString();
    QTest::newRow("date caption") << "Label4_0" << QString();
    QTest::newRow("time caption") << "Label4_1" << QString();
    QTest::newRow("widest status") << "Label3_14" << "POWERSAFE MODE";
    QTest::newRow("degree unit") << "Label3_13" << QString();
    QTest::newRow("mA unit") << "Label3_12" << QString();
    QTest::newRow("update time") << "Command1" << QString();
    QTest::newRow("save") << "Print" << QString();
}

void TestMainWindow::textsFitTheirControls()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    WindowFixture f;
    QWidget *control = f.Get(name);
    const QFontMetrics metrics(control->font());
    int available = 0;
    if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        available = TextAreaWidth(edit);
        QVERIFY2(metrics.height() <= edit->height() - 2, "text taller than the field");
    } else if (auto *label = qobject_cast<QLabel *>(control)) {
        if (text.isNull()) // trailing blanks of captions draw nothing
            text = label->text().trimmed();
        const QRect contents = label->contentsRect();
        const int indent = label->frameWidth() > 0 ? metrics.horizontalAdvance(u'x') / 2 : 0;
        available = contents.width() - indent;
        QVERIFY2(metrics.height() <= contents.height(), "text taller than the label");
    } else if (auto *button = qobject_cast<QPushButton *>(control)) {
        text = button->text();
        available = button->width() - 2 * button->style()->pixelMetric(QStyle::PM_ButtonMargin);
    }
    const int needed = metrics.horizontalAdvance(text);
    QVERIFY2(needed <= available, qPrintable(QStringLiteral("\"%1\" needs %2 px, %3 has %4 px")
                                                 .arg(text).arg(needed).arg(name).arg(available)));
}

void TestMainWindow::typingTheSampleKeyByKey()
{
    WindowFixture f;
    QLabel *tick = f.Get<QLabel>(QStringLiteral("Image3"));
    QLabel *cross = f.Get<QLabel>(QStringLiteral("Image2"));

    QTest::keyClicks(f.Beacon(), QStringLiteral("C"));
    // The first character fills every field; mode and heater stay unknown.
    QCOMPARE(f.Values(), (QStringList{"0.24", "0.00", "0.00", "0.00", "0.00", "0.00", "0", "...",
                                      "...", "0", "0", "0.00", "0.00", "0"}));
    QVERIFY(f.Status()->text().isEmpty());
    QCOMPARE(Background(f.Status()), QColor(0xE0, 0xE0, 0xE0));
    QVERIFY(cross->isVisible());
    QVERIFY(!tick->isVisible());

    QTest::keyClicks(f.Beacon(), SampleBeacon.mid(1, 14));
    QCOMPARE(f.Value(7)->text(), QStringLiteral("Battery Capacity OK"));
    QCOMPARE(f.Status()->text(), QStringLiteral("NOMINAL MODE"));
    QCOMPARE(Background(f.Status()), QColor(0, 255, 0));
    QVERIFY(cross->isVisible());

    QTest::keyClicks(f.Beacon(), SampleBeacon.mid(15));
    QCOMPARE(f.Beacon()->text(), SampleBeacon);
    QCOMPARE(f.Values(), (QStringList{"3.92", "320.00", "640.00", "796.86", "0.00", "163.14", "5",
                                      "Battery Capacity OK", "Battery Heater ON", "2", "0", "3.53",
                                      "282.35", "-26"}));
    QVERIFY(tick->isVisible());
    QVERIFY(!cross->isVisible());
}

void TestMainWindow::deletingBackToEmptyKeepsLastTexts()
{
    WindowFixture f;
    QTest::keyClicks(f.Beacon(), QString(SampleBeacon).replace(14, 1, u'1'));
    QCOMPARE(f.Status()->text(), QStringLiteral("POWERSAFE MODE"));

    QTest::keyClick(f.Beacon(), Qt::Key_End);
    for (int i = 0; i < 26 - 14; ++i)
        QTest::keyClick(f.Beacon(), Qt::Key_Backspace);
    // Back to 14 characters: the mode is gone, the colour stays.
    QCOMPARE(f.Value(7)->text(), QStringLiteral("..."));
    QVERIFY(f.Status()->text().isEmpty());
    QCOMPARE(Background(f.Status()), QColor(255, 255, 0));

    for (int i = 0; i < 14; ++i)
        QTest::keyClick(f.Beacon(), Qt::Key_Backspace);
    QVERIFY(f.Beacon()->text().isEmpty());
    // The fields keep what the one-character text "C" gave.
    QCOMPARE(f.Values(), (QStringList{"0.24", "0.00", "0.00", "0.00", "0.00", "0.00", "0", "...",
                                      "...", "0", "0", "0.00", "0.00", "0"}));
    QCOMPARE(Background(f.Status()), QColor(255, 255, 0));
    QVERIFY(f.Get(QStringLiteral("Image2"))->isVisible());
}

void TestMainWindow::clickingIntoAFullBoxClearsIt()
{
    WindowFixture f;
    QTest::keyClicks(f.Beacon(), SampleBeacon);
    auto *save = f.Get<QPushButton>(QStringLiteral("Print"));
    save->setFocus(Qt::MouseFocusReason);
    QCOMPARE(f.Beacon()->text(), SampleBeacon);

    QSignalSpy changes(f.Beacon(), &QLineEdit::textChanged);
    QTest::mouseClick(f.Beacon(), Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), f.Beacon());
    QVERIFY(f.Beacon()->text().isEmpty());
    QCOMPARE(changes.count(), 1); // the clearing raised the change handler
    QCOMPARE(f.Values(), Dots);
    QCOMPARE(f.Status()->text(), QStringLiteral("NOMINAL MODE"));
    QCOMPARE(Background(f.Status()), QColor(0, 255, 0));
    QVERIFY(f.Get(QStringLiteral("Image3"))->isVisible());
}

void TestMainWindow::lengthIsLimitedTo26_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("kept");
    QTest::newRow("40-character paste cut to 26") << QString(SampleBeacon + "0123456789ABCD")
                                                  << SampleBeacon;
    QTest::newRow("1,000-character paste cut to 26") << QString(1000, u'7') << QString(26, u'7');
}

void TestMainWindow::lengthIsLimitedTo26()
{
    QFETCH(QString, pasted);
    QFETCH(QString, kept);
    WindowFixture f;
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keyClick(f.Beacon(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(f.Beacon()->text(), kept);
    QVERIFY(f.Get(QStringLiteral("Image3"))->isVisible());

    // A 27th character is refused and raises no change.
    QSignalSpy changes(f.Beacon(), &QLineEdit::textChanged);
    QTest::keyClick(f.Beacon(), Qt::Key_A);
    QCOMPARE(f.Beacon()->text(), kept);
    QCOMPARE(changes.count(), 0);
}

void TestMainWindow::tabOrder()
{
    WindowFixture f;
    QTest::keyClicks(f.Beacon(), SampleBeacon);
    const QStringList expected{"Print", "Command1", "Picture1", "Text1_0"};
    for (const QString &name : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), name);
        if (name != QStringLiteral("Text1_0"))
            QCOMPARE(f.Beacon()->text(), SampleBeacon);
    }
    // Tabbing back into the box clears it.
    QVERIFY(f.Beacon()->text().isEmpty());
    QCOMPARE(f.Values(), Dots);
}

void TestMainWindow::statusColourIsKeptForUnknownMode()
{
    WindowFixture f;
    QTest::keyClicks(f.Beacon(), QString(SampleBeacon).replace(14, 1, u'2'));
    QCOMPARE(f.Status()->text(), QStringLiteral("EMERGENCY MODE"));
    QCOMPARE(Background(f.Status()), QColor(255, 0, 0));
    QCOMPARE(f.Value(7)->text(), QStringLiteral("Critical Battery Capacity"));

    f.Beacon()->setText(QString(SampleBeacon).replace(14, 1, u'3'));
    QCOMPARE(f.Status()->text(), QStringLiteral("CHARGING BATTS"));
    QCOMPARE(Background(f.Status()), QColor(0, 255, 0));

    f.Beacon()->setText(QString(SampleBeacon).replace(14, 1, u'A'));
    QVERIFY(f.Status()->text().isEmpty());
    QCOMPARE(Background(f.Status()), QColor(0, 255, 0));
}

void TestMainWindow::focusReasons_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<QString>("then"); // "": nothing; "press": a press in the box; "key, press"
    QTest::addColumn<bool>("clears");
    QTest::newRow("mouse click clears") << int(Qt::MouseFocusReason) << "" << true;
    QTest::newRow("Tab clears") << int(Qt::TabFocusReason) << "" << true;
    QTest::newRow("Backtab clears") << int(Qt::BacktabFocusReason) << "" << true;
    QTest::newRow("window re-activated keeps") << int(Qt::ActiveWindowFocusReason) << "" << false;
    QTest::newRow("a click that activates the window clears")
        << int(Qt::ActiveWindowFocusReason) << "press" << true;
    QTest::newRow("re-activated, typed on, then clicked keeps")
        << int(Qt::ActiveWindowFocusReason) << "key, press" << false;
    QTest::newRow("popup or menu closed keeps") << int(Qt::PopupFocusReason) << "" << false;
    QTest::newRow("menu bar keeps") << int(Qt::MenuBarFocusReason) << "" << false;
}

void TestMainWindow::focusReasons()
{
    QFETCH(int, reason);
    QFETCH(QString, then);
    QFETCH(bool, clears);
    WindowFixture f;
    QString half = SampleBeacon.left(13);
    QTest::keyClicks(f.Beacon(), half);

    QFocusEvent out(QEvent::FocusOut, Qt::FocusReason(reason));
    QApplication::sendEvent(f.Beacon(), &out);
    QFocusEvent in(QEvent::FocusIn, Qt::FocusReason(reason));
    QApplication::sendEvent(f.Beacon(), &in);
    if (then.startsWith(QStringLiteral("key"))) {
        QTest::keyClick(f.Beacon(), Qt::Key_0);
        half += u'0';
    }
    const QStringList shown = f.Values();
    if (then.endsWith(QStringLiteral("press")))
        QTest::mouseClick(f.Beacon(), Qt::LeftButton);

    QCOMPARE(f.Beacon()->text(), clears ? QString() : half);
    QCOMPARE(f.Values(), clears ? Dots : shown);
}

void TestMainWindow::buttonClickKeepsTheBeacon()
{
    WindowFixture f;
    QTest::keyClicks(f.Beacon(), SampleBeacon);
    auto *update = f.Get<QPushButton>(QStringLiteral("Command1"));
    QTest::mouseClick(update, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), update);
    QCOMPARE(f.Beacon()->text(), SampleBeacon);
    QCOMPARE(f.Value(1)->text(), QStringLiteral("320.00"));
}

void TestMainWindow::infoOpensOneModelessWindow()
{
    WindowFixture f;
    auto *info = f.window->findChild<QAction *>(QStringLiteral("MenuInfo"));
    info->trigger();
    info->trigger();
    QWidgetList infoWindows;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QStringLiteral("Form2") && w->isVisible())
            infoWindows << w;
    }
    QCOMPARE(infoWindows.size(), 1);
    QVERIFY(!infoWindows[0]->parentWidget());
    QVERIFY(!infoWindows[0]->isModal());
    // The main window stays usable beside it.
    QTest::keyClicks(f.Beacon(), QStringLiteral("C8"));
    QCOMPARE(f.Value(0)->text(), QStringLiteral("3.92"));
    infoWindows[0]->close();
}

void TestMainWindow::coloursHoldUnderADarkDesktop_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("ground");
    QTest::addColumn<QColor>("text");
    const QColor grey(0xE0, 0xE0, 0xE0);
    const QColor black(Qt::black);
    QTest::newRow("caption") << "Label2_0" << grey << black;
    QTest::newRow("unit") << "Label3_13" << grey << black;
    QTest::newRow("value field on light grey") << "Text2_1" << grey << black;
    QTest::newRow("date field on light grey") << "Text3_0" << grey << black;
    QTest::newRow("time field on light grey") << "Text3_1" << grey << black;
    QTest::newRow("input box stays white") << "Text1_0" << QColor(Qt::white) << black;
    QTest::newRow("call sign stays grey") << "Label5" << grey << QColor(0x80, 0x80, 0x80);
    QTest::newRow("frame on the window's grey") << "Frame1" << grey << black;
}

void TestMainWindow::coloursHoldUnderADarkDesktop()
{
    QFETCH(QString, name);
    QFETCH(QColor, ground);
    QFETCH(QColor, text);
    // A dark theme as a platform theme sets it: light text on dark grounds.
    const QPalette desktop = QApplication::palette();
    QPalette dark(QColor(0xED, 0xED, 0xED), QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::Text, QColor(0xED, 0xED, 0xED));
    QApplication::setPalette(dark);
    const auto restore = qScopeGuard([&] { QApplication::setPalette(desktop); });

    WindowFixture f;
    f.Get<QLabel>(QStringLiteral("Label5"))->setText(QStringLiteral("N0CALL"));
    QWidget *control = f.Get(name);
    const bool field = qobject_cast<QLineEdit *>(control) != nullptr;
    const QPalette shown = control->palette();
    QCOMPARE(shown.color(field ? QPalette::Base : QPalette::Window), ground);
    QCOMPARE(shown.color(field ? QPalette::Text : QPalette::WindowText), text);
    // What is drawn: the ground at an inner point with no text on it.
    const QImage image = control->grab().toImage();
    const QPoint inner = field ? QPoint(control->width() - 4, control->height() / 2)
                               : QPoint(control->width() - 2, control->height() - 4);
    QCOMPARE(image.pixelColor(inner * image.devicePixelRatio()), ground);
}

void TestMainWindow::screenReadersHearCaptionValueAndUnit_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("heard"); // name, value, description as a screen reader joins them
    QTest::newRow("battery voltage") << "Text2_11" << "Battery Voltage, 3.53, V";
    QTest::newRow("temperature") << "Text2_13" << "Battery Temperature, -26, \u00B0C";
    QTest::newRow("a field without unit") << "Text2_8" << "Heater Active, Battery Heater ON, ";
    QTest::newRow("the input box") << "Text1_0" << "Beacon, C8331A007F6605010200B42DE6, The 26 hexadecimal "
                                                   "characters of the TARNEL-1 CW beacon";
}

void TestMainWindow::screenReadersHearCaptionValueAndUnit()
{
    QFETCH(QString, name);
    QFETCH(QString, heard);
    WindowFixture f;
    QTest::keyClicks(f.Beacon(), SampleBeacon);
    QAccessibleInterface *field = QAccessible::queryAccessibleInterface(f.Get(name));
    QVERIFY(field);
    QCOMPARE(QStringList({field->text(QAccessible::Name), field->text(QAccessible::Value),
                          field->text(QAccessible::Description)})
                 .join(QStringLiteral(", ")),
             heard);
}

void TestMainWindow::keyboardShortcuts_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("does");
    QTest::newRow("Ctrl+S saves") << QKeySequence(QKeySequence::Save) << "save";
    QTest::newRow("F5 updates the time") << QKeySequence(Qt::Key_F5) << "time";
    QTest::newRow("F1 opens Info") << QKeySequence(Qt::Key_F1) << "info";
}

void TestMainWindow::keyboardShortcuts()
{
    QFETCH(QKeySequence, keys);
    QFETCH(QString, does);
    InFolder here;
    UrlRecorder launches;
    WindowFixture f;
    f.window->setReportDirectory(here.folder.path());
    auto *time = f.Get<QLineEdit>(QStringLiteral("Text3_1"));
    time->setText(QStringLiteral("21:38"));
    QTest::keyClicks(f.Beacon(), SampleBeacon);

    QTest::keySequence(f.window, keys);

    QCOMPARE(launches.urls.size(), does == QStringLiteral("save") ? 1 : 0);
    QCOMPARE(time->text() != QStringLiteral("21:38"), does == QStringLiteral("time"));
    QWidget *info = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        info = w->objectName() == QStringLiteral("Form2") && w->isVisible() ? w : info;
    QCOMPARE(info != nullptr, does == QStringLiteral("info"));
    // Nothing typed was lost to a shortcut.
    QCOMPARE(f.Beacon()->text(), SampleBeacon);
    if (info) {
        // Escape closes the Info window.
        QTest::keyClick(info, Qt::Key_Escape);
        QTRY_VERIFY(!info->isVisible());
    }
}

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
