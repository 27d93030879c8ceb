/*
 * Picks the one counter that belongs to a document kind through a table of member pointers and
 * compares it in two snapshots.
 */
#include "document_proof.h"

#include <cstdint>

namespace kv5 {

namespace {

struct KindCounter {
    DocumentKind kind;
    std::int32_t DocumentsCounters::*counter;
};

constexpr KindCounter kCounters[] = {
    {DocumentKind::Check, &DocumentsCounters::last_check_num},
    {DocumentKind::Service, &DocumentsCounters::last_serv_doc_num},
    {DocumentKind::ZReport, &DocumentsCounters::fiscal_report_num},
};

}  // namespace

bool DocumentProof::Made(DocumentKind kind, const DocumentsCounters& before,
                         const DocumentsCounters& after) {
    for (const KindCounter& row : kCounters) {
        if (row.kind == kind) {
            // Any difference counts, so a counter that falls from 9999 to 1 has moved too.
            return after.*row.counter != before.*row.counter;
        }
    }
    return false;
}

}  // namespace kv5
