#pragma once

#include <span>
#include <string_view>

namespace kv5 {

// What each code in GetLastErrorCode means, for the person reading the reference: the
// device's own replies (SOFT..., HARD..., SHUTDOWN) and the codes the manager sets itself.
class DeviceCodeDocs {
public:
    struct Row {
        std::string_view code;
        std::string_view ukrainian;
        std::string_view english;
        std::string_view setBy;  // the manager's own codes: where it sets them; empty for replies
    };

    // nullptr for a code without a row.
    static const Row* Find(std::string_view code);
    static std::span<const Row> DeviceReplies();
    static std::span<const Row> ManagerCodes();
    // The calls the manager turns down before the device hears of them: the codes of an
    // invoke answer's "reason" with source "manager".
    static std::span<const Row> Refusals();
};

}  // namespace kv5
