#include "background_question.h"

#include <utility>

#include "ui_bridge.h"

namespace kv5::shots {

BackgroundQuestion::BackgroundQuestion(UiBridge& bridge, std::function<void()> ask)
    : bridge_(bridge), thread_([this, ask = std::move(ask)] {
          try {
              ask();
          } catch (...) {
              // The scene sees the window that never came; the thread must only end.
          }
          finished_ = true;
      }) {}

BackgroundQuestion::~BackgroundQuestion() {
    if (!finished_) {
        // The scene failed with the window still up: the bridge gives the waiting thread its
        // fallback answer, so the join cannot hang.
        bridge_.Close();
    }
    thread_.join();
}

}  // namespace kv5::shots
