#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "device_object.h"

namespace kv5::tester {

// The tester's error texts: what failed, why (the register's or the manager's reason with
// its code, or the system's reason when the manager was not reached) and what to try, on
// lines of their own. `port` is 0 where the port is not known.
std::string CallFailure(std::string_view member, std::int32_t port, const CallResult& result);
// The manager on `host` could not be reached.
std::string ReachFailure(const std::string& host, const CallResult& result);
// The manager was reached but made no device object.
std::string CreateFailure(const std::string& host, const CallResult& result);

}  // namespace kv5::tester
