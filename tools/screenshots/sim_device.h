#pragma once

#include <sys/types.h>

#include <string>

namespace kv5::shots {

// One korvel-sim process playing a cash register on a pseudo-terminal, linked at
// `folder`/`name`. Its log and whatever it prints go to `folder`/`name`.log. Started by the
// constructor, which returns once the device is ready; stopped and reaped by the destructor
// whatever happened meanwhile. Throws when it cannot start.
class SimDevice {
public:
    SimDevice(const std::string& simPath, const std::string& folder, const std::string& name,
              const std::string& model);
    ~SimDevice();
    SimDevice(const SimDevice&) = delete;
    SimDevice& operator=(const SimDevice&) = delete;

    const std::string& LinkPath() const { return link_; }

private:
    void Spawn(const std::string& simPath, const std::string& model, const std::string& logPath);
    void WaitReady();
    // True once the process has ended (and been reaped).
    bool Ended();
    void Stop();

    std::string link_;
    pid_t pid_ = -1;
};

}  // namespace kv5::shots
