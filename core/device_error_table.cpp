/*
 * Recognises error replies by case-sensitive substring search, so the text may stand anywhere in
 * the reply. IsErrorReply looks only for the general marks, while Find looks for a full text in
 * the table and yields its message number and kind. The two can differ: "SOFTXYZ" is an error
 * reply for which Find returns nullptr.
 */
#include "device_error_table.h"

namespace kv5 {

namespace {

using Kind = DeviceErrorTable::Kind;

// Order matters: the first row whose text occurs in the reply wins.
constexpr DeviceErrorTable::Row kRows[] = {
    {"SOFTBLOCK", 2000, Kind::Failure},
    {"SOFTNREP", 2001, Kind::Failure},
    {"SOFTSYSLOCK", 2002, Kind::Failure},
    {"SOFTCOMMAN", 2003, Kind::Failure},
    {"SOFTPROTOC", 2004, Kind::Failure},
    {"SOFTZREPOR", 2005, Kind::Failure},
    {"SOFTFMFULL", 2006, Kind::Failure},
    {"SOFTTIMER", 2007, Kind::Failure},
    {"SOFTPARAM", 2008, Kind::Failure},
    {"SOFTUPAS", 2009, Kind::Failure},
    {"SOFTCHECK", 2010, Kind::Failure},
    {"SOFTFACT", 2011, Kind::Failure},
    {"SOFTSLWORK", 2012, Kind::Failure},
    {"SOFTSLPROG", 2013, Kind::Failure},
    {"SOFTSLZREP", 2014, Kind::Failure},
    {"SOFTSLNREP", 2015, Kind::Failure},
    {"SOFTREPL", 2016, Kind::Warning},
    {"SOFTREGIST", 2017, Kind::Warning},
    {"SOFTMONEY", 2018, Kind::Failure},
    {"SOFTOVER", 2019, Kind::Failure},
    {"HARDPAPER", 2020, Kind::Failure},
    {"HARDSENSOR", 2021, Kind::Failure},
    {"HARDPOINT", 2022, Kind::Failure},
    {"HARDTXD", 2023, Kind::Failure},
    {"HARDTIMER", 2024, Kind::Failure},
    {"HARDMEMORY", 2025, Kind::Failure},
    {"HARDLCD", 2039, Kind::Warning},
    {"SHUTDOWN", 2040, Kind::Failure},
    {"SOFTNEED", 2026, Kind::Failure},
    {"SOFTACTIVE", 2027, Kind::Failure},
    {"SOFTFMTEST", 2028, Kind::Failure},
    {"SOFTOPTEST", 2029, Kind::Failure},
    {"SOFT24HOUR", 2030, Kind::Warning},
    {"SOFTDIFART", 2031, Kind::Failure},
    {"SOFTBADART", 2032, Kind::Failure},
    {"SOFTCOPY", 2033, Kind::Failure},
    {"SOFTOVART", 2034, Kind::Failure},
    {"SOFTOVTRK", 2035, Kind::Failure},
    {"SOFTBADDISC", 2036, Kind::Failure},
    {"SOFTBADCS", 2041, Kind::Failure},
    {"SOFTARTMODE", 2042, Kind::Failure},
    {"SOFTPAPER", 2044, Kind::Warning},
    // The device's refusal of a discount on a wrong fiscal position. No earlier row's text
    // occurs in it, so it is reached.
    {"SOFTDISCPOS", 2037, Kind::Failure},
};

// Every text in kRows begins with one of these, so a reply that Find matches is also an error
// reply; a new row must keep to this.
constexpr std::string_view kErrorMarks[] = {"SOFT", "HARD", "SHUTDOWN"};

}  // namespace

// Table order decides, not the position in the reply: for "HARDPAPER SOFTTIMER" the SOFTTIMER row
// comes first in kRows, so the result is message 2007, not 2020. The pointer refers to the static
// table, so it stays valid and the caller frees nothing.
const DeviceErrorTable::Row* DeviceErrorTable::Find(std::string_view reply) {
    for (const Row& row : kRows) {
        if (reply.find(row.text) != std::string_view::npos) {
            return &row;
        }
    }
    return nullptr;
}

bool DeviceErrorTable::IsErrorReply(std::string_view reply) {
    for (std::string_view mark : kErrorMarks) {
        if (reply.find(mark) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

// A view of the static table in match order, not sorted by message number: 2039 and 2040 stand
// between 2025 and 2026.
std::span<const DeviceErrorTable::Row> DeviceErrorTable::Rows() {
    return kRows;
}

}  // namespace kv5
