#pragma once

namespace kv5 {

// What an engine is told when it is built; the manager reads these from its
// configuration store, tests and tools set them directly.
struct EngineSettings {
    long baudRate = 115200;
    // A write that finds no room on the line for this long fails instead of hanging.
    int writeTimeoutMs = 5000;
};

}  // namespace kv5
