#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "automation_object.h"
#include "member_table.h"

namespace kv5::test {

using Args = std::vector<AutomationValue>;

// Arguments for a member's in-parameters, of their types: zero numbers and empty texts.
inline Args DefaultArgs(const MemberInfo& m) {
    Args in;
    for (std::size_t i = 0; i < MemberTable::InCount(m); ++i) {
        switch (m.params[i].type) {
            case ValueType::Long:
                in.emplace_back(std::int32_t{0});
                break;
            case ValueType::Double:
                in.emplace_back(0.0);
                break;
            case ValueType::Text:
                in.emplace_back(std::string());
                break;
        }
    }
    return in;
}

}  // namespace kv5::test
