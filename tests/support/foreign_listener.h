#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace kv5::test {

// Another local account's program listening on a loopback port: a forked child that
// becomes `uid` (65534, nobody, unless told) and then binds, listens and keeps everything
// any connection sends it, so a test can say what a client told a stranger. Needs root to
// change its uid; Ok() is false, with the reason in Error(), when it could not listen.
//
// The child takes its connections one after another, reads each to its end, and hands
// the bytes to the test through a pipe. It dies with the test process.
class ForeignListener {
public:
    // port 0: any free port, see Port().
    ForeignListener(const std::string& address, std::uint16_t port, unsigned uid = 65534);
    ~ForeignListener();
    ForeignListener(const ForeignListener&) = delete;
    ForeignListener& operator=(const ForeignListener&) = delete;

    bool Ok() const { return error_.empty(); }
    const std::string& Error() const { return error_; }
    std::uint16_t Port() const { return port_; }
    pid_t Pid() const { return pid_; }

    // Everything received until now from connections that have ended: it connects itself
    // with an end marker, which the child reads only after every connection before it.
    std::string AllReceived();

private:
    void ReadAvailable();

    std::string address_;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
    int data_ = -1;  // the child's pipe of received bytes
    std::string received_;
    std::string error_;
};

}  // namespace kv5::test
