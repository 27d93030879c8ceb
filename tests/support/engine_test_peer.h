#pragma once

#include <string_view>

#include "kv5_core.h"

namespace kv5 {

// Reaches into an engine where a test plays the receive thread: messages queued by hand
// drive the engine's waits without a device on the line.
class EngineTestPeer {
public:
    static bool Queue(CKV5Core& engine, std::string_view text) {
        return engine.messages_.Add(text);
    }
};

}  // namespace kv5
