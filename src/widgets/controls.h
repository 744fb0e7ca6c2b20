#pragma once

#include <QRect>
#include <QString>

class QLabel;
class QLineEdit;
class QWidget;

// The controls both windows are built of, each placed in 96-dpi pixels of its
// parent and found again by its object name.

/// A left- and top-aligned label. It never interprets its text as rich text:
/// call signs, paths and build settings come from outside.
QLabel *MakeLabel(QWidget *parent, const QString &name, const QString &text, const QRect &place);

/// A single-line value field. Not a tab stop, but a click still focuses it
/// (to select and copy).
QLineEdit *MakeField(QWidget *parent, const QString &name, const QRect &place, bool readOnly);

/// A picture from the resources, shown at its own size.
QLabel *MakePicture(QWidget *parent, const QString &name, const QString &resource, const QRect &place);
