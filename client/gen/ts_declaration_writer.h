#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "member_table.h"

namespace kv5::client {

// Writes the TypeScript declarations of the JavaScript client's members from the member
// table: one interface per automation interface, one typed async method per member (a
// property gives get_NAME and put_NAME, as the module makes them), each with its
// documentation as JSDoc, and the program ids that create such an object. The module
// itself builds the methods from `describe` at run time; these declarations are what an
// editor and the TypeScript compiler see before any connection.
class TsDeclarationWriter {
public:
    struct Target {
        const InterfaceInfo& itf;
        std::string typeName;    // "Korvel5Members"
        std::string progIdType;  // "Korvel5ProgId"
    };

    void Write(std::ostream& out, std::span<const Target> targets) const;

private:
    // What a declaration stands for: a method member, or a property's reader or writer.
    enum class Accessor { Method, Getter, Setter };

    static void WriteInterface(std::ostream& out, const Target& target);
    static void WriteMember(std::ostream& out, const InterfaceInfo& itf, const MemberInfo& member);
    static void WriteDoc(std::ostream& out, const InterfaceInfo& itf, const MemberInfo& member,
                         Accessor accessor);
    static std::string_view TypeOf(ValueType type);
    static std::string Parameters(const MemberInfo& member);
    static std::string ResultType(const MemberInfo& member);
};

}  // namespace kv5::client
