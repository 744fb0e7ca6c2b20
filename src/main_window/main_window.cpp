#include "main_window/main_window.h"

#include "decoder/decode_beacon.h"
#include "decoder/frame_layout.h"
#include "decoder/value_field_names.h"
#include "decoder/value_text_table.h"
#include "main_window/beacon_input.h"
#include "main_window/cube_diagram.h"
#include "main_window/panel_colours.h"
#include "main_window/value_row.h"
#include "records/call_sign_file.h"
#include "records/report_file.h"
#include "time/utc_field_texts.h"
#include "widgets/controls.h"
#include "widgets/etched_group_box.h"
#include "widgets/fixed_palette.h"
#include "widgets/window_colours.h"
#include "widgets/window_fonts.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QUrl>

namespace {

QString Indexed(const char *name, int index)
{
    return QStringLiteral("%1_%2").arg(QLatin1StringView(name)).arg(index);
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Simple TARNEL-1 CW Telemetry Decoder"));
    setWindowIcon(QIcon(QStringLiteral(":/resources/icon.png")));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    setFont(WindowFonts::Dialog());
    setPalette(FixedPalette());
    SetBackground(this, Colours::LightGrey);

    QAction *info = menuBar()->addAction(QStringLiteral("Info"));
    info->setObjectName(QStringLiteral("MenuInfo"));
    // Items beyond "Info" come after it, so "Info" keeps its place and its
    // text; they have mnemonics of their own (Alt+L, Alt+H, Alt+S).
    const auto addMenuItem = [this](const QString &text, const char *name, void (MainWindow::*request)()) {
        QAction *item = menuBar()->addAction(text);
        item->setObjectName(QLatin1StringView(name));
        connect(item, &QAction::triggered, this, request);
    };
    addMenuItem(QStringLiteral("&Listen"), "MenuListen", &MainWindow::listenRequested);
    addMenuItem(QStringLiteral("&History"), "MenuHistory", &MainWindow::historyRequested);
    addMenuItem(QStringLiteral("&Settings"), "MenuSettings", &MainWindow::settingsRequested);

    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    client->setFixedSize(ClientWidth, ClientHeight);
    SetBackground(client, Colours::LightGrey);
    setCentralWidget(client);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    createControls(client);
    createValueRows(client);

    connect(m_beacon, &BeaconInput::gotFocus, this, &MainWindow::onBeaconGotFocus);
    connect(m_beacon, &QLineEdit::textChanged, this, &MainWindow::onBeaconChange);
    connect(m_lightScheme, &QRadioButton::clicked, this, &MainWindow::onSchemeClicked);
    connect(m_currentScheme, &QRadioButton::clicked, this, &MainWindow::onSchemeClicked);
    connect(m_updateTime, &QPushButton::clicked, this, &MainWindow::fillTimeFields);
    connect(m_save, &QPushButton::clicked, this, &MainWindow::onSave);
    connect(info, &QAction::triggered, this, &MainWindow::infoRequested);

    // Keys beside the captions, which stay as they are: Ctrl+S saves, F5
    // updates the time, F1 opens Info.
    const auto addShortcut = [this](const QKeySequence &keys, const char *name, auto handler) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setObjectName(QLatin1StringView(name));
        connect(shortcut, &QShortcut::activated, this, handler);
    };
    addShortcut(QKeySequence::Save, "SaveShortcut", [this] { m_save->click(); });
    addShortcut(QKeySequence(Qt::Key_F5), "UpdateTimeShortcut", [this] { m_updateTime->click(); });
    addShortcut(QKeySequence(Qt::Key_F1), "InfoShortcut", [this] { emit infoRequested(); });
    describeForScreenReaders();

    setTabOrder(m_beacon, m_save);
    setTabOrder(m_save, m_updateTime);
    setTabOrder(m_updateTime, m_cube);

    Load();

    // The window opens with the input box focused, and that first focus runs
    // the focus handler once, whatever reason the platform gives for it.
    m_beacon->setFocus(Qt::OtherFocusReason);
    onBeaconGotFocus();
}

QList<QWidget *> MainWindow::keptInView() const
{
    return {m_beacon, m_tick, m_cross, m_save};
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    emit closing();
    QMainWindow::closeEvent(event);
}

void MainWindow::createControls(QWidget *client)
{
    const QFont bold = WindowFonts::Dialog(8.25, true);

    auto *line = new QFrame(client);
    line->setObjectName(QStringLiteral("Line1"));
    line->setGeometry(0, 0, 720, 1);
    SetBackground(line, Colours::Black);

    auto *frame = new EtchedGroupBox(QStringLiteral("CW Value"), client);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setGeometry(8, 8, 433, 73);
    // The frame's controls are its children (they move and read with it), but
    // their places are the window's: given in the client area, placed in the
    // frame by taking off the frame's own corner.
    const auto inFrame = [frame](const QRect &clientPlace) { return clientPlace.translated(-frame->pos()); };

    QLabel *name = MakeLabel(frame, QStringLiteral("Label1_0"), QStringLiteral("TARNEL"),
                             inFrame(QRect(16, 40, 65, 17)));
    name->setFont(bold);

    m_beacon = new BeaconInput(frame);
    m_beacon->setObjectName(QStringLiteral("Text1_0"));
    m_beacon->setGeometry(inFrame(QRect(80, 37, 297, 22)));
    m_beacon->setMaxLength(FrameLength);
    m_beacon->setFont(WindowFonts::Fixed(12, true));
    m_beacon->setFocusPolicy(Qt::StrongFocus);

    m_tick = MakePicture(frame, QStringLiteral("Image3"), QStringLiteral(":/resources/tick.png"),
                         inFrame(QRect(384, 24, 48, 48)));
    m_tick->hide();
    m_cross = MakePicture(frame, QStringLiteral("Image2"), QStringLiteral(":/resources/cross.png"),
                          inFrame(QRect(384, 24, 48, 48)));
    m_cross->hide();

    MakeLabel(client, QStringLiteral("Label4_0"), QStringLiteral("Date"), QRect(8, 96, 33, 17));
    m_date = MakeField(client, QStringLiteral("Text3_0"), QRect(40, 96, 97, 19), true);
    SetFieldGround(m_date, Colours::LightGrey);
    m_date->setFont(bold);
    MakeLabel(client, QStringLiteral("Label4_1"), QStringLiteral("Time"), QRect(184, 96, 25, 17));
    m_time = MakeField(client, QStringLiteral("Text3_1"), QRect(216, 96, 65, 19), false);
    SetFieldGround(m_time, Colours::LightGrey);
    m_time->setFont(bold);

    m_updateTime = new QPushButton(QStringLiteral("Update Time"), client);
    m_updateTime->setObjectName(QStringLiteral("Command1"));
    m_updateTime->setGeometry(352, 96, 89, 25);
    m_updateTime->setFont(bold);

    m_cube = new CubeDiagram(client);
    m_cube->setObjectName(QStringLiteral("Picture1"));
    m_cube->setGeometry(448, 16, CubeDiagram::Width, CubeDiagram::Height);

    m_lightScheme = new QRadioButton(QStringLiteral("Light "), client);
    m_lightScheme->setObjectName(QStringLiteral("Option1"));
    m_lightScheme->setGeometry(504, 232, 65, 17);
    m_currentScheme = new QRadioButton(QStringLiteral("Current"), client);
    m_currentScheme->setObjectName(QStringLiteral("Option2"));
    m_currentScheme->setGeometry(584, 232, 65, 17);
    auto *schemes = new QButtonGroup(this);
    for (QRadioButton *button : {m_lightScheme, m_currentScheme}) {
        SetTextColour(button, Colours::DarkGrey);
        schemes->addButton(button);
        button->hide();
    }
    m_lightScheme->setChecked(true);

    m_status = MakeLabel(client, QStringLiteral("Label3_14"), QString(), QRect(488, 264, 153, 25));
    m_status->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_status->setLineWidth(1);
    m_status->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_status->setFont(WindowFonts::Dialog(9.75, true));
    SetTextColour(m_status, Colours::Black);
    SetBackground(m_status, Colours::LightGrey);

    MakePicture(client, QStringLiteral("Image1"), QStringLiteral(":/resources/logo.png"),
                QRect(8, 304, 144, 38));

    m_save = new QPushButton(QStringLiteral("Save"), client);
    m_save->setObjectName(QStringLiteral("Print"));
    m_save->setGeometry(576, 304, 65, 33);
    m_save->setFont(bold);

    m_callSignLabel = MakeLabel(client, QStringLiteral("Label5"), QString(), QRect(488, 320, 81, 17));
    SetTextColour(m_callSignLabel, Colours::Grey);

    // Below the client area: never seen, kept for what it records.
    m_saveStatus = MakeLabel(client, QStringLiteral("Label9"), QString(), QRect(8, 400, 417, 17));
    SetTextColour(m_saveStatus, Colours::DarkGrey);
}

void MainWindow::createValueRows(QWidget *client)
{
    for (int i = 0; i < ValueFieldCount; ++i) {
        const ValueRow &row = ValueRows[std::size_t(i)];
        const ValueFieldName &name = ValueFieldNames[std::size_t(i)];
        QLabel *caption = MakeLabel(client, Indexed("Label2", i), QString::fromUtf8(name.caption),
                                    QRect(row.captionX, row.captionY, row.captionWidth,
                                          CaptionHeight));
        if (row.toolTip)
            caption->setToolTip(QString::fromUtf8(row.toolTip));
        m_captions[std::size_t(i)] = caption;

        QLineEdit *field = MakeField(client, Indexed("Text2", i),
                                     QRect(row.fieldX, row.fieldY, row.fieldWidth, ValueFieldHeight),
                                     true);
        field->setText(QStringLiteral("0"));
        SetFieldGround(field, Colours::LightGrey);
        // One pixel more on each side: "1,600.00" fills the 41-pixel field
        // exactly, and the wider Arabic separators need the two pixels.
        field->setTextMargins(-1, 0, -1, 0);
        m_values[std::size_t(i)] = field;

        m_units[std::size_t(i)] = MakeLabel(client, Indexed("Label3", i), QString::fromUtf8(name.unit),
                                            QRect(row.unitX, row.unitY, UnitSize, UnitSize));
    }
}

void MainWindow::describeForScreenReaders()
{
    // A value field reads as its caption, its value and its unit
    // ("Battery Voltage, 3.53, V"): name, value, description.
    for (std::size_t i = 0; i < std::size_t(ValueFieldCount); ++i) {
        const QString caption = m_captions[i]->text().trimmed();
        m_values[i]->setAccessibleName(caption);
        m_values[i]->setAccessibleDescription(m_units[i]->text());
        m_captions[i]->setAccessibleName(caption);
    }
    m_beacon->setAccessibleName(QStringLiteral("Beacon"));
    m_beacon->setAccessibleDescription(QStringLiteral("The %1 hexadecimal characters of the TARNEL-1 CW beacon")
                                           .arg(FrameLength));
    m_date->setAccessibleName(QStringLiteral("Date"));
    m_date->setAccessibleDescription(QStringLiteral("UTC date"));
    m_time->setAccessibleName(QStringLiteral("Time"));
    m_time->setAccessibleDescription(QStringLiteral("UTC time of reception"));
    m_status->setAccessibleName(QStringLiteral("Power mode"));
    m_tick->setAccessibleName(QStringLiteral("Complete"));
    m_cross->setAccessibleName(QStringLiteral("Incomplete"));
    m_cube->setAccessibleName(QStringLiteral("Cube diagram"));
    m_cube->setAccessibleDescription(QStringLiteral("Solar panel faces coloured by their currents"));
    m_callSignLabel->setAccessibleName(QStringLiteral("Call sign"));
    m_updateTime->setAccessibleDescription(QStringLiteral("Sets the date and time to now (F5)"));
    m_save->setAccessibleDescription(QStringLiteral("Appends the report and opens it (Ctrl+S)"));
}

void MainWindow::onBeaconGotFocus()
{
    m_beacon->setText(QString());
    for (QLineEdit *field : m_values)
        field->setText(QStringLiteral("..."));
}

void MainWindow::onBeaconChange(const QString &text)
{
    m_cube->DrawFace(PlusXFace, Colours::Black);
    if (text.isEmpty())
        return;

    const BeaconFrame frame = DecodeBeacon(text);
    const auto show = [&](int field) { m_values[std::size_t(field)]->setText(frame.Values[std::size_t(field)]); };
    show(ValueField::SolarCellVoltage);
    for (const CubeFace *face : PanelFacesInFrameOrder)
        setPanelField(*face, frame.Values[std::size_t(face->valueField)]);
    show(ValueField::EpsResetCounter);
    show(ValueField::PowerLevel);
    if (frame.StatusColour)
        SetBackground(m_status, *frame.StatusColour);
    m_status->setText(frame.StatusCaption);
    for (int field = ValueField::HeaterActive; field < ValueFieldCount; ++field)
        show(field);

    m_cross->setVisible(!frame.Complete);
    m_tick->setVisible(frame.Complete);
}

void MainWindow::setPanelField(const CubeFace &face, const QString &text)
{
    m_values[std::size_t(face.valueField)]->setText(text);
    PaintPanelFace(face);
}

void MainWindow::PaintPanelFace(const CubeFace &face)
{
    // Read back what the field shows, in the locale it was written in: the
    // face follows the current rounded to two decimals, grouping included.
    const double current = ValueTextTable::Parse(m_values[std::size_t(face.valueField)]->text(), QLocale());
    const Colour fill = m_lightScheme->isChecked() ? LightColor(current) : CurrentColor(current);
    m_cube->DrawFace(face, fill);
}

void MainWindow::onSchemeClicked()
{
    // The same text as a change writes; decoding the whole beacon costs less
    // than a microsecond and keeps one implementation of the scaling.
    const BeaconFrame frame = DecodeBeacon(m_beacon->text());
    for (const CubeFace *face : PanelFacesInFrameOrder)
        setPanelField(*face, frame.Values[std::size_t(face->valueField)]);
}

void MainWindow::Load()
{
    fillTimeFields();
    m_callSign = ReadCallSign();
    m_callSignLabel->setText(m_callSign);
}

void MainWindow::fillTimeFields()
{
    const UtcFieldTexts now = UtcFieldTextsNow();
    m_date->setText(now.Date);
    m_time->setText(now.Time);
}

void MainWindow::onSave()
{
    ReportContent content;
    content.Date = m_date->text();
    content.Time = m_time->text();
    content.Beacon = m_beacon->text();
    content.CallSign = m_callSign;
    for (std::size_t i = 0; i < std::size_t(ValueFieldCount); ++i) {
        content.Captions[i] = m_captions[i]->text();
        content.Values[i] = m_values[i]->text();
        content.Units[i] = m_units[i]->text();
    }

    const SaveResult result = AppendReport(m_reportDirectory, content);
    if (!result.Ok) {
        openMessage(QMessageBox::Warning, QStringLiteral("SaveFailedMessage"), result.Error);
        return;
    }
    m_reportPath = result.Path;
    m_saveStatus->setText(QStringLiteral("File saved to: ") + m_reportPath);
    // Why the report went to the data folder instead of the program's.
    m_saveStatus->setToolTip(result.Note);
    QStringList said;
    // The user looks for reports in the program's folder: where they go
    // instead is said once a run, not at every save.
    if (!result.Note.isEmpty() && !m_fallbackSaid) {
        m_fallbackSaid = true;
        said << result.Note;
    }
    if (!ShowReport())
        said << QStringLiteral("The report was saved to \"%1\", but no program was found to open it.")
                    .arg(QDir::toNativeSeparators(m_reportPath));
    if (!said.isEmpty())
        openMessage(QMessageBox::Information, QStringLiteral("ReportSavedMessage"), said.join(u' '));
    emit reportSaved(SavedReport{content.Date, content.Time, content.Beacon, content.CallSign, m_reportPath});
}

void MainWindow::putBeacon(const QString &beacon)
{
    const int cursor = m_beacon->cursorPosition();
    m_beacon->setText(beacon);
    m_beacon->setCursorPosition(qMin(cursor, int(m_beacon->text().size())));
}

bool MainWindow::isTyping() const
{
    const qint64 since = m_beacon->msSinceLastKey();
    return since >= 0 && since < TypingPauseMs;
}

void MainWindow::putHeardFrame(const QString &beacon, const QDateTime &receivedUtc)
{
    putBeacon(beacon);
    m_date->setText(receivedUtc.isValid() ? DateText(receivedUtc) : QString());
    m_time->setText(receivedUtc.isValid() ? TimeText(receivedUtc, QLocale()) : QString());
}

void MainWindow::saveAt(const QDateTime &receivedUtc, const QString &beacon)
{
    putHeardFrame(beacon, receivedUtc);
    onSave();
}

void MainWindow::showNote(const QString &text)
{
    openMessage(QMessageBox::Information, QStringLiteral("NoteMessage"), text);
}

void MainWindow::openMessage(QMessageBox::Icon icon, const QString &name, const QString &text)
{
    // Window-modal and deleted when closed: the main window stays as it was.
    auto *message = new QMessageBox(icon, windowTitle(), text, QMessageBox::Ok, this);
    message->setObjectName(name);
    message->setTextFormat(Qt::PlainText);
    message->setAttribute(Qt::WA_DeleteOnClose);
    message->open();
}

bool MainWindow::ShowReport()
{
    // The desktop's handler for the file opens it, normally the text editor.
    // No shell and no command line: the path cannot become part of a command.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(m_reportPath));
}
