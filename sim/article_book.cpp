/*
 * Keeps article records and their sales counters in a table owned elsewhere: admits checks a line
 * against its record, learn adds a missing one, and recordSales and resetSales change the
 * counters. Number 0 marks a line without an article.
 */
#include "article_book.h"

namespace kv5sim {

bool ArticleBook::admits(const FiscalLine& line) const {
    const auto known = table_.find(line.article);
    if (line.article == 0 || known == table_.end()) {
        return true;
    }
    const ArticleRecord& article = known->second;
    return article.name == line.name && article.divisible == line.divisible &&
           article.rates == line.rates;
}

void ArticleBook::learn(const FiscalLine& line) {
    if (line.article != 0) {
        // try_emplace leaves a known record as it is, with the sales counted so far.
        table_.try_emplace(line.article, recordOf(line));
    }
}

void ArticleBook::recordSales(std::span<const CheckLine> lines) {
    for (const CheckLine& entry : lines) {
        const FiscalLine& line = entry.line;
        const auto known = table_.find(line.article);
        if (entry.cancelled || line.article == 0 || known == table_.end()) {
            continue;
        }
        const std::int64_t sign = line.isReturn ? -1 : 1;
        // A quantity of 0 counts as one, so a return without a quantity takes 1 away.
        known->second.quantity += sign * (line.quantity == 0 ? 1 : line.quantity);
        known->second.sum += sign * line.total();
    }
}

void ArticleBook::resetSales() {
    for (auto& [number, article] : table_) {
        article.quantity = 0;
        article.sum = 0;
    }
}

ArticleRecord ArticleBook::recordOf(const FiscalLine& line) {
    return {.name = line.name, .divisible = line.divisible, .rates = line.rates};
}

}  // namespace kv5sim
