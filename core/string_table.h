#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kv5 {

// The program's messages, by the numbers the rest of the system and its logs refer to.
// The texts are the ones users, service engineers and client programs have always seen,
// so their spelling, spacing and mix of Russian and Ukrainian stay exactly as they are.
class StringTable {
public:
    struct Entry {
        unsigned id;
        std::string_view utf8;
    };

    // Empty for a number the table does not hold.
    static std::string_view Utf8(unsigned id);

    // The same text in Windows-1251, the manager's internal code page. Converted once on
    // first use; the reference stays valid for the life of the program.
    static const std::string& Text(unsigned id);

    static bool Has(unsigned id);

    // Every entry, in ascending order of id.
    static std::span<const Entry> Entries();
};

}  // namespace kv5
