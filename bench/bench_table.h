#pragma once

#include <string>
#include <vector>

namespace kv5::bench {

// The rows every bench program prints, `| measurement | result | target | verdict |`, and
// the verdicts in them: "met", "missed (by …)", or "—" where there is no target. Details
// that do not fit a row go to standard error.
class BenchTable {
public:
    static void Row(const std::string& measurement, const std::string& result,
                    const std::string& target, const std::string& verdict);
    // A row without a target.
    static void Row(const std::string& measurement, const std::string& result);

    // The verdict on a value that should stay at or below the target, or reach it.
    // The unit is written straight after the number: " ms", "%".
    static std::string AtMost(double value, double target, const std::string& unit);
    static std::string AtLeast(double value, double target, const std::string& unit);

    static double Median(std::vector<double> values);
    // Whether the program was asked for a smoke run: the least work that goes every way.
    static bool Smoke(int argc, char** argv);
    // A number with the given decimals.
    static std::string Fixed(double value, int decimals);
};

}  // namespace kv5::bench
