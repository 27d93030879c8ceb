#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kv5::client {

// Whether a manager is recent enough for this library, told by the version its describe
// answer carries: an older manager gives no reason with a failed call and takes no batch, so
// a program on it would be told less than this library promises.
class ManagerVersion {
public:
    // Empty when the manager's version is at least `minimum`; otherwise why not, naming both
    // versions, for a person ("KV5ManagerPlus at ws://till2:17654/ is older than 1.1.0, which
    // this client needs (it reports none)").
    static std::string Problem(const nlohmann::json& description, std::string_view minimum,
                               std::string_view where);
    // "1.10.2" -> {1, 10, 2}; nothing for a text that is not three whole numbers (a suffix
    // such as "-rc1" after them is allowed and ignored).
    static std::optional<std::array<long, 3>> Parse(std::string_view text);
};

}  // namespace kv5::client
