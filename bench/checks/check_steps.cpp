/*
 * Sends one and the same check by different routes: straight to the engine, through the client
 * library, or as a script built from Steps. The department, line names and prices come from shared
 * helpers, but the order and arguments of the calls are written out in both Print methods and in
 * Steps, so a change to them belongs in all three.
 */
#include "check_steps.h"

#include "code_page.h"

namespace kv5::bench {

namespace {

constexpr const char* kDepartment = "Відділ 1";

}  // namespace

std::string CheckSteps::LineName(int line) {
    return "Товар " + std::to_string(line + 1);
}

bool CheckSteps::Print(CKV5Core& engine, int lines) {
    // The engine gets its texts in Windows-1251; the client overload passes the UTF-8 on
    // unchanged. Success differs by call: nonzero for OpenCheck, zero or more for FiscalLine and
    // CloseCheck.
    bool ok = engine.OpenCheck(CodePage::Utf8ToWin1251(kDepartment)) != 0;
    // The first failure ends the loop, and CloseCheck is then not called.
    for (int i = 0; ok && i < lines; ++i) {
        ok = engine.FiscalLine(CodePage::Utf8ToWin1251(LineName(i)), 1, LinePrice(i), 0, 1, 0, 0) >=
             0;
    }
    return ok && engine.CloseCheck() >= 0;
}

bool CheckSteps::Print(client::Korvel5& till, int lines) {
    bool ok = till.OpenCheck(kDepartment).Ok();
    for (int i = 0; ok && i < lines; ++i) {
        ok = till.FiscalLine(LineName(i), 1, LinePrice(i), 0, 1, 0, 0).Ok();
    }
    return ok && till.CloseCheck().Ok();
}

std::vector<CheckSteps::Step> CheckSteps::Steps(int lines) {
    std::vector<Step> steps{{"OpenCheck", {std::string(kDepartment)}}};
    for (int i = 0; i < lines; ++i) {
        steps.push_back({"FiscalLine", {LineName(i), 1L, LinePrice(i), 0L, 1L, 0L, 0L}});
    }
    steps.push_back({"CloseCheck", {}});
    return steps;
}

// kv5ctl reads a member's name and its arguments, texts in double quotes.
std::string CheckSteps::Script(int lines) {
    // Script(1) gives three lines: OpenCheck "Відділ 1", then FiscalLine "Товар 1" 1 100 0 1 0 0,
    // then CloseCheck.
    std::string script;
    for (const Step& step : Steps(lines)) {
        script += step.member;
        for (const auto& arg : step.args) {
            const std::string* text = std::get_if<std::string>(&arg);
            script +=
                text != nullptr ? " \"" + *text + "\"" : " " + std::to_string(std::get<long>(arg));
        }
        script += "\n";
    }
    return script;
}

}  // namespace kv5::bench
