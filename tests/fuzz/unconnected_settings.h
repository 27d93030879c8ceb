#pragma once

#include "engine_settings.h"
#include "test_settings.h"

namespace kv5::fuzz {

// Settings for an engine that is never connected. The check for errors the device sent
// unasked waits 5 ms before most commands; with no line nothing can come, and the wait
// would be most of each input's time.
inline EngineSettings UnconnectedSettings() {
    EngineSettings s = test::QuietSettings();
    s.timings.pendingErrors = 0;
    return s;
}

}  // namespace kv5::fuzz
