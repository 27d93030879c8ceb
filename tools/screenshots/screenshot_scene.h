#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <string>

#include "config_store.h"
#include "engine_settings.h"
#include "sim_device.h"
#include "ui_bridge.h"
#include "window_camera.h"

namespace kv5 {
class CKV5ManagerDlg;
class ObjectFactory;
}  // namespace kv5

namespace kv5::shots {

class ClientObject;

// A manager at work, for the pictures: two simulated registers on COM3 and COM4, two client
// programs using them (one holding its port's lock, the other in the middle of a check), the
// main window over them, and every other window the person may meet, each shown with what it
// would show there and saved as a picture.
//
// Made and used on the main thread, after the QApplication. Whatever fails, the destructor
// answers the open questions, ends the ports and stops the registers.
class ScreenshotScene {
public:
    // Starts the registers; throws when they do not come up.
    ScreenshotScene(const QString& folder, const std::string& simPath);
    ~ScreenshotScene();
    ScreenshotScene(const ScreenshotScene&) = delete;
    ScreenshotScene& operator=(const ScreenshotScene&) = delete;

    // Takes every picture; throws at the first that cannot be taken.
    void ShootAll();
    const QStringList& Written() const { return camera_.Written(); }

private:
    void FillConfiguration();
    EngineSettings QuietSettings() const;

    void ConnectTill();
    void ConnectOffice();
    void PrintCheckLines();
    void ShootMainWindow();
    void ShootTrayMenu();
    void ShootAbout();
    void ShootRetryQuestion();
    void ShootConnectDialog();
    void ShootHelp();
    void Finish();
    void EndPorts();

    QTemporaryDir scratch_;
    SimDevice tillDevice_;
    SimDevice officeDevice_;
    ConfigStore store_;
    WindowCamera camera_;
    // Before the factory and the window: the engines' windows go through it until the last
    // port has ended.
    UiBridge bridge_;
    std::unique_ptr<ObjectFactory> factory_;
    std::unique_ptr<CKV5ManagerDlg> window_;
    std::unique_ptr<ClientObject> till_;
    std::unique_ptr<ClientObject> office_;
};

}  // namespace kv5::shots
