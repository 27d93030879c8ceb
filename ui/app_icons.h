#pragma once

#include <QIcon>
#include <QPixmap>

namespace kv5 {

// The manager's pictures, drawn in code so that they stay sharp at any scale and need no
// image files beside the program.
QIcon ApplicationIcon();  // the program, the tray, every dialog's corner
QIcon ConnectionsIcon();  // the connections page
QIcon OptionsIcon();      // the options page
QPixmap Banner();         // the tray menu's top item: the device and the product, 208×25
// The banner for a screen of the given scale: 208×25 logical pixels, drawn at that many device
// pixels per logical one so that it stays crisp.
QPixmap Banner(qreal devicePixelRatio);

}  // namespace kv5
