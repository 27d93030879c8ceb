#pragma once

#include <optional>
#include <string>

namespace kv5::ctl {

// What kv5ctl was asked to do, as its command line says.
struct CtlOptions {
    std::string device;  // a tty path, or empty when a port number is given
    int port = 0;        // COMn, or 0 when a device path is given
    // A manager to go through (HOST[:PORT], ws:// or wss://), or empty for an engine of
    // kv5ctl's own.
    std::string host;
    // With --host: the manager's legacy application object instead of a device object; the
    // script calls Init or InitEx itself.
    bool legacy = false;
    // A simulator, and a register fresh from the factory, take cashier 1.
    std::string cashier = "1";
    std::optional<std::string> password;  // --password, when given
    std::string passwordFile;             // --password-file, when given
    bool showStatus = false;
    bool json = false;
    std::string script;  // empty: standard input
    // empty: the user's configuration. In-process its engine settings; with --host its
    // [RemoteHosts] tokens.
    std::string config;
    bool help = false;
    bool version = false;
};

}  // namespace kv5::ctl
