#pragma once

#include <iosfwd>

#include "device_object.h"
#include "tester_command_line.h"
#include "tester_settings.h"

namespace kv5::tester {

// Runs the command line's scenarios in order on the factory's objects, printing a line
// per call and per box to `out`; gives the program's exit status. A scenario that needs a
// connected object connects first when none is held. A call that gets no answer within the
// factory's time-out ends the run with kExitTimedOut and its reason on `err`.
int RunConsole(const TesterCommandLine& line, TesterSettings settings, DeviceFactory& factory,
               std::ostream& out, std::ostream& err);

}  // namespace kv5::tester
