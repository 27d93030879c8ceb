#include "console_log.h"

#include <string>

#include "code_page.h"

namespace kv5 {

void ConsoleLog::OnLogLine(std::string_view line) {
    // Lines arrive whole and one at a time (the protocol log serialises them).
    const std::string utf8 = CodePage::Win1251ToUtf8(line);
    std::fprintf(out_, "   %s\n", utf8.c_str());
    std::fflush(out_);
}

}  // namespace kv5
