#pragma once

#include <map>
#include <string>

namespace kv5 {

class LogHealthObserver;

// The device's three mode passwords (registration, reports, programming). Their factory
// values are only defaults: the configuration store may replace them.
struct ModePasswords {
    std::string registration = "5827";
    std::string reports = "6394";
    std::string programming = "7416";
};

// How long the engine waits for the device, in milliseconds. Each limit applies to the
// wait for the next message and starts again after every message that was not the answer.
struct EngineTimings {
    int pendingErrors = 5;       // the check for stale or error replies before every send
    int probeAnswer = 200;       // an answer to the probe byte
    int loginWake = 1000;        // one wake of the login wait
    int reply = 5000;            // queries, fiscal lines, closing and aborting a check
    int openCheck = 3000;        // opening a check
    int probeByteGap = 10;       // between a probe byte and the wait for its answer
    int probeCyclePause = 2000;  // DTR low between two probe cycles
    // After the port is closed, before it may be opened again. Waited by the next open of
    // that device (in any process), so that a program ending after Done does not wait.
    int portClosePause = 2500;
    // First-family devices need a moment before opening and cancelling a check.
    int familyZeroOpenPause = 1300;
    int familyZeroCancelPause = 1000;
};

// What an engine is told when it is built; the manager reads these from its
// configuration store, tests and tools set them directly. The engine never reads the
// store itself.
struct EngineSettings {
    long baudRate = 115200;
    // A write that finds no room on the line for this long fails instead of hanging.
    int writeTimeoutMs = 5000;

    // Protocol log: on/off, days kept (as stored; the log applies its own bounds) and the
    // folder (empty: the standard one).
    bool saveToLog = false;
    long keepLogFiles = 3;
    std::string logDirectory;
    // Who hears that the log file cannot be written, and that it is written again (nullptr:
    // nobody; the engine works on either way). It outlives every engine built with it.
    LogHealthObserver* logHealth = nullptr;
    // A log whose folder or file could not be opened tries again at a line this long after
    // the last try, so that a mended folder is picked up without a new engine, and a broken
    // one costs no system calls on every frame.
    int logRetryMs = 1000;

    // "COMn" → tty path, from the [Ports] section; ports without an entry use /dev/ttyS{n-1}.
    std::map<int, std::string> ports;
    // Where the time each device's line was closed is noted (empty: the standard folder,
    // $XDG_RUNTIME_DIR/KV5Manager/ports). A folder that cannot be used means the pause
    // after closing is kept by Done itself.
    std::string portCloseDirectory;

    EngineTimings timings;
    ModePasswords modePasswords;
    // The maker's telephone and e-mail, appended to the message about a missing serial number.
    std::string makerContacts;

    // The configuration file these were read from (empty: none). The engine never reads it;
    // the legacy application object looks up remote hosts' tokens in its [RemoteHosts].
    std::string configFile;
};

}  // namespace kv5
