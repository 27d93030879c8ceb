#pragma once

#include <QPointer>

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "engine_ui.h"
#include "kv5_port_manager.h"

namespace kv5 {

class CStatusDialog;
class UiBridge;

// The windows of one port's engine: its message boxes and questions, its connect dialog and
// information dialog, and its status window.
//
// The engine calls it on its strand; every window is made, changed and destroyed on the
// main thread through the bridge. Boxes, questions and dialogs block the strand (and so
// only this port) until the person answers; the status window is updated without waiting.
class PortWindows : public EngineUi {
public:
    // `ports`: the configuration's COMn → tty mapping, for the connect dialog's port list.
    // `infoTick`: one second of the information dialog's countdown; tests shorten it.
    PortWindows(UiBridge& bridge, int portNumber, std::map<int, std::string> ports,
                std::chrono::milliseconds infoTick = std::chrono::seconds(1));
    // Takes the status window away, if one is still up.
    ~PortWindows() override;
    PortWindows(const PortWindows&) = delete;
    PortWindows& operator=(const PortWindows&) = delete;

    // Each engine of the port manager gets windows of its own on `bridge`, which must outlive
    // the port manager.
    static CKV5PortManager::UiFactory FactoryOn(
        UiBridge& bridge, std::chrono::milliseconds infoTick = std::chrono::seconds(1));

    UiAnswer MessageBox(std::string_view text, UiIcon icon, UiButtons buttons,
                        bool systemModal) override;
    bool ConnectDialog(ConnectRequest& request) override;
    void ShowStatus(const StatusTexts& texts) override;
    void CloseStatus() override;
    void ShowPrinterInfo(const CPrinterInfo& info) override;

private:
    // The port's status window: touched on the main thread only; shared with the jobs
    // posted there, which may run after this object is gone.
    struct StatusWindow {
        QPointer<CStatusDialog> dialog;
    };

    UiBridge& bridge_;
    int portNumber_;
    std::map<int, std::string> ports_;
    std::chrono::milliseconds infoTick_;
    std::shared_ptr<StatusWindow> status_;
};

}  // namespace kv5
