#pragma once

#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>

class QScreen;
class QWidget;

/// The window the others are placed around (the main window), and the
/// controls of it that must stay in view whatever opens beside it.
struct WindowAnchor
{
    QPointer<QWidget> window;
    QList<QPointer<QWidget>> keepVisible;
};

/// Where the program's windows open, and how an open one comes back.
///
/// A new window opens beside the anchor (nearest first; equally near:
/// right, below, left, above), never over it while the screen has room,
/// and clear of the program's other open windows while there is room for
/// that too. When there is none the anchor is moved once, into the
/// screen's top-left corner, to make it; when even that is not enough the
/// window is made smaller, down to its minimum size. Only on a screen too
/// small for that does it cover part of the anchor, and then never the
/// controls to keep visible. A window closed at a place of the user's
/// choosing opens there again, unless that place is off every screen or
/// covers those controls.
namespace WindowPlacement {

/// Shows a window that was just made, placed as above. Without an anchor it
/// opens centred on the screen under the mouse pointer.
void ShowNew(QWidget *window, const WindowAnchor &anchor);

/// Brings an open window back to the front, restored when minimised.
void Raise(QWidget *window);

/// Centres a window on screen, by default the one the user is working on
/// (under the mouse pointer), and shows it: for windows that open centred.
void ShowCentred(QWidget *window, QScreen *screen = nullptr);

/// The frame rectangle (screen pixels) for a window whose frame is frameSize
/// and may shrink to minimumFrame, given the anchor's frame, the frames of
/// the other open windows, the rectangles of the anchor to keep in view and
/// the screen's available area. movedAnchor is set to where the anchor's
/// frame must move first, or stays empty.
QRect Choose(const QSize &frameSize, const QSize &minimumFrame, const QRect &anchorFrame, const QList<QRect> &others,
             const QList<QRect> &keepVisible, const QRect &available, bool mayMoveAnchor, QRect &movedAnchor);

/// The settings key under which a window's place is remembered.
QString RememberedKey(const QWidget *window);

} // namespace WindowPlacement
