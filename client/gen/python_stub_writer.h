#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "member_table.h"

namespace kv5::client {

// Writes kv5manager/objects.pyi, the type stub of the Python package's automation objects.
// The package builds its classes from the manager's describe answer at run time, so an
// editor or a type checker knows their methods only from this stub: one typed method a
// member, its documentation as the doc string, all from the member table.
class PythonStubWriter {
public:
    explicit PythonStubWriter(std::span<const InterfaceInfo* const> interfaces);

    void Write(std::ostream& out) const;

    // The class the package names after an interface: "IKorvel5" makes "Korvel5".
    static std::string ClassName(std::string_view interfaceName);

private:
    void WriteClass(std::ostream& out, const InterfaceInfo& itf) const;
    static void WriteMethod(std::ostream& out, const InterfaceInfo& itf, const MemberInfo& m);
    static void WriteProperty(std::ostream& out, const InterfaceInfo& itf, const MemberInfo& m);
    static void WriteDocString(std::ostream& out, const InterfaceInfo& itf, const MemberInfo& m);
    static std::string ReturnType(const MemberInfo& member);
    static std::string Parameters(const MemberInfo& member);

    std::span<const InterfaceInfo* const> interfaces_;
};

}  // namespace kv5::client
