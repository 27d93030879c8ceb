/*
 * Identifies the account and process behind a loopback peer in two stages. Of looks up the peer's
 * socket in the TCP table for its uid and inode, then HolderOf searches the descriptor links below
 * the process folder for that inode. The stages fail differently: without a table entry there is
 * no result at all, while an unknown holder still yields the uid, with pid 0.
 */
#include "peer_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "tcp_socket_table.h"

namespace kv5 {

namespace {

// unique_ptr skips its deleter for a null pointer, so a failed opendir never reaches closedir.
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

// Filters both kinds of folder read here: process folders are named by pid and descriptors by
// number, so "." and ".." and names like "self" drop out. The empty name needs its own test, since
// the loop would accept it.
bool IsNumber(const char* name) {
    if (*name == '\0') {
        return false;
    }
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') {
            return false;
        }
    }
    return true;
}

// The processes of procFolder, those of `uid` first.
std::vector<int> ProcessesByPreference(const std::string& procFolder, unsigned uid) {
    std::vector<int> same;
    std::vector<int> other;
    const Dir proc(::opendir(procFolder.c_str()));
    // An unreadable folder gives an empty list, which HolderOf turns into 0.
    if (!proc) {
        return same;
    }
    while (const dirent* entry = ::readdir(proc.get())) {
        if (!IsNumber(entry->d_name)) {
            continue;
        }
        struct stat st {};
        if (::fstatat(::dirfd(proc.get()), entry->d_name, &st, 0) != 0) {
            continue;  // it ended meanwhile
        }
        (st.st_uid == uid ? same : other).push_back(std::atoi(entry->d_name));
    }
    // Appending the others after the preferred ones only changes the search order; no process is
    // left out.
    same.insert(same.end(), other.begin(), other.end());
    return same;
}

bool Holds(const std::string& procFolder, int pid, const std::string& link) {
    const std::string fdFolder = procFolder + "/" + std::to_string(pid) + "/fd";
    const Dir fds(::opendir(fdFolder.c_str()));
    if (!fds) {
        return false;  // another account's, and we may not look
    }
    // The longest text looked for is 29 characters: "socket:[", up to 20 digits and "]". A longer
    // target is cut at 64 bytes, so its length still differs and it cannot match by its beginning
    // alone.
    char target[64];
    while (const dirent* entry = ::readdir(fds.get())) {
        if (!IsNumber(entry->d_name)) {
            continue;
        }
        const ssize_t n = ::readlinkat(::dirfd(fds.get()), entry->d_name, target, sizeof target);
        // readlinkat adds no terminating zero, so the returned length bounds the comparison. Zero
        // or a negative result, as when the descriptor has just been closed, moves on to the next
        // entry.
        if (n > 0 && static_cast<std::size_t>(n) == link.size() &&
            link.compare(0, link.size(), target, static_cast<std::size_t>(n)) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

int PeerProcess::HolderOf(unsigned long long inode, unsigned uid, const std::string& procFolder) {
    if (inode == 0) {
        return 0;  // a socket that no file refers to any more (closing, time-wait)
    }
    // This is how the kernel writes the link target of a socket descriptor, so comparing text is
    // enough to compare inodes.
    const std::string link = "socket:[" + std::to_string(inode) + "]";
    for (const int pid : ProcessesByPreference(procFolder, uid)) {
        if (Holds(procFolder, pid, link)) {
            return pid;
        }
    }
    return 0;
}

std::optional<PeerProcess::Id> PeerProcess::Of(const std::string& ourAddress, std::uint16_t ourPort,
                                               const std::string& peerAddress,
                                               std::uint16_t peerPort) {
    return Of(ourAddress, ourPort, peerAddress, peerPort, "/proc/net", "/proc");
}

std::optional<PeerProcess::Id> PeerProcess::Of(const std::string& ourAddress, std::uint16_t ourPort,
                                               const std::string& peerAddress,
                                               std::uint16_t peerPort, const std::string& netFolder,
                                               const std::string& procFolder) {
    if (!TcpSocketTable::IsLoopback(peerAddress)) {
        return std::nullopt;
    }
    // A loopback connection has a socket at each end, both on this machine. The peer's address
    // goes first because its own socket is wanted; swapping the pairs would ask for ours.
    const std::optional<TcpSocketEntry> peer =
        TcpSocketTable(netFolder).Find(peerAddress, peerPort, ourAddress, ourPort);
    if (!peer) {
        return std::nullopt;
    }
    return Id{peer->uid, HolderOf(peer->inode, peer->uid, procFolder)};
}

}  // namespace kv5
