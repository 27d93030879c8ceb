#pragma once

#include <span>
#include <string_view>

namespace kv5 {

// How the device says no: a reply containing "SOFT" (a refusal), "HARD" (a hardware fault)
// or "SHUTDOWN" (blocked for service), and which numbered message each one means.
class DeviceErrorTable {
public:
    enum class Kind { Failure, Warning };

    struct Row {
        std::string_view text;  // occurs anywhere in the reply
        unsigned message;
        Kind kind;
    };

    // The first row, in table order, whose text occurs in the reply; nullptr for none.
    static const Row* Find(std::string_view reply);
    static bool IsErrorReply(std::string_view reply);
    static std::span<const Row> Rows();
};

}  // namespace kv5
