/*
 * Positions a window about to show: PlaceOverOwner falls back to CentreOnScreen, which takes its
 * target rectangle from WorkArea.
 */
#include "window_placement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

namespace kv5::placement {

bool Seen(const QWidget* window) {
    return window != nullptr && window->isVisible() && !window->isMinimized();
}

QRect WorkArea() {
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

void CentreOnScreen(QWidget* window) {
    const QRect area = WorkArea();
    if (!area.isValid()) {
        return;
    }
    // Before the first show the frame is not known yet: the window's own rectangle serves.
    QRect frame = window->frameGeometry();
    // Moves without resizing: a 400x300 frame in a 1920x1040 area at (0, 0) lands at (760, 370).
    frame.moveCenter(area.center());
    window->move(frame.topLeft());
}

void PlaceOverOwner(QWidget* window) {
    const QWidget* owner = window->parentWidget();
    // The parent may be a nested widget, so the test goes to its top-level window, which holds the
    // minimised state.
    if (owner == nullptr || !Seen(owner->window())) {
        CentreOnScreen(window);
    }
}

}  // namespace kv5::placement
