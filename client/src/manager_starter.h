#pragma once

#include <string>
#include <vector>

namespace kv5::client {

// Starts the user's local manager when a client finds none running, as the system's object
// activation would: the manager registers itself in
// $XDG_DATA_HOME/Zelmar (JSC)/KV5Manager/classes.ini (~/.local/share without XDG_DATA_HOME),
// the package installs the same file for everyone under /usr/share; its [KV5Manager.Korvel5]
// section names the program to start, under the class id the manager is registered with. A manager
// started so ends by itself after its last object is released.
class ManagerStarter {
public:
    struct Registration {
        std::string server;    // the program's absolute path; empty: nothing to start
        std::string endpoint;  // the fixed address it listens on, if it has one
        // Why nothing is to be started: no registration, or one that is damaged or not
        // ours (it is reported, never used to start something else).
        std::string problem;
    };
    // The user's registration ($XDG_DATA_HOME) comes first, then the system's, which the
    // package installs ($XDG_DATA_DIRS, by default /usr/local/share and /usr/share): the
    // first file found decides.
    static Registration Registered();

    // Wakes or starts the registered manager. Where systemd holds its fixed address for it
    // (the socket unit), a TCP connection there is what starts it, and a manager started
    // beside would find its address taken; so the address is tried first, and the program
    // is started only when nobody listens there. False when neither could be done.
    static bool Activate(const Registration& registration);
    // Starts `server -Embedding` on its own, detached from this process: not its child, in a
    // session of its own, with none of this process's open files, blocked signals or ignored
    // signals, its output to /dev/null. False when it could not be started.
    static bool Start(const std::string& server);

private:
    static std::vector<std::string> ClassesFiles();
    // True when something accepts a TCP connection at the address (closed again at once).
    static bool Knock(const std::string& endpoint);
};

}  // namespace kv5::client
