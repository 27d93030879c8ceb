#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "member_table.h"

namespace kv5::client {

// Writes the typed C++ class of an automation interface from the member table, so that the
// class and the table cannot disagree: one method per member, its in-parameters as typed
// arguments, returning the status and, when the member has one, its out value.
class TypedInterfaceWriter {
public:
    TypedInterfaceWriter(const InterfaceInfo& itf, std::string className);

    void WriteHeader(std::ostream& out) const;
    void WriteSource(std::ostream& out, std::string_view headerName) const;
    // One row a member for a test: the member's name and a call of its typed method with
    // sample arguments (SampleLong(i), SampleDate(i), SampleText(i) for the i-th argument),
    // whose result goes through Outcome().
    void WriteCalls(std::ostream& out) const;

private:
    // The member's documentation as comment lines above its declaration.
    void WriteDoc(std::ostream& out, const MemberInfo& member) const;
    static std::string_view InType(ValueType type);
    static std::string_view OutType(ValueType type);
    static std::string ReturnType(const MemberInfo& member);
    static std::string Parameters(const MemberInfo& member);
    static std::string Arguments(const MemberInfo& member);
    static std::string SampleArguments(const MemberInfo& member);

    const InterfaceInfo& itf_;
    std::string className_;
};

}  // namespace kv5::client
