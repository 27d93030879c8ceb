#pragma once

#include <string>
#include <variant>
#include <vector>

#include "kv5/client/korvel5.h"
#include "kv5_core.h"

namespace kv5::bench {

// The checks the benchmarks print: open, `lines` fiscal lines, close paid in cash, the
// same whichever way they go to the device.
class CheckSteps {
public:
    static constexpr const char* kCashier = "Іванова";
    static constexpr const char* kPassword = "0000000000";

    // One call of a check: the member and its arguments, as a client of any kind sends them.
    struct Step {
        std::string member;
        std::vector<std::variant<long, std::string>> args;
    };

    static bool Print(CKV5Core& engine, int lines);
    static bool Print(client::Korvel5& till, int lines);
    // The same check as data, and as a kv5ctl script.
    static std::vector<Step> Steps(int lines);
    static std::string Script(int lines);

    // The engine's pending-error checks over a check that its commands run besides the
    // one before every frame they send: OpenCheck and CloseCheck one each, a fiscal line
    // one (on a model without working modes).
    static int ExtraPendingChecks(int lines) { return lines + 2; }

private:
    static std::string LineName(int line);
    static long LinePrice(int line) { return 100 + line; }
};

}  // namespace kv5::bench
