#pragma once

#include <QPixmap>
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

/// A picture from the resources for a screen of the given device pixel ratio.
/// At 1 it is the resource itself. Above 1 it is the resource's "@2x" version
/// (the same picture drawn with twice the pixels, "tick@2x.png" beside
/// "tick.png"), brought to the screen's pixels when the ratio is not 2, so it
/// keeps its size in 96-dpi pixels and stays as sharp as the text. Without an
/// "@2x" version Qt enlarges the plain picture.
QPixmap LoadPicture(const QString &resource, qreal devicePixelRatio);

/// A picture from the resources, shown at its own size in 96-dpi pixels and
/// at the resolution of the screen it is made for.
QLabel *MakePicture(QWidget *parent, const QString &name, const QString &resource, const QRect &place);
