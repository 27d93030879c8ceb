#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kv5 {

// Which process is at the other end of a loopback TCP connection this process accepted.
// Every process of every account that connects from this machine comes from 127.0.0.1 or
// ::1, so the address tells nothing about who is calling; the kernel's socket table tells
// the account that made the peer's socket, and the process holding it is found among the
// open files of the processes we may look at.
class PeerProcess {
public:
    struct Id {
        unsigned uid = 0;
        int pid = 0;  // 0 when the kernel does not let us tell which process holds it
    };

    // For a connection whose end here is ourAddress:ourPort and whose peer is
    // peerAddress:peerPort (as QHostAddress::toString() writes them: "127.0.0.1", "::1",
    // "::ffff:127.0.0.1"). Nothing for a peer that is not a loopback address, or when the
    // peer's socket is not in the table (it has gone already).
    static std::optional<Id> Of(const std::string& ourAddress, std::uint16_t ourPort,
                                const std::string& peerAddress, std::uint16_t peerPort);

    // The same, looking in the given socket tables and process folder (tests).
    static std::optional<Id> Of(const std::string& ourAddress, std::uint16_t ourPort,
                                const std::string& peerAddress, std::uint16_t peerPort,
                                const std::string& netFolder, const std::string& procFolder);

    // The first process, in procFolder, that holds socket:[inode] open; 0 when none we may
    // look at does. The processes of `uid` are looked at first, as that is where the socket
    // almost always is.
    static int HolderOf(unsigned long long inode, unsigned uid, const std::string& procFolder);
};

}  // namespace kv5
