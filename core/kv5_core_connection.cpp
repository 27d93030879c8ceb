// Finding the device on the line and logging the cashier in; shutting it all down again.
//
// The probe writes the single byte 0x55 until the device answers READY, in series of four
// tries, falling back from the configured speed to 57600 baud, and pulsing DTR between
// cycles for devices that need a reset. Login is "UPAS" + the password padded to 10 + the
// cashier name. Every step that can wait for a person goes through EngineUi.

#include <cstdio>

#include "device_error_table.h"
#include "kv5_core.h"
#include "reply_text.h"

namespace kv5 {

namespace {

constexpr unsigned kConnecting = 3001;
constexpr unsigned kNoConnection = 1003;
constexpr unsigned kPasswordRefused = 1004;
constexpr std::size_t kCashierLength = 9;
constexpr std::size_t kPasswordLength = 10;
constexpr std::size_t kLoginLimit = 127;
constexpr long kFallbackBaudRate = 57600;
constexpr int kProbeSeries = 2;
constexpr int kProbeTries = 4;
// Login refusals other than a wrong password start the next pass at once; after this many in
// a row Init gives up instead of looping for as long as the device refuses.
constexpr int kMaxRefusedPasses = 3;

std::string LoginMessage(const std::string& password, const std::string& cashier) {
    char buf[kLoginLimit + 1];
    std::snprintf(buf, sizeof buf, "UPAS%-10s%s", password.c_str(), cashier.c_str());
    return buf;
}

}  // namespace

bool CKV5Core::AskRetryAfter(unsigned messageId, std::string_view code) {
    SetLastError(messageId, code);
    return AskRetry();
}

bool CKV5Core::AskRetry() {
    // Logging in again after a lost line asks nobody: the till's call waits for it.
    return showErrorMessages_ && !resuming_ && ui_->AskRetry(lastErrorMessage_);
}

std::int16_t CKV5Core::Init(std::string portName, std::string cashier, std::string password) {
    log_.LogTrace("Init(szPortName = %s, CashierIdent = %s, Password = %s)", portName.c_str(),
                  cashier.c_str(), ProtocolLog::Masked(password).c_str());
    // What the engine knew of the device's checks before: opening the port forgets it.
    const std::string knownSerial = printerInfo_.SerialNumber;
    const std::optional<std::int32_t> knownLastCheck = lastCheckNumber_;
    if (port_.IsOpen()) {
        Done();
    }
    CloseStatusWindow();
    OpenStatusWindow(kConnecting);
    cashier.resize(std::min(cashier.size(), kCashierLength));
    password.resize(std::min(password.size(), kPasswordLength));

    std::int16_t result = 0;
    bool cancel = false;
    int refusedPasses = 0;
    while (!cancel) {
        std::string port = portName == "NONE" ? std::string() : portName;
        if (port.empty() || cashier.empty() || password.size() < kPasswordLength) {
            ConnectRequest request{port, cashier, password, caps_.cashierLimit};
            if (resuming_ || !ui_->ConnectDialog(request)) {
                CloseStatusWindow();
                return 0;
            }
            if (!request.portName.empty()) {
                port = request.portName;
            }
            cashier = request.cashier;
            password = request.password;
            password.resize(std::max(password.size(), kPasswordLength), ' ');
        }
        if (!port_.IsOpen() && !OpenPort(port)) {
            RecordError(PortOpenMessage(port), "PORTOPENERROR");
            cancel = !AskRetry();
            continue;
        }
        if (!receiveThread_.joinable()) {
            StartReceiveThread();
        }
        result = ConnectToPrinter(password, cashier, cancel);
        if (result > 0) {
            loginPort_ = port;
            loginCashier_ = cashier;
            loginPassword_ = password;
            break;
        }
        if (result == -2) {
            cashier.clear();
            password.clear();
            Done();
        }
        if (result == -1 && ++refusedPasses >= kMaxRefusedPasses) {
            break;
        }
    }
    CloseStatusWindow();

    bool connected = result > 0;
    if (connected && !ReadPrinterInfo(printerInfo_)) {
        connected = false;
        result = 0;
    }
    if (connected) {
        // Before the working state's settings, which the device refuses while a check is open.
        CancelLeftOpenCheck(printerInfo_.SerialNumber == knownSerial ? knownLastCheck
                                                                     : std::nullopt);
        PutIntoWorkingState();
    } else {
        Done();
    }
    checkOpen_ = false;
    return result;
}

void CKV5Core::PutIntoWorkingState() {
    GetDisplaySettings(printerInfo_);
    if (caps_.switchesWorkingModes) {
        ActivatePrinterMode(1);
    }
    if (caps_.tableModeAlwaysOff) {
        SetTableMode(0);
    }
    if (caps_.taxesOnTotalAtStart) {
        SendAndAwaitReady("PPMD1");
    }
    if (showStatusDialogs_ && !resuming_) {
        ui_->ShowPrinterInfo(printerInfo_);
    }
    messages_.Drain();
}

bool CKV5Core::ProbeDevice() {
    for (int series = 0; series < kProbeSeries; ++series) {
        for (int attempt = 0; attempt < kProbeTries; ++attempt) {
            WriteProbeByte();
            Pause(settings_.timings.probeByteGap);
            const std::int16_t answer = WaitForProbeAnswer();
            if (answer == 1) {
                return true;
            }
            if (answer == -1) {
                break;
            }
        }
        // Older devices listen at 57600 only; the port stays there until it is closed.
        port_.SetBaudRate(kFallbackBaudRate);
    }
    return false;
}

std::int16_t CKV5Core::AwaitLogin(int& loginCounter, bool& cancel) {
    // A refused password is the login's answer, not a device failure: it brings the
    // connect dialog back instead of the error table's message.
    const auto loginReply = [](std::string_view text) {
        if (ReplyText::Contains(text, "READY")) {
            return Reply::Ready;
        }
        if (ReplyText::Contains(text, "SOFTUPAS")) {
            return Reply::Answer;
        }
        return DeviceErrorTable::IsErrorReply(text) ? ErrorReply(text) : Reply::Other;
    };
    for (;;) {
        switch (AwaitReply(settings_.timings.loginWake, loginReply)) {
            case WaitEnd::Ready:
                return 1;
            case WaitEnd::Failed:
                return -1;
            case WaitEnd::Answer:
                SetLastError(kPasswordRefused, "SOFTUPAS");
                if (showErrorMessages_) {
                    ui_->MessageBox(lastErrorMessage_, UiIcon::Exclamation, UiButtons::Ok, true);
                }
                return -2;
            case WaitEnd::TimedOut:
                break;
        }
        if (--loginCounter > 0) {
            continue;
        }
        cancel = !AskRetryAfter(kNoConnection, "CONNTIMEOUT");
        loginCounter = 3;
        return 0;
    }
}

std::int16_t CKV5Core::ConnectToPrinter(const std::string& password, const std::string& cashier,
                                        bool& cancel) {
    log_.LogTrace("ConnectToPrinter(Password = %s, Ident = %s)",
                  ProtocolLog::Masked(password).c_str(), cashier.c_str());
    if (!port_.IsOpen()) {
        return 0;
    }
    int loginCounter = 1;
    // Logging in again after a lost line gives up after one probe cycle, unasked.
    int probeCounter = resuming_ ? 0 : 3;
    while (!cancel) {
        if (!ProbeDevice()) {
            port_.SetDtr(false);
            if (probeCounter-- == 0) {
                cancel = !AskRetryAfter(kNoConnection, "CONNTIMEOUT");
                // After Retry, the person is asked again after four more failed cycles.
                probeCounter = 3;
            }
            if (!cancel) {
                Pause(settings_.timings.probeCyclePause);
            }
            port_.SetDtr(true);
            continue;
        }
        SendToPrinter(LoginMessage(password, cashier));
        const std::int16_t login = AwaitLogin(loginCounter, cancel);
        if (login != 0) {
            return login;
        }
    }
    return 0;
}

std::int16_t CKV5Core::Done() {
    log_.LogTrace("Done()");
    // An open check is cancelled while the device can still be told; after the port is
    // closed there is nobody to tell.
    if (checkOpen_ && port_.IsOpen() && !LineLost()) {
        AbortCheck();
    }
    CloseStatusWindow();
    if (!port_.IsOpen()) {
        return -1;
    }
    StopReceiveThread();
    ClosePort();
    // The device needs a moment after the line drops before it is reached again. The next
    // open waits for it from the noted time, so a program that ends now does not; where the
    // time cannot be noted, the moment is kept here, as the next open will not know of it.
    const int pause = settings_.timings.portClosePause;
    if (pause > 0 && !closeRecord_.NoteClosed(openDevice_)) {
        Pause(pause);
    }
    return 0;
}

void CKV5Core::OpenStatusWindow(unsigned messageId) {
    CloseStatusWindow();
    if (!showStatusDialogs_) {
        return;
    }
    statusOpen_ = true;
    status_ = {MessageText(messageId), {}, {}};
    RefreshStatus();
}

void CKV5Core::CloseStatusWindow() {
    if (statusOpen_) {
        statusOpen_ = false;
        ui_->CloseStatus();
    }
}

void CKV5Core::RefreshStatus() {
    if (statusOpen_) {
        ui_->ShowStatus(status_);
    }
}

}  // namespace kv5
