/*
 * Turns one host message into a FiscalLine or a refusal. A single FieldReader passes through the
 * steps in the order of the fields, the fixed ones first and the optional tail last, so each step
 * relies on the earlier ones having taken exactly their widths. The first step that fails ends the
 * reading with kBadParameters, and sums are compared only when the whole message has been read.
 */
#include "fiscal_line_parser.h"

#include "article_code.h"
#include "decimal_field.h"
#include "device_replies.h"
#include "money_math.h"

namespace kv5sim {
namespace {

using Layout = FiscalLineLayout;

constexpr std::string_view kPiece = "1";
constexpr std::string_view kDivisible = "0";
constexpr std::string_view kReserved = "0";
constexpr std::string_view kNoTaxBlock = "000000";
constexpr std::string_view kNoTaxLetter = "0";
// A discount block standing for none, so that a long-name block can follow.
constexpr std::string_view kNoAdjustment = "00000000000000000000000";
// readTail matches this text but skips kAdjustmentWidth characters, so the two lengths must agree.
static_assert(kNoAdjustment.size() == Layout::kAdjustmentWidth);

}  // namespace

FiscalLineParser::Result FiscalLineParser::parse(std::string_view message) const {
    Result result;
    FieldReader in(message);
    const auto mnemonic = in.take(Layout::kMnemonicWidth);
    // Only the refund mnemonic is told apart here and any other reads as a sale; whether a
    // mnemonic belongs to the form is answered by the layout's accepts().
    result.line.isReturn = mnemonic && layout_.isReturn(*mnemonic);
    // A message too short for the mnemonic is too short for the name as well, so readFixed refuses
    // it. On a refusal the line may be partly filled.
    if (!readFixed(in, result.line) || !readTail(in, result.line)) {
        result.refusal = kBadParameters;
        return result;
    }
    result.refusal = checkSums(result.line);
    return result;
}

bool FiscalLineParser::readFixed(FieldReader& in, FiscalLine& line) const {
    const auto name = in.take(layout_.form().nameWidth);
    if (!name || !readAmounts(in, line) || !readKind(in, line)) {
        return false;
    }
    line.name = trimmed(*name);
    const bool taxes = layout_.form().taxes == Layout::Taxes::Blocks ? readTaxBlocks(in, line)
                                                                     : readTaxLetters(in, line);
    return taxes && readArticle(in, line);
}

bool FiscalLineParser::readAmounts(FieldReader& in, FiscalLine& line) const {
    const auto sum = number(in.take(Layout::kMoneyWidth));
    const auto price = number(in.take(Layout::kMoneyWidth));
    const auto quantity = number(in.take(layout_.form().quantityWidth));
    // All three are taken before any is checked. A failed take does not move the reader, so a
    // narrower field after it may be read from the wrong place, but the line is refused here
    // anyway.
    if (!sum || !price || !quantity) {
        return false;
    }
    line.sum = *sum;
    line.price = *price;
    line.quantity = *quantity;
    return true;
}

bool FiscalLineParser::readKind(FieldReader& in, FiscalLine& line) {
    const auto kind = in.take(1);
    const auto reserved = in.take(1);
    // A missing reserved character is an empty optional, which compares unequal to "0" and is
    // refused too.
    if (!kind || (*kind != kPiece && *kind != kDivisible) || reserved != kReserved) {
        return false;
    }
    line.divisible = *kind == kDivisible;
    return true;
}

// Block j names rate j, exactly as the register has it programmed, or is all zeros.
bool FiscalLineParser::readTaxBlocks(FieldReader& in, FiscalLine& line) const {
    for (int rate = 1; rate <= static_cast<int>(kTaxRates); ++rate) {
        const auto block = in.take(Layout::kTaxBlockWidth);
        if (!block) {
            return false;
        }
        // Checked before the rate is looked up, so a rate that is not programmed passes as long as
        // its block is zeros. Zeros everywhere but in the second block give rates {2}.
        if (*block == kNoTaxBlock) {
            continue;
        }
        if (!taxes_.programmed(rate) || *block != taxes_.block(rate)) {
            return false;
        }
        line.rates.push_back(rate);
    }
    return true;
}

// Two letters, each a programmed rate or '0' for none. A rate named by both is charged
// twice, once for each letter, on a base counted twice: a host counts a line that way, and
// the register's totals must come to the host's.
bool FiscalLineParser::readTaxLetters(FieldReader& in, FiscalLine& line) const {
    for (int i = 0; i < 2; ++i) {
        const auto letter = in.take(1);
        if (!letter) {
            return false;
        }
        if (*letter == kNoTaxLetter) {
            continue;
        }
        const auto rate = TaxTable::rateOf(*letter);
        if (!rate || !taxes_.programmed(*rate)) {
            return false;
        }
        line.rates.push_back(*rate);
    }
    return true;
}

bool FiscalLineParser::readArticle(FieldReader& in, FiscalLine& line) const {
    const bool digits = layout_.form().article == Layout::Article::Digits;
    // The form settles both the width here and the parser below, and the two choices must stay
    // paired.
    const auto field = in.take(digits ? Layout::kArticleDigits : Layout::kCodedArticleWidth);
    if (!field) {
        return false;
    }
    const auto article = digits ? DecimalField::parse(*field) : ArticleCode::parse(*field);
    if (!article) {
        return false;
    }
    line.article = *article;
    return true;
}

// An optional discount block, or the block of zeros standing for none, then what is
// left of the goods name.
bool FiscalLineParser::readTail(FieldReader& in, FiscalLine& line) const {
    // A line may end right after the article; it then has no adjustment and no further name.
    if (in.atEnd()) {
        return true;
    }
    if (in.rest().starts_with('-') || in.rest().starts_with('+')) {
        if (!readAdjustment(in, line)) {
            return false;
        }
    } else if (in.rest().starts_with(kNoAdjustment)) {
        // Steps over the 23 zeros and leaves the adjustment unset, so total() returns the plain
        // sum.
        in.take(Layout::kAdjustmentWidth);
    } else {
        // A long name cannot follow the article directly, since its place is known only after a
        // discount block or the zeros.
        return false;
    }
    return readNameRest(in.rest(), line);
}

bool FiscalLineParser::readAdjustment(FieldReader& in, FiscalLine& line) {
    const auto sign = in.take(1);
    const auto name = in.take(Layout::kAdjustmentNameWidth);
    const auto amount = number(in.take(Layout::kMoneyWidth));
    if (!sign || !name || !amount) {
        return false;
    }
    line.adjustment = Adjustment{.sign = sign->front(), .name = trimmed(*name), .amount = *amount};
    return true;
}

bool FiscalLineParser::readNameRest(std::string_view rest, FiscalLine& line) const {
    if (rest.empty()) {
        return true;
    }
    // Tries to take one character too many from a separate reader. With a width of 24, a rest of
    // 24 characters makes take fail and is accepted, while 25 are refused. Comparing size() would
    // count bytes and refuse Cyrillic names too early.
    FieldReader tooLong(rest);
    if (layout_.longNameWidth() == 0 || tooLong.take(layout_.longNameWidth() + 1)) {
        return false;
    }
    line.nameRest = trimmed(rest);
    return true;
}

std::string_view FiscalLineParser::checkSums(const FiscalLine& line) {
    // Compared before the discount, so a line wrong in both is refused with kWrongSums.
    if (line.sum != MoneyMath::lineSum(line.price, line.quantity, line.divisible)) {
        return kWrongSums;
    }
    // A discount equal to the sum passes and brings the total to zero; a markup has no upper limit
    // here.
    if (line.adjustment && line.adjustment->sign == '-' && line.adjustment->amount > line.sum) {
        return kDiscountTooLarge;
    }
    return {};
}

std::optional<std::int64_t> FiscalLineParser::number(std::optional<std::string_view> field) {
    // Passes a failed take on as nothing, so callers test reading and parsing together.
    return field ? DecimalField::parse(*field) : std::nullopt;
}

std::string FiscalLineParser::trimmed(std::string_view text) {
    // Leading blanks stay; a field of blanks alone becomes an empty string.
    const auto end = text.find_last_not_of(' ');
    return std::string(end == std::string_view::npos ? std::string_view{}
                                                     : text.substr(0, end + 1));
}

}  // namespace kv5sim
