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
    bool ok = engine.OpenCheck(CodePage::Utf8ToWin1251(kDepartment)) != 0;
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

std::string CheckSteps::Script(int lines) {
    std::string script = std::string("OpenCheck \"") + kDepartment + "\"\n";
    for (int i = 0; i < lines; ++i) {
        script +=
            "FiscalLine \"" + LineName(i) + "\" 1 " + std::to_string(LinePrice(i)) + " 0 1 0 0\n";
    }
    return script + "CloseCheck\n";
}

}  // namespace kv5::bench
