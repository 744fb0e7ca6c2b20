#include "info_window/info_window.h"

#include "info_window/info_texts.h"
#include "info_window/link_label.h"
#include "info_window/link_launch.h"
#include "widgets/controls.h"
#include "widgets/etched_group_box.h"
#include "widgets/fixed_palette.h"
#include "widgets/window_colours.h"
#include "widgets/window_fonts.h"
#include "widgets/window_placement.h"

#include <QCloseEvent>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QKeyEvent>

namespace {

QPointer<InfoWindow> openWindow;
int loads = 0;

/// A label of this window: plain text in the given font, never focused.
QLabel *AddLabel(QWidget *parent, const char *name, const QString &text, const QRect &place,
                 const QFont &font)
{
    QLabel *label = MakeLabel(parent, QString::fromLatin1(name), text, place);
    label->setFont(font);
    label->setFocusPolicy(Qt::NoFocus);
    return label;
}

} // namespace

InfoWindow *InfoWindow::showInfo()
{
    if (openWindow) {
        WindowPlacement::Raise(openWindow);
        return openWindow;
    }
    auto *window = new InfoWindow;
    openWindow = window;
    // Centred on the screen the user is working on: the window has no owner to
    // centre on.
    WindowPlacement::ShowCentred(window);
    return window;
}

int InfoWindow::loadCount()
{
    return loads;
}

InfoWindow::InfoWindow()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                           | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                           | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("Form2"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral(" Info"));
    setWindowIcon(QIcon(QStringLiteral(":/resources/icon.png")));
    setFixedSize(456, 207);
    setFocusPolicy(Qt::NoFocus);

    setPalette(FixedPalette());
    SetBackground(this, Colours::LightGrey);

    const QFont font = WindowFonts::Dialog();
    setFont(font);

    auto *photo = new QLabel(this);
    photo->setObjectName(QStringLiteral("Image1"));
    photo->setGeometry(8, 8, 193, 193);
    photo->setFrameShape(QFrame::Box);
    photo->setFrameShadow(QFrame::Plain);
    photo->setLineWidth(1);
    photo->setScaledContents(true);
    photo->setPixmap(LoadPicture(QStringLiteral(":/resources/cubesat.jpg"), photo->devicePixelRatioF()));
    photo->setFocusPolicy(Qt::NoFocus);

    QFont titleFont = font;
    titleFont.setPointSizeF(12);
    titleFont.setBold(true);
    AddLabel(this, "Label1", QStringLiteral("TARNEL-1 CW Decoder"), QRect(208, 8, 217, 25), titleFont);

    AddLabel(this, "Label3", InfoCopyright(), QRect(216, 40, 201, 17), font);

    QFont boldFont = font;
    boldFont.setBold(true);
    QLabel *call = AddLabel(this, "Label8", InfoAuthorCall(), QRect(216, 64, 49, 17), boldFont);
    SetTextColour(call, Colours::Black);

    auto *frame = new EtchedGroupBox(QString(), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setGeometry(216, 88, 233, 41);
    frame->setFocusPolicy(Qt::NoFocus);
    m_versionLabel = AddLabel(frame, "Label2", QString(), QRect(8, 16, 217, 17), font);
    m_versionLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    AddLabel(this, "Label6", QStringLiteral("Homepage:"), QRect(232, 144, 57, 17), font);
    AddLabel(this, "Label7", QStringLiteral("e-mail:"), QRect(232, 168, 41, 17), font);

    // Links are underlined and blue, and launch on a click.
    QFont linkFont = font;
    linkFont.setUnderline(true);
    const auto addLink = [&](const char *name, const QString &text, const QRect &place, void (*launch)()) {
        auto *link = new LinkLabel(text, this);
        link->setObjectName(QString::fromLatin1(name));
        link->setGeometry(place);
        link->setFont(linkFont);
        SetTextColour(link, Colours::Blue);
        link->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        connect(link, &LinkLabel::clicked, this, launch);
    };
    addLink("Label4", InfoHomepage(), QRect(296, 144, 121, 17), [] { OpenLink(InfoHomepage()); });
    addLink("Label5", InfoEmail(), QRect(296, 168, 121, 17), [] { SendMail(InfoEmail()); });

    Load();
}

void InfoWindow::Load()
{
    ++loads;
    m_versionLabel->setText(VersionLine());
}

void InfoWindow::keyPressEvent(QKeyEvent *event)
{
    // Escape closes the window, as it closes a dialog.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void InfoWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // The window is deleted only later, from the event loop; an "Info" in
    // between must already load a new one.
    if (event->isAccepted() && openWindow == this)
        openWindow.clear();
}
