#pragma once

#include <string>

namespace kv5sim::test {

// A client of the simulator's control socket.
class ControlClient {
public:
    explicit ControlClient(const std::string& path);
    ~ControlClient();
    ControlClient(const ControlClient&) = delete;
    ControlClient& operator=(const ControlClient&) = delete;

    // Sends the bytes as they are, newline or not.
    void write(const std::string& bytes);
    // The next answer line without its newline, or "<timeout>" / "<closed>".
    std::string readLine();
    std::string ask(const std::string& line);

private:
    int fd_ = -1;
    std::string buffer_;
};

}  // namespace kv5sim::test
