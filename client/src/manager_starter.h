#pragma once

#include <string>

namespace kv5::client {

// Starts the user's local manager when a client finds none running, as the system's object
// activation would: the manager registers itself in
// $XDG_DATA_HOME/Zelmar (JSC)/KV5Manager/classes.ini (~/.local/share without XDG_DATA_HOME),
// whose [KV5Manager.Korvel5] section names the program to start. A manager started so ends
// by itself after its last object is released.
class ManagerStarter {
public:
    // The registered program's absolute path; empty when nothing is registered.
    static std::string RegisteredServer();
    // Starts `server -Embedding` on its own, detached from this process: not its child, in a
    // session of its own, with none of this process's open files, blocked signals or ignored
    // signals, its output to /dev/null. False when it could not be started.
    static bool Start(const std::string& server);

private:
    static std::string ClassesFile();
};

}  // namespace kv5::client
