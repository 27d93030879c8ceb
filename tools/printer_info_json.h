#pragma once

#include <string>

namespace kv5 {
class CPrinterInfo;
}

namespace kv5::ctl {

// The engine's record of the connected device as one JSON object, its members named after
// the record's fields, texts in UTF-8. A character field the device has not sent is "".
class PrinterInfoJson {
public:
    static std::string Format(const CPrinterInfo& info, int protocolFamily, int modelClass);
};

}  // namespace kv5::ctl
