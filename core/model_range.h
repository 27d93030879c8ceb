#pragma once

#include <limits>

namespace kv5 {

// A protocol family and a range of its model classes: which devices a fact or a command
// applies to. Tables of facts list their rows most specific first; the first row that
// contains the device wins.
struct ModelRange {
    static constexpr int kAnyClassFrom = std::numeric_limits<int>::min();
    static constexpr int kAnyClassTo = std::numeric_limits<int>::max();

    int family;
    int minClass = kAnyClassFrom;
    int maxClass = kAnyClassTo;

    constexpr bool Contains(int protocolFamily, int modelClass) const {
        return protocolFamily == family && modelClass >= minClass && modelClass <= maxClass;
    }
};

}  // namespace kv5
