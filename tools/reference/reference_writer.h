#pragma once

#include <ostream>
#include <span>

#include "device_code_docs.h"
#include "member_table.h"

namespace kv5 {

// Writes docs/reference.md from the member table, its documentation rows and the device
// code tables, so that the page cannot say something the manager's "describe" does not.
class ReferenceWriter {
public:
    static void Write(std::ostream& out);

private:
    static void WriteConventions(std::ostream& out);
    static void WriteInterface(std::ostream& out, const InterfaceInfo& itf);
    static void WriteMember(std::ostream& out, const InterfaceInfo& itf, const MemberInfo& m);
    static void WriteParams(std::ostream& out, const MemberInfo& m);
    static void WriteExample(std::ostream& out, const InterfaceInfo& itf, const MemberInfo& m);
    static void WriteDeviceCodes(std::ostream& out);
    static void WriteCodeRows(std::ostream& out, std::span<const DeviceCodeDocs::Row> rows);
};

}  // namespace kv5
