/*
 * Prints rows of a Markdown table to standard output and works out the texts that go in them.
 * Callers format numbers with Fixed, get a verdict from AtMost or AtLeast, and hand the strings to
 * Row, whose short form fills the last two columns with dashes. No state is kept between calls.
 */
#include "bench_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kv5::bench {

void BenchTable::Row(const std::string& measurement, const std::string& result,
                     const std::string& target, const std::string& verdict) {
    std::printf("| %s | %s | %s | %s |\n", measurement.c_str(), result.c_str(), target.c_str(),
                verdict.c_str());
    // The rows of several programs are put together in one table: none may be held back
    // in a buffer while the next program prints.
    std::fflush(stdout);
}

void BenchTable::Row(const std::string& measurement, const std::string& result) {
    Row(measurement, result, "—", "—");
}

// A value equal to the target counts as met. The miss is rounded to two decimals: 312.5 against
// 300 with " ms" gives "missed (by 12.50 ms)".
std::string BenchTable::AtMost(double value, double target, const std::string& unit) {
    return value <= target ? "met" : "missed (by " + Fixed(value - target, 2) + unit + ")";
}

std::string BenchTable::AtLeast(double value, double target, const std::string& unit) {
    return value >= target ? "met" : "missed (by " + Fixed(target - value, 2) + unit + ")";
}

bool BenchTable::Smoke(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) {
            return true;
        }
    }
    return false;
}

// Sorts its own copy, so the caller's order stays. An even count averages the middle two: {4, 1,
// 3, 2} gives (2 + 3) / 2 = 2.5.
double BenchTable::Median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

std::string BenchTable::Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace kv5::bench
