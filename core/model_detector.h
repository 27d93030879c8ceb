#pragma once

#include "printer_info.h"

namespace kv5 {

// Tells the register models apart by serial series, software code and software date. The
// protocol family picks the command variants; the model class picks field widths, the
// article limit and whether tax rates 7 and 8 exist.
class ModelDetector {
public:
    struct Model {
        int ProtocolFamily;
        int ModelClass;
    };

    // A device no rule recognises is driven as family 1, class 4.
    static Model Detect(const CPrinterInfo& info);
    // The highest article number the device accepts; `current` is kept where the family
    // leaves it to the device. Article mode 2 means long article numbers.
    static long MaxArticles(int family, int modelClass, int articleMode, long current);
};

}  // namespace kv5
