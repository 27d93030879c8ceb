#pragma once

#include <span>

#include "article_record.h"
#include "fiscal_line.h"
#include "open_check.h"

namespace kv5sim {

// The register's table of articles. A fiscal line with an article number uses it: the
// first such line fixes the article's name, kind and taxes, and a later line that gives
// the same number another of them is refused. Sales are counted when a check closes.
class ArticleBook {
public:
    explicit ArticleBook(ArticleTable& table) : table_(table) {}

    // False when the line's article is known with another name, kind or taxes.
    bool admits(const FiscalLine& line) const;
    // Learns the line's article, if it has one not known yet.
    void learn(const FiscalLine& line);
    // The lines of a closed check that still count.
    void recordSales(std::span<const CheckLine> lines);
    // A new day: the articles stay, their sales start again.
    void resetSales();

private:
    static ArticleRecord recordOf(const FiscalLine& line);

    ArticleTable& table_;
};

}  // namespace kv5sim
