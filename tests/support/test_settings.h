#pragma once

#include "engine_settings.h"

namespace kv5::test {

// Engine settings for tests that do not look at log files: no file is written and no
// folder is pruned.
inline EngineSettings QuietSettings() {
    EngineSettings s;
    s.saveToLog = false;
    s.logDirectory = "/nonexistent/kv5-tests";
    return s;
}

}  // namespace kv5::test
