// kv5ctl's scripts: read from a pipe a line at a time, split into words, matched against the
// operation table, their arguments checked and run, results printed plain or as JSON. The
// operations run against an engine that was never connected, which answers without the
// line, so only what kv5ctl makes of the text is exercised.
//
// The first byte picks the output (odd: JSON); the rest is the script as a file holds it.

#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "kv5_core.h"
#include "operation.h"
#include "operation_table.h"
#include "script_args.h"
#include "script_reader.h"
#include "script_runner.h"
#include "script_target.h"
#include "signal_watch.h"
#include "unconnected_settings.h"
#include "unique_fd.h"

namespace {

using namespace kv5::ctl;

// The operations of kv5ctl's own engine, except the two waits that would really wait as long
// as the script asks for a message that never comes: their arguments are checked all the
// same.
class UnconnectedTarget : public ScriptTarget {
public:
    const Operation* Find(std::string_view name, std::string& whyNot) const override {
        const Operation* op = OperationTable::Find(name);
        if (op == nullptr) {
            whyNot = "unknown operation '" + std::string(name) + "'";
        }
        return op;
    }
    OpResult Run(const Operation& op, const ScriptArgs& args) override {
        const std::string_view name(op.name);
        if (name == "WaitForReadyMsg" || name == "LowGetNextPendingPrinterMessage") {
            return OpResult::None();
        }
        return op.call(engine_, args);
    }

private:
    kv5::CKV5Core engine_{kv5::fuzz::UnconnectedSettings()};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A pipe holds 64 KiB; longer scripts add nothing the reader does not meet sooner.
    if (size == 0 || size > 60000) {
        return 0;
    }
    static kv5sim::SignalWatch watch{SIGINT, SIGTERM, SIGHUP};
    static UnconnectedTarget target;

    int fds[2];
    if (::pipe(fds) != 0) {
        std::abort();
    }
    kv5sim::UniqueFd readEnd(fds[0]);
    {
        kv5sim::UniqueFd writeEnd(fds[1]);
        if (::write(writeEnd.get(), data + 1, size - 1) != static_cast<ssize_t>(size - 1)) {
            std::abort();
        }
    }
    ScriptReader script(readEnd.get(), watch);
    std::ostringstream out;
    std::ostringstream err;
    const auto output =
        (data[0] & 1) != 0 ? ScriptRunner::Output::Json : ScriptRunner::Output::Plain;
    (void)ScriptRunner(target, output, out, err).Run(script);
    return 0;
}
