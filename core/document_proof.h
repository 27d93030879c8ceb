#pragma once

#include "documents_counters.h"

namespace kv5 {

// What a document command makes, by the counter of the device's documents that moves
// with it: a check (a closed check or a null check) takes the next check number, a Z report
// the next Z number, and every other document printed outside a check (a cash movement,
// an X or other report, a copy, a free-text document) the next service document number.
enum class DocumentKind { Check, Service, ZReport };

// Whether the device made a document of a kind, told by its counters before and after the
// command: the document exists only when its own counter moved. The other counters may
// move with other documents and prove nothing about this one.
class DocumentProof {
public:
    static bool Made(DocumentKind kind, const DocumentsCounters& before,
                     const DocumentsCounters& after);
};

}  // namespace kv5
