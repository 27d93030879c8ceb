#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "field_reader.h"
#include "fiscal_line.h"
#include "fiscal_line_layout.h"
#include "tax_table.h"

namespace kv5sim {

// Reads a fiscal line the way the register does: every field at its place and width,
// numbers as digits only, each tax named as the register has it programmed, the line
// sum recomputed and compared. Anything else is refused, with the refusal the register
// gives for it.
class FiscalLineParser {
public:
    struct Result {
        FiscalLine line;
        std::string_view refusal;  // empty when the line was taken
    };

    FiscalLineParser(const FiscalLineLayout& layout, const TaxTable& taxes)
        : layout_(layout), taxes_(taxes) {}

    Result parse(std::string_view message) const;
    const FiscalLineLayout& layout() const { return layout_; }

private:
    bool readFixed(FieldReader& in, FiscalLine& line) const;
    bool readAmounts(FieldReader& in, FiscalLine& line) const;
    static bool readKind(FieldReader& in, FiscalLine& line);
    bool readTaxBlocks(FieldReader& in, FiscalLine& line) const;
    bool readTaxLetters(FieldReader& in, FiscalLine& line) const;
    bool readArticle(FieldReader& in, FiscalLine& line) const;
    bool readTail(FieldReader& in, FiscalLine& line) const;
    static bool readAdjustment(FieldReader& in, FiscalLine& line);
    bool readNameRest(std::string_view rest, FiscalLine& line) const;
    static std::string_view checkSums(const FiscalLine& line);

    static std::optional<std::int64_t> number(std::optional<std::string_view> field);
    static std::string trimmed(std::string_view text);

    FiscalLineLayout layout_;
    const TaxTable& taxes_;
};

}  // namespace kv5sim
