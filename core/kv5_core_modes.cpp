// Device modes the connection relies on: the Korvel-7's working mode switch (with its mode
// passwords) and the table mode of the first-family devices.

#include "kv5_core.h"

namespace kv5 {

namespace {

constexpr std::size_t kModePasswordLength = 4;

std::string First(const std::string& password) {
    return password.substr(0, kModePasswordLength);
}

}  // namespace

std::int16_t CKV5Core::ActivatePrinterMode(long mode) {
    log_.LogTrace("ActivatePrinterMode(Mode = %d)", static_cast<int>(mode));
    if (!(protocolFamily_ == 1 && modelClass_ == 7)) {
        return 1;
    }
    std::string command;
    switch (mode) {
        case 0:
            command = "SVSL0";
            break;
        case 2:
            command = "SVSL2" + First(modePasswords_.reports);
            break;
        case 3:
            command = "SVSL3" + First(modePasswords_.programming);
            break;
        default:
            command = "SVSL1" + First(modePasswords_.registration);
            break;
    }
    SendToPrinter(command);
    return WaitForReadyMsg(kReadyTimeout);
}

std::int16_t CKV5Core::SetTableMode(std::int16_t tableMode) {
    log_.LogTrace("SetTableMode(TableMode = %d)", tableMode);
    // These devices only work with table mode off.
    if (protocolFamily_ == 1 && modelClass_ >= 3 && modelClass_ <= 9) {
        tableMode = 0;
    }
    SendToPrinter(tableMode > 0 ? "TABL1" : "TABL");
    return WaitForReadyMsg(kReadyTimeout);
}

}  // namespace kv5
