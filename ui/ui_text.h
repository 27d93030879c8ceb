#pragma once

#include <QString>

#include <string_view>

#include "code_page.h"
#include "string_table.h"

namespace kv5 {

// The engine and the device speak Windows-1251; the windows speak QString.
inline QString FromWin1251(std::string_view text) {
    return QString::fromStdString(CodePage::Win1251ToUtf8(text));
}

// A text of the program's string table, by its number; empty for a number it does not hold.
inline QString UiString(unsigned id) {
    const std::string_view utf8 = StringTable::Utf8(id);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace kv5
