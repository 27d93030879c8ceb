#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "member_table.h"

namespace kv5 {

// The manager's registration with the user's desktop, the counterpart of a class registry:
//
//   $XDG_DATA_HOME/Zelmar (JSC)/KV5Manager/classes.ini
//       the program ids a client may create, each with its class id, the server's absolute
//       path and the address it listens on; what libkv5client reads to start the manager
//   $XDG_CONFIG_HOME/systemd/user/kv5manager.socket and kv5manager.service
//       socket activation: systemd listens on the manager's address and starts the manager
//       with -Automation when a client connects (written only for a fixed port)
//   $XDG_DATA_HOME/applications/kv5managerplus.desktop
//       the manager in the desktop's menus, started by hand
//
// Removing takes away exactly these files, and the two folders of our own when they are
// left empty; nothing else the user has is touched. Every file is written whole under a
// temporary name and renamed into place, so a damaged or foreign classes.ini is simply
// replaced, and a reader never sees half of one.
class ClassRegistration {
public:
    // The identifiers chosen once for the automation classes; clients compare them to tell
    // our registration from a foreign one.
    static constexpr const char* kKorvel5ClassId = classids::kKorvel5;
    static constexpr const char* kApplicationClassId = classids::kApplication;
    static constexpr const char* kTypeLibraryId = classids::kTypeLibrary;
    static constexpr const char* kAppId = classids::kAppId;

    struct Places {
        std::filesystem::path classes;
        std::filesystem::path socketUnit;
        std::filesystem::path serviceUnit;
        std::filesystem::path desktopEntry;

        // From XDG_DATA_HOME and XDG_CONFIG_HOME, or their defaults under HOME; empty paths
        // when neither gives an absolute folder.
        static Places FromEnvironment();
    };

    struct Server {
        std::string path;  // the manager's absolute path
        // ws://ADDRESS:PORT/ (wss:// with TLS); empty when the port is chosen at each start
        std::string endpoint;
        // ADDRESS:PORT for systemd to listen on; empty: no socket activation
        std::string listenStream;
    };

    explicit ClassRegistration(Places places) : places_(std::move(places)) {}

    // False when a file could not be written or removed; what failed is in `failures`.
    bool Write(const Server& server, std::vector<std::string>& failures) const;
    bool Remove(std::vector<std::string>& failures) const;

    static std::string ClassesText(const Server& server);
    static std::string SocketUnitText(const Server& server);
    static std::string ServiceUnitText(const Server& server);
    static std::string DesktopEntryText(const Server& server);

private:
    Places places_;
};

}  // namespace kv5
