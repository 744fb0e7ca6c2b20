#pragma once

#include <QString>

class QLabel;
class QWidget;

// The pieces the modules' windows share, so that they look and behave alike.

/// A top-level window of a module: named, deleted when closed, with the
/// program's icon, fixed palette, background and dialog font, and closed by
/// Escape.
void SetUpModuleWindow(QWidget *window, const QString &objectName, const QString &title);

/// Escape closes the window, as it does the program's other windows.
void AddCloseShortcut(QWidget *window);

/// A label that shows its text as it is: paths, call signs, store messages
/// and refused entries come from outside and are never rich text.
QLabel *PlainLabel(QWidget *parent, const QString &objectName, const QString &text = QString());
