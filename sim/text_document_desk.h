#pragma once

#include <span>
#include <string_view>

#include "desk_context.h"
#include "table_desk.h"

namespace kv5sim {

// Non-fiscal text documents. DBEG begins one; PRTX with a text adds a line to it; PRTX
// alone prints it: the free text lines the host gave since the last document first, then
// the document's own lines. While it is being filled no check or other document starts.
// Its commands are kept in the journal until it is printed.
class TextDocumentDesk : public TableDesk<TextDocumentDesk> {
public:
    explicit TextDocumentDesk(const DeskContext& context) : TableDesk(context) {}

    Replies answer(std::string_view message) override;

private:
    friend class TableDesk<TextDocumentDesk>;

    static std::span<const Command> commands();

    Replies begin(std::string_view args);
    Replies text(std::string_view args);
    Replies print();
};

}  // namespace kv5sim
