#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "member_table.h"

namespace kv5 {

// What a client programmer needs beside a member's signature: what it does, the units and
// the meaning of the numbers it takes and gives, what it needs of the device. Kept as data
// beside the member table so that "describe", the typed C++ client and docs/reference.md all
// say the same thing.

struct ValueMeaning {
    std::int32_t value;
    std::string_view meaning;
};

// Units that are not a measure: a parameter documented with one of these still has its
// unit written down, so a missing unit can be told from a unitless number.
inline constexpr std::string_view kUnitless = "unitless";
inline constexpr std::string_view kSwitch = "switch";

struct ParamDoc {
    std::string_view member;  // empty: every member with a parameter of this name
    std::string_view name;
    std::string_view unit;   // "kopecks", "milliseconds", kUnitless, kSwitch, ...
    std::string_view range;  // empty when any value the type carries is taken
    std::span<const ValueMeaning> values;
    std::string_view note;
};

struct MemberDoc {
    std::string_view name;
    std::string_view purpose;
    std::string_view result;    // what the out value (or the legacy return value) carries
    std::string_view statuses;  // beyond what the member's result kind says
    std::string_view needs;     // key position, device mode or earlier call
    std::string_view example;   // a call: Name(arg, ...), the arguments as JSON literals
};

class MemberDocs {
public:
    // The member's documentation; legacy members whose name differs from their IKorvel5
    // counterpart find it through that counterpart. nullptr when none is written.
    static const MemberDoc* For(const InterfaceInfo& itf, const MemberInfo& member);
    // The most specific row: the member's own, else the one for every parameter of the name.
    static const ParamDoc* For(const MemberInfo& member, const ParamInfo& param);
    // What the result kind itself says about the status codes.
    static std::string_view Statuses(const InterfaceInfo& itf, const MemberInfo& member);
    // How the interface as a whole reports results.
    static std::string_view InterfaceNote(const InterfaceInfo& itf);
    static std::span<const MemberDoc> All();

    // The member an example calls: the text before its '('.
    static std::string_view ExampleMember(std::string_view example);
    // Its arguments as a JSON array: "[...]".
    static std::string ExampleArgs(std::string_view example);
    // How many arguments the example passes (commas outside strings, plus one).
    static std::size_t ExampleArgCount(std::string_view example);
};

}  // namespace kv5
