#pragma once

#include <string>

#include "ctl_options.h"

namespace kv5::ctl {

// Where kv5ctl takes the cashier's password from. A password given on the command line is
// there for every user of the machine to read in the process list; the environment of a
// process only its owner can read, and a file its owner alone may read keeps it off both.
class PasswordSource {
public:
    // What a simulator, and a register fresh from the factory, take.
    static constexpr const char* kFactoryPassword = "0000000000";

    // --password-file, else --password, else the environment's KV5_PASSWORD (the text of
    // `environment`, null when it is not set), else the factory password. False, with the
    // reason, when the file is refused.
    static bool Resolve(const CtlOptions& options, const char* environment, std::string& password,
                        std::string& error);
    // The first line of the file without its line end. Refused unless it is a regular file
    // that no one but its owner may read or write, or when that line is empty.
    static bool ReadFile(const std::string& path, std::string& password, std::string& error);

private:
    static bool CheckFile(int fd, const std::string& path, std::string& error);
};

}  // namespace kv5::ctl
