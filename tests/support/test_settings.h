#pragma once

#include "engine_settings.h"

namespace kv5::test {

// Engine settings for tests that do not look at log files or measure the protocol's pauses:
// no file is written, no folder is pruned, and the pauses between probe cycles and after
// closing the port are short. No close of the port is noted anywhere: a test that gives the
// pause after closing a length keeps it in Done, unless it names a scratch folder for the
// notes (portCloseDirectory).
inline EngineSettings QuietSettings() {
    EngineSettings s;
    s.saveToLog = false;
    s.logDirectory = "/nonexistent/kv5-tests";
    s.portCloseDirectory = "/nonexistent/kv5-tests/ports";
    s.timings.probeCyclePause = 20;
    s.timings.portClosePause = 0;
    s.timings.familyZeroOpenPause = 0;
    s.timings.familyZeroCancelPause = 0;
    return s;
}

}  // namespace kv5::test
