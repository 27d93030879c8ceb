/*
 * Draws Qt windows into PNG files under one folder, made at construction. A shot shows the window
 * if it is hidden, activates its layout and calls Settle before grabbing, so that the picture is
 * taken after pending layout work. Each failed step throws, and a path joins the written list only
 * once its file has been saved.
 */
#include "window_camera.h"

#include <QDir>
#include <QImage>
#include <QLayout>
#include <QPixmap>
#include <QWidget>

#include <stdexcept>

#include "event_pump.h"

namespace kv5::shots {

namespace {

std::runtime_error Failure(const QString& text) {
    return std::runtime_error(text.toStdString());
}

}  // namespace

// Made absolute at once, so that a later change of working directory does not move the output.
WindowCamera::WindowCamera(const QString& folder) : folder_(QDir(folder).absolutePath()) {
    if (!QDir().mkpath(folder_)) {
        throw Failure(QStringLiteral("cannot make the folder %1").arg(folder_));
    }
}

void WindowCamera::Shoot(QWidget* window, const QString& file) {
    if (window == nullptr) {
        throw Failure(QStringLiteral("no window for %1").arg(file));
    }
    if (!window->isVisible()) {
        window->show();
    }
    if (window->layout() != nullptr) {
        window->layout()->activate();
    }
    Settle();
    const QPixmap picture = window->grab();
    if (picture.isNull()) {
        throw Failure(QStringLiteral("the window for %1 drew nothing").arg(file));
    }
    // One pixel a pixel, whatever scaling the environment asks for: the pictures must not
    // depend on the machine that made them.
    QImage image = picture.toImage();
    image.setDevicePixelRatio(1.0);
    const QString path = QDir(folder_).filePath(file);
    if (!image.save(path, "PNG")) {
        throw Failure(QStringLiteral("cannot write %1").arg(path));
    }
    written_ << path;
}

}  // namespace kv5::shots
