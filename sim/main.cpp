/*
 * Parses the command line, answers a help or version request, and otherwise runs the simulator,
 * whose result becomes the exit code. Bad options and replay log errors exit with 2, other
 * standard exceptions from the simulator with 1.
 */
#include <signal.h>

#include <cstdio>
#include <exception>
#include <span>

#include "command_line.h"
#include "kv5_version.h"
#include "replay_script.h"
#include "simulator.h"

int main(int argc, char** argv) {
    kv5sim::SimOptions options;
    try {
        // Skips the program name, so argc must be at least 1 for the unsigned size to be right.
        options =
            kv5sim::CommandLine::parse(std::span(argv + 1, static_cast<std::size_t>(argc - 1)));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "korvel-sim: %s\nTry 'korvel-sim --help'.\n", e.what());
        return 2;
    }
    if (options.help) {
        std::fputs(kv5sim::CommandLine::help().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("korvel-sim %.*s\n", static_cast<int>(kv5::kVersion.size()),
                    kv5::kVersion.data());
        return 0;
    }
    // A log on a pipe whose reader went away must not kill the simulator.
    signal(SIGPIPE, SIG_IGN);
    try {
        // Constructed inside the try so that a failure during set-up is reported like one from
        // run().
        kv5sim::Simulator simulator(options);
        return simulator.run();
    } catch (const kv5sim::ReplayLogError& e) {
        std::fprintf(stderr, "korvel-sim: replay log %s\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "korvel-sim: %s\n", e.what());
        return 1;
    }
}
