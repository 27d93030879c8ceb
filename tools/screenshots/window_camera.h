#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace kv5::shots {

// Takes the pictures: each window as it is drawn on the screen, frame and caption left to
// the desktop, one PNG file a window in the output folder.
class WindowCamera {
public:
    // Throws when the folder cannot be made.
    explicit WindowCamera(const QString& folder);

    // Shows the window if it is not up yet, lets its layout settle and saves what it draws
    // as `file`. Throws when there is nothing to save or the file cannot be written.
    void Shoot(QWidget* window, const QString& file);

    const QStringList& Written() const { return written_; }

private:
    QString folder_;
    QStringList written_;
};

}  // namespace kv5::shots
