#pragma once

namespace kv5 {

// The listening socket systemd hands over when it starts the manager through the user
// socket unit (kv5manager.socket): LISTEN_PID names this process and LISTEN_FDS counts the
// descriptors, which start at 3. The variables are taken out of the environment, so that a
// program the manager might start does not believe the sockets are meant for it.
class SystemdSocket {
public:
    // The first descriptor passed, or -1 when systemd passed none to this process. Any
    // further ones are closed: the manager listens on one address.
    static int Take();
};

}  // namespace kv5
