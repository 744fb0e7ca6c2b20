#include "widgets/window_placement.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <array>
#include <optional>
#include <tuple>
#include <utility>

namespace {

/// Space left between two windows' frames.
constexpr int Gap = 8;
/// Time for the window manager to frame a new window.
constexpr int FramedAfterMs = 300;
/// How often, and how long, a new window waits for the main window to be
/// shown (2 s).
constexpr int AnchorWaitMs = 50;
constexpr int AnchorWaits = 40;
/// Set on the anchor once it was moved to make room: it moves only once.
constexpr const char *MovedProperty = "placementMovedOnce";

/// Remembers where the user left a window when it closes or hides.
class PlaceKeeper : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close || event->type() == QEvent::Hide) {
            auto *window = static_cast<QWidget *>(watched);
            if (!window->isMinimized() && !window->isMaximized())
                QSettings().setValue(WindowPlacement::RememberedKey(window), window->frameGeometry());
        }
        return false;
    }
};

QRect GlobalRect(const QWidget *widget)
{
    return {widget->mapToGlobal(QPoint(0, 0)), widget->size()};
}

/// What the window system adds around a window's client area, as the
/// anchor shows it (a window not yet shown has no frame of its own).
QMargins FrameMargins(const QWidget *anchor)
{
    if (!anchor || !anchor->isVisible())
        return {};
    const QRect frame = anchor->frameGeometry();
    const QRect client = anchor->geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

bool Holds(const QRect &space, const QSize &size)
{
    return space.width() >= size.width() && space.height() >= size.height();
}

qint64 Area(const QSize &size)
{
    return qint64(size.width()) * size.height();
}

/// The largest rectangles of available that meet none of the obstacles
/// (each kept Gap away), from every combination of their edges.
QList<QRect> FreeRectangles(const QRect &available, const QList<QRect> &obstacles)
{
    QList<int> xs{available.left(), available.right() + 1};
    QList<int> ys{available.top(), available.bottom() + 1};
    for (const QRect &obstacle : obstacles) {
        xs << obstacle.left() - Gap << obstacle.right() + 1 + Gap;
        ys << obstacle.top() - Gap << obstacle.bottom() + 1 + Gap;
    }
    QList<QRect> free;
    for (int x1 : xs) {
        for (int x2 : xs) {
            for (int y1 : ys) {
                for (int y2 : ys) {
                    const QRect candidate = QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1)) & available;
                    if (candidate.isEmpty())
                        continue;
                    const bool clear = std::none_of(obstacles.begin(), obstacles.end(), [&](const QRect &o) {
                        return candidate.intersects(o.adjusted(-Gap + 1, -Gap + 1, Gap - 1, Gap - 1));
                    });
                    if (clear)
                        free << candidate;
                }
            }
        }
    }
    return free;
}

} // namespace

namespace WindowPlacement {

/// ShowNew once the anchor is shown, waiting for it at most waitsLeft times.
void ShowBeside(QWidget *window, const WindowAnchor &anchor, int waitsLeft);

QString RememberedKey(const QWidget *window)
{
    return QStringLiteral("windows/%1").arg(window->objectName());
}

QRect Choose(const QSize &frameSize, const QSize &minimumFrame, const QRect &anchorFrame, const QList<QRect> &others,
             const QList<QRect> &keepVisible, const QRect &available, bool mayMoveAnchor, QRect &movedAnchor)
{
    movedAnchor = QRect();
    const QRect moved(available.topLeft(), anchorFrame.size());

    // The place in free space for a window of size as near the anchor as
    // it goes, nearest first and, equally near, right, below, left, above.
    struct Found
    {
        QRect place;
        int distance = 0;
        int side = 0;
    };
    const auto find = [&](const QRect &anchor, bool avoidOthers, bool mayShrink) -> std::optional<Found> {
        QList<QRect> obstacles{anchor};
        if (avoidOthers)
            obstacles << others;
        std::optional<Found> best;
        for (const QRect &space : FreeRectangles(available, obstacles)) {
            if (!Holds(space, mayShrink ? minimumFrame : frameSize))
                continue;
            const QSize size = frameSize.boundedTo(space.size());
            QRect place(QPoint(0, 0), size);
            place.moveTopLeft({std::clamp(anchor.left(), space.left(), space.right() + 1 - size.width()),
                               std::clamp(anchor.top(), space.top(), space.bottom() + 1 - size.height())});
            const int dx = std::max({0, place.left() - anchor.right(), anchor.left() - place.right()});
            const int dy = std::max({0, place.top() - anchor.bottom(), anchor.top() - place.bottom()});
            const int side = place.left() > anchor.right() ? 0 : place.top() > anchor.bottom() ? 1
                             : place.right() < anchor.left()                                   ? 2
                                                                                               : 3;
            Found found{place, dx + dy, side};
            const auto better = [&](const Found &a, const Found &b) {
                if (Area(a.place.size()) != Area(b.place.size()))
                    return Area(a.place.size()) > Area(b.place.size());
                return std::tie(a.distance, a.side) < std::tie(b.distance, b.side);
            };
            if (!best || better(found, *best))
                best = found;
        }
        return best;
    };

    // Whole, clear of the anchor and of the program's other windows, first
    // with the anchor where it stands and then moved once into the corner;
    // at no less than half its size, still clear of them all; then the
    // same clear of the anchor only, over the other windows.
    const auto tryAt = [&](bool avoidOthers, bool mayShrink) -> std::optional<QRect> {
        const auto acceptable = [&](const std::optional<Found> &found) {
            return found && (!avoidOthers || !mayShrink || 2 * Area(found->place.size()) >= Area(frameSize));
        };
        if (const auto found = find(anchorFrame, avoidOthers, mayShrink); acceptable(found))
            return found->place;
        if (mayMoveAnchor && moved != anchorFrame) {
            if (const auto found = find(moved, avoidOthers, mayShrink); acceptable(found)) {
                movedAnchor = moved;
                return found->place;
            }
        }
        return std::nullopt;
    };
    for (const auto &[avoidOthers, mayShrink] : {std::pair{true, false}, std::pair{true, true},
                                                  std::pair{false, false}, std::pair{false, true}}) {
        if (const auto place = tryAt(avoidOthers, mayShrink))
            return *place;
    }

    // Over the anchor, clear of the controls that must stay in view.
    const QPoint shift = (mayMoveAnchor ? moved.topLeft() : anchorFrame.topLeft()) - anchorFrame.topLeft();
    QList<QRect> obstacles;
    for (const QRect &keep : keepVisible)
        obstacles << keep.translated(shift);
    // The largest space that takes the window's minimum size; without one
    // the largest of all (the window then stands out of it).
    QRect space;
    std::pair<bool, qint64> spaceRank{false, -1};
    for (const QRect &candidate : FreeRectangles(available, obstacles)) {
        const std::pair<bool, qint64> rank{Holds(candidate, minimumFrame), Area(frameSize.boundedTo(candidate.size()))};
        if (rank > spaceRank) {
            spaceRank = rank;
            space = candidate;
        }
    }
    if (mayMoveAnchor && moved != anchorFrame)
        movedAnchor = moved;
    if (space.isEmpty())
        return QRect(available.topLeft(), frameSize.boundedTo(available.size()));
    return QRect(space.topLeft(), frameSize.boundedTo(space.size()));
}

void ShowNew(QWidget *window, const WindowAnchor &anchor)
{
    if (!window->testAttribute(Qt::WA_Resized))
        window->adjustSize();
    window->installEventFilter(new PlaceKeeper(window));
    ShowBeside(window, anchor, AnchorWaits);
}

void ShowBeside(QWidget *window, const WindowAnchor &anchor, int waitsLeft)
{
    QWidget *main = anchor.window;
    // A window opened together with the main window (from the command
    // line) waits until the window manager has shown and framed that one:
    // before, neither its frame nor where it ends up is known.
    const QWindow *handle = main ? main->windowHandle() : nullptr;
    if (main && main->isVisible() && (!handle || !handle->isExposed()) && waitsLeft > 0) {
        QTimer::singleShot(AnchorWaitMs, window, [window, anchor, waitsLeft] { ShowBeside(window, anchor, waitsLeft - 1); });
        return;
    }
    if (!main || !main->isVisible()) {
        ShowCentred(window);
        return;
    }
    const QMargins margins = FrameMargins(main);
    const QSize frameSize = window->size().grownBy(margins);
    const QSize minimumFrame = window->minimumSizeHint().expandedTo(window->minimumSize()).grownBy(margins);
    QList<QRect> keep;
    for (const QPointer<QWidget> &control : anchor.keepVisible) {
        if (control)
            keep << GlobalRect(control);
    }
    QScreen *screen = main->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), frameSize);

    QRect frame;
    // The user's own place, while it is on a screen and clear of what must
    // stay in view.
    const QRect remembered = QSettings().value(RememberedKey(window)).toRect();
    if (remembered.isValid()) {
        const bool onScreen = std::any_of(QGuiApplication::screens().cbegin(), QGuiApplication::screens().cend(),
                                          [&](const QScreen *s) { return s->availableGeometry().contains(remembered); });
        const bool clear = std::none_of(keep.cbegin(), keep.cend(), [&](const QRect &k) { return remembered.intersects(k); });
        if (onScreen && clear)
            frame = remembered;
    }
    if (frame.isEmpty()) {
        QRect movedAnchor;
        QList<QRect> others;
        for (const QWidget *top : QApplication::topLevelWidgets()) {
            const Qt::WindowType type = top->windowType();
            if (top != window && top != main && top->isVisible() && !top->isMinimized()
                && (type == Qt::Window || type == Qt::Dialog))
                others << top->frameGeometry();
        }
        frame = Choose(frameSize, minimumFrame, main->frameGeometry(), others, keep, available,
                       !main->property(MovedProperty).toBool(), movedAnchor);
        if (!movedAnchor.isEmpty()) {
            main->move(movedAnchor.topLeft());
            main->setProperty(MovedProperty, true);
        }
    }
    window->resize(frame.size().shrunkBy(margins).expandedTo(window->minimumSize()));
    window->move(frame.topLeft());
    window->show();
    window->activateWindow();
    // The window manager may frame this window otherwise than the anchor (a
    // resizable window gets a grip): once framed, it is brought back inside
    // the screen should its frame stand out.
    QTimer::singleShot(FramedAfterMs, window, [window, available] {
        const QRect framed = window->frameGeometry();
        if (available.contains(framed) || framed.width() > available.width() || framed.height() > available.height())
            return;
        const QPoint inside(std::clamp(framed.left(), available.left(), available.right() + 1 - framed.width()),
                            std::clamp(framed.top(), available.top(), available.bottom() + 1 - framed.height()));
        window->move(inside);
    });
}

void Raise(QWidget *window)
{
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

void ShowCentred(QWidget *window, QScreen *screen)
{
    if (!screen)
        screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QPoint centre = screen ? screen->availableGeometry().center() : QPoint();
    // Placed once before showing so it does not appear elsewhere first, and
    // once more when the window frame's size is known.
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
}

} // namespace WindowPlacement
