#include "operation_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "kv5_core.h"
#include "member_binding.h"
#include "member_table.h"
#include "op_result.h"
#include "script_args.h"
#include "test_settings.h"

namespace kv5::ctl {
namespace {

// A script names a member as a manager's client does and passes the same arguments: the
// operations are the member table's, not a second description of it.
TEST(OperationTableViewTest, EveryEngineMemberIsAnOperationWithTheMembersParameters) {
    for (const MemberInfo& m : MemberTable::Korvel5().members) {
        const Operation* op = OperationTable::Find(m.name);
        if (!MemberBinding::Binds(m)) {
            EXPECT_EQ(op, nullptr) << m.name << " has no engine to act on in-process";
            continue;
        }
        ASSERT_NE(op, nullptr) << m.name;
        EXPECT_EQ(std::string_view(op->name), m.name);
        ASSERT_EQ(op->params.size(), MemberTable::InCount(m)) << m.name;
        for (std::size_t i = 0; i < op->params.size(); ++i) {
            const ParamInfo& member = m.params[i];
            const Param& param = op->params[i];
            EXPECT_EQ(std::string_view(param.name), member.name) << m.name;
            const Param::Kind kind = member.type == ValueType::Text     ? Param::Kind::Text
                                     : member.type == ValueType::Double ? Param::Kind::Date
                                                                        : Param::Kind::Integer;
            EXPECT_EQ(param.kind, kind) << m.name << " " << member.name;
            if (kind == Param::Kind::Integer) {
                const std::int64_t max = member.truncate16
                                             ? std::numeric_limits<std::int16_t>::max()
                                             : std::numeric_limits<std::int32_t>::max();
                EXPECT_EQ(param.max, max) << m.name << " " << member.name;
            }
        }
    }
}

// What one line gives, as a manager's client would see the member's answer.
TEST(OperationTableViewTest, ResultsAreTheMembersStatusAndOutValue) {
    struct Case {
        std::vector<std::string> line;
        std::string plain;
    };
    const Case cases[] = {
        {{"SetShowErrorMessages", "0"}, "ok"},  // none
        {{"GetCheckSum"}, "0"},                 // field
        {{"GetPrinterSerialNumber"}, "\"\""},   // any text, empty before a login
        // text, nothing recorded
        {{"GetLastErrorCode"}, "E_FAIL (NOERRORRECORDED: Помилок не зареєстровано.)"},
        // flag: nothing can be sent, and the status says why
        {{"OpenCheck", "Відділ 1"},
         "E_FAIL (PORTWRITEERROR: Не вдалося передати команду в ЕККР: зв'язок через "
         "комунікаційний порт втрачено. Перевірте, чи ввімкнений ЕККР та чи під'єднаний він "
         "до кабеля. (Bad file descriptor))"},
        {{"CloseCheck"}, "0"},                         // total: no check open
        {{"GetLastErrorCode"}, "\"PORTWRITEERROR\""},  // text: why OpenCheck failed
    };
    CKV5Core engine(kv5::test::QuietSettings());
    for (const Case& c : cases) {
        const Operation* op = OperationTable::Find(c.line[0]);
        ASSERT_NE(op, nullptr) << c.line[0];
        ScriptArgs args;
        std::string error;
        ASSERT_TRUE(
            ScriptArgs::Bind(op->name, op->params, std::span(c.line).subspan(1), args, error))
            << error;
        EXPECT_EQ(op->call(engine, args).Plain(), c.plain) << c.line[0];
    }
}

}  // namespace
}  // namespace kv5::ctl
