/*
 * Converts article numbers to and from a fixed field of four characters, with a letter standing
 * for the thousands from 10 on.
 */
#include "article_code.h"

#include "decimal_field.h"

namespace kv5sim {

std::optional<std::int64_t> ArticleCode::parse(std::string_view field) {
    if (field.size() != kWidth) {
        return std::nullopt;
    }
    const auto thousands = kThousands.find(field.front());
    if (thousands == std::string_view::npos) {
        return DecimalField::parse(field);
    }
    const auto low = DecimalField::parse(field.substr(1));
    if (!low) {
        return std::nullopt;
    }
    // C045 has its letter at index 2, so it gives (10 + 2) * 1000 + 45 = 12045.
    return (kFirstLetteredThousand + static_cast<std::int64_t>(thousands)) * 1000 + *low;
}

std::optional<std::string> ArticleCode::format(std::int64_t article) {
    if (article < 0 || article > kHighest) {
        return std::nullopt;
    }
    if (article < kFirstLetteredThousand * 1000) {
        return DecimalField::format(article, kWidth);
    }
    // 20999 gives 20 - 10 = 10, the letter K, and so K999; the check against kHighest keeps the
    // index inside kThousands.
    const auto letter = static_cast<std::size_t>(article / 1000 - kFirstLetteredThousand);
    return kThousands[letter] + DecimalField::format(article % 1000, kWidth - 1).value_or("");
}

}  // namespace kv5sim
