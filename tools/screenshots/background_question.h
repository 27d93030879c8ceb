#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace kv5 {
class UiBridge;
}

namespace kv5::shots {

// A question an engine asks the person, asked from a thread of its own as a port's strand
// asks it: the asking thread waits while the main thread shows the window, which is what
// the pictures need. Whatever happens to the scene, the thread is joined: a question still
// open when this object goes is answered for nobody through the bridge first.
class BackgroundQuestion {
public:
    BackgroundQuestion(UiBridge& bridge, std::function<void()> ask);
    ~BackgroundQuestion();
    BackgroundQuestion(const BackgroundQuestion&) = delete;
    BackgroundQuestion& operator=(const BackgroundQuestion&) = delete;

    bool Finished() const { return finished_; }

private:
    UiBridge& bridge_;
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

}  // namespace kv5::shots
