#pragma once

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <string>

#include "config_store.h"
#include "temp_folder.h"
#include "ui_test.h"

namespace kv5::test {

// Takes the addresses the program hands to the desktop, so that no browser or mail program
// starts during a test. A scheme registered with `fail` makes the opening fail instead.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    explicit UrlRecorder(const QStringList& schemes, bool fail = false) : schemes_(schemes) {
        for (const QString& scheme : schemes_) {
            // A method the recorder does not have: the desktop services report a failure.
            QDesktopServices::setUrlHandler(scheme, this, fail ? "NoSuchMethod" : "Open");
        }
    }
    ~UrlRecorder() override {
        for (const QString& scheme : schemes_) {
            QDesktopServices::unsetUrlHandler(scheme);
        }
    }

    QStringList opened;

public slots:
    void Open(const QUrl& url) { opened << url.toString(); }

private:
    QStringList schemes_;
};

// The one message box shown now, or nullptr.
inline QMessageBox* ShownBox() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box != nullptr && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

// A window test with a configuration file of its own in a scratch folder.
class WindowsTest : public UiTest {
protected:
    TempFolder folder_{"kv5-windows"};
    ConfigStore store_{QString::fromStdString(folder_.PathOf("KV5Manager.conf"))};
};

}  // namespace kv5::test
