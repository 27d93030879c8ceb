/*
 * Fills in the cashier password from the environment or a file's first line; other settings keep
 * their defaults.
 */
#include "tester_settings.h"

#include <cstdlib>
#include <fstream>

namespace kv5::tester {

TesterSettings TesterSettings::FromEnvironment() {
    TesterSettings settings;
    const char* password = std::getenv(kPasswordVariable);
    if (password != nullptr && *password != '\0') {
        settings.password = password;
    }
    return settings;
}

bool TesterSettings::ReadPasswordFile(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) {
        return false;
    }
    // Files with CRLF endings leave a '\r' here, which would otherwise become part of the
    // password.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    password = line;
    return true;
}

}  // namespace kv5::tester
