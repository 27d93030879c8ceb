#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace kv5sim {

// The register's paper, line by line: plain UTF-8 text, 40 characters wide, that a person
// can read in a terminal.
class PaperLines {
public:
    static constexpr std::size_t kWidth = 40;

    void add(std::string_view text);
    void centred(std::string_view text);
    // Right-aligned on the right when both fit on one line; at least two blanks between.
    void columns(std::string_view left, std::string_view right);
    void rule(char c);
    void blank(std::size_t lines = 1);
    const std::string& text() const { return out_; }

    // Kopecks as units and hundredths: "31.50", "-0.05".
    static std::string money(std::int64_t kopecks);
    // Pieces as they are; thousandths of a divisible unit as "1.500".
    static std::string quantity(std::int64_t value, bool divisible);
    // "05.03.2024 14:07:09".
    static std::string timestamp(std::time_t when);
    // "05.03.2024".
    static std::string date(std::time_t when);

private:
    std::string out_{};
};

}  // namespace kv5sim
