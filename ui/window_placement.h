#pragma once

class QRect;
class QWidget;

namespace kv5 {

// Where the manager's windows go when they cannot go over their owner: the main window is
// hidden nearly all the time, and a box placed over it would sit in the screen's corner.
namespace placement {

// Whether the person can see `window` now (shown and not minimised).
bool Seen(const QWidget* window);
// The free area of the screen the person works on: the one under the mouse, else the
// primary one. Invalid without any screen.
QRect WorkArea();
// Puts `window` in the middle of WorkArea(), its frame if it has one.
void CentreOnScreen(QWidget* window);
// A window of the manager's own that is about to show: centred on the screen when its owner
// cannot be seen; over a seen owner it stays where the toolkit puts it.
void PlaceOverOwner(QWidget* window);

}  // namespace placement

}  // namespace kv5
