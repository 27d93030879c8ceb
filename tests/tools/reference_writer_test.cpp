/*
 * Checks the reference page by searching its text for the headings and table rows that the
 * program's own tables call for. The tests walk those tables instead of a fixed list, so an entry
 * added without its section or explanation fails here. Written makes the whole page afresh on each
 * call.
 */
#include "reference_writer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "device_code_docs.h"
#include "device_error_table.h"
#include "manager_refusal.h"

namespace kv5 {
namespace {

std::string Written() {
    std::ostringstream out;
    ReferenceWriter::Write(out);
    return out.str();
}

// The committed page is compared with a fresh one byte for byte: output that changed from
// run to run would fail that check for no reason.
TEST(ReferenceWriterTest, WritesTheSamePageEachTime) {
    EXPECT_EQ(Written(), Written());
}

TEST(ReferenceWriterTest, HasASectionForEveryMember) {
    const std::string page = Written();
    for (const InterfaceInfo* itf : {&MemberTable::Korvel5(), &MemberTable::Application()}) {
        for (const MemberInfo& m : itf->members) {
            // The closing newline is part of the search: without it, a member whose name begins
            // another member's name would be found under that longer heading.
            const std::string heading =
                "### " + std::string(itf->name) + "." + std::string(m.name) + "\n";
            EXPECT_NE(page.find(heading), std::string::npos) << heading;
        }
    }
}

TEST(ReferenceWriterTest, ExplainsEveryDeviceCodeInBothLanguages) {
    const std::string page = Written();
    for (const DeviceErrorTable::Row& row : DeviceErrorTable::Rows()) {
        const DeviceCodeDocs::Row* doc = DeviceCodeDocs::Find(row.text);
        // Ends the test on a code without an explanation, because doc is dereferenced next.
        ASSERT_NE(doc, nullptr) << row.text;
        EXPECT_FALSE(doc->ukrainian.empty()) << row.text;
        EXPECT_FALSE(doc->english.empty()) << row.text;
        // Code and message number are sought side by side, so a code listed with a different
        // number fails.
        EXPECT_NE(page.find("| " + std::string(row.text) + " | " + std::to_string(row.message)),
                  std::string::npos)
            << row.text;
    }
    for (const ManagerRefusal::Row& refusal : ManagerRefusal::Rows()) {
        EXPECT_NE(DeviceCodeDocs::Find(refusal.code), nullptr) << refusal.code;
    }
    for (const auto rows : {DeviceCodeDocs::ManagerCodes(), DeviceCodeDocs::Refusals()}) {
        for (const DeviceCodeDocs::Row& row : rows) {
            EXPECT_FALSE(row.setBy.empty()) << row.code;
            EXPECT_NE(page.find("| " + std::string(row.code) + " |"), std::string::npos)
                << row.code;
        }
    }
}

}  // namespace
}  // namespace kv5
