#pragma once

#include <cstdint>

namespace kv5 {

// The device's document counters as the "GLCN" query reports them; the names are the
// attribute names of the documents XML.
struct DocumentsCounters {
    std::int32_t last_check_num = 0;
    std::int32_t last_doc_num = 0;
    std::int32_t last_serv_doc_num = 0;
    std::int32_t article_mode = 0;        // 2: long article numbers
    std::int32_t fiscal_report_made = 0;  // 0 or 1
    std::int32_t fiscal_report_num = 0;
};

}  // namespace kv5
