/*
 * Gives a module's top-level window its shared setup: name, delete on close, title, icon, fixed
 * palette with a light grey ground, dialog font and an Escape shortcut. The helpers make children
 * parented to the given widget, so Qt's object tree owns and deletes them.
 */
#include "widgets/window_parts.h"

#include "widgets/fixed_palette.h"
#include "widgets/window_colours.h"
#include "widgets/window_fonts.h"

#include <QIcon>
#include <QLabel>
#include <QShortcut>
#include <QWidget>

void SetUpModuleWindow(QWidget *window, const QString &objectName, const QString &title)
{
    window->setObjectName(objectName);
    // Closing deletes the window, so anything holding a pointer to it must expect it to go.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(title);
    window->setWindowIcon(QIcon(QStringLiteral(":/resources/icon.png")));
    window->setPalette(FixedPalette());
    // SetBackground copies the palette just set and changes only its Window role; in the other
    // order the fixed palette would overwrite the grey.
    SetBackground(window, Colours::LightGrey);
    window->setFont(WindowFonts::Dialog());
    AddCloseShortcut(window);
}

void AddCloseShortcut(QWidget *window)
{
    // Parented to the window, the shortcut is deleted with it and fires only while that window is
    // active.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    escape->setObjectName(QStringLiteral("CloseShortcut"));
    QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
}

QLabel *PlainLabel(QWidget *parent, const QString &objectName, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    // Plain text format stops the label from guessing rich text from tags in the string.
    label->setTextFormat(Qt::PlainText);
    return label;
}
