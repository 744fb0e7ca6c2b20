#include "info_window/info_window.h"

#include "info_window/info_texts.h"
#include "info_window/link_label.h"
#include "info_window/link_launch.h"
#include "main_window/window_fonts.h"

#include <QCloseEvent>
#include <QColor>
#include <QCursor>
#include <QFont>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QScreen>

namespace {

QPointer<InfoWindow> openWindow;
int loadCount = 0;

constexpr QRgb LightGrey = qRgb(0xE0, 0xE0, 0xE0);
constexpr QRgb LinkBlue = qRgb(0x00, 0x00, 0xFF);

QLabel *AddLabel(QWidget *parent, const char *name, const QString &text, const QRect &geometry,
                 const QFont &font)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(geometry);
    label->setFont(font);
    label->setFocusPolicy(Qt::NoFocus);
    return label;
}

} // namespace

InfoWindow *InfoWindow::ShowInfo()
{
    if (openWindow) {
        InfoWindow *window = openWindow;
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->show();
        window->raise();
        window->activateWindow();
        return window;
    }

    auto *window = new InfoWindow;
    openWindow = window;
    // Centred on the screen the user is working on: the window has no owner to
    // centre on. Placed once before showing so it does not appear elsewhere
    // first, and once more when the window frame's size is known.
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QPoint centre = screen ? screen->availableGeometry().center() : QPoint();
    QRect placed(QPoint(0, 0), window->size());
    placed.moveCenter(centre);
    if (screen)
        window->move(placed.topLeft());
    window->show();
    if (screen) {
        placed = window->frameGeometry();
        placed.moveCenter(centre);
        window->move(placed.topLeft());
    }
    window->activateWindow();
    return window;
}

int InfoWindow::LoadCount()
{
    return loadCount;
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

    QPalette grey = palette();
    grey.setColor(QPalette::Window, QColor(LightGrey));
    setPalette(grey);
    setAutoFillBackground(true);

    const QFont font = WindowFonts::Dialog();
    setFont(font);

    auto *photo = new QLabel(this);
    photo->setObjectName(QStringLiteral("Image1"));
    photo->setGeometry(8, 8, 193, 193);
    photo->setFrameShape(QFrame::Box);
    photo->setFrameShadow(QFrame::Plain);
    photo->setLineWidth(1);
    photo->setScaledContents(true);
    photo->setPixmap(QPixmap(QStringLiteral(":/resources/cubesat.jpg")));
    photo->setFocusPolicy(Qt::NoFocus);

    QFont titleFont = font;
    titleFont.setPointSizeF(12);
    titleFont.setBold(true);
    AddLabel(this, "Label1", QStringLiteral("TARNEL-1 CW Decoder"), QRect(208, 8, 217, 25), titleFont);

    AddLabel(this, "Label3", InfoCopyright(), QRect(216, 40, 201, 17), font);

    QFont boldFont = font;
    boldFont.setBold(true);
    QLabel *call = AddLabel(this, "Label8", InfoAuthorCall(), QRect(216, 64, 49, 17), boldFont);
    QPalette black = call->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    call->setPalette(black);

    auto *frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setGeometry(216, 88, 233, 41);
    frame->setFocusPolicy(Qt::NoFocus);
    versionLabel_ = AddLabel(frame, "Label2", QString(), QRect(8, 16, 217, 17), font);
    versionLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    AddLabel(this, "Label6", QStringLiteral("Homepage:"), QRect(232, 144, 57, 17), font);
    AddLabel(this, "Label7", QStringLiteral("e-mail:"), QRect(232, 168, 41, 17), font);

    QFont linkFont = font;
    linkFont.setUnderline(true);
    QPalette blue = palette();
    blue.setColor(QPalette::WindowText, QColor(LinkBlue));

    auto *homepage = new LinkLabel(InfoHomepage(), this);
    homepage->setObjectName(QStringLiteral("Label4"));
    homepage->setGeometry(296, 144, 121, 17);
    homepage->setFont(linkFont);
    homepage->setPalette(blue);
    homepage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    connect(homepage, &LinkLabel::clicked, this, [] { OpenLink(InfoHomepage()); });

    auto *email = new LinkLabel(InfoEmail(), this);
    email->setObjectName(QStringLiteral("Label5"));
    email->setGeometry(296, 168, 121, 17);
    email->setFont(linkFont);
    email->setPalette(blue);
    email->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    connect(email, &LinkLabel::clicked, this, [] { SendMail(InfoEmail()); });

    Load();
}

void InfoWindow::Load()
{
    ++loadCount;
    versionLabel_->setText(VersionLine());
}

void InfoWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // The window is deleted only later, from the event loop; an "Info" in
    // between must already load a new one.
    if (event->isAccepted() && openWindow == this)
        openWindow.clear();
}
