#pragma once

#include <cstdio>
#include <cstring>
#include <string>

namespace kv5::bench {

// The rows every resource benchmark prints on standard output, as Markdown:
// | measurement | result | target | verdict |
inline void PrintHeader() {
    std::printf("| measurement | result | target | verdict |\n|---|---|---|---|\n");
}

inline void PrintRow(const std::string& measurement, const std::string& result,
                     const std::string& target = "—", const std::string& verdict = "—") {
    std::printf("| %s | %s | %s | %s |\n", measurement.c_str(), result.c_str(), target.c_str(),
                verdict.c_str());
    std::fflush(stdout);
}

inline std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// "met" when the value is at most the limit, else by how much it missed.
inline std::string AtMost(double value, double limit, const char* unit,
                          const char* format = "%.1f") {
    if (value <= limit) {
        return "met";
    }
    return "missed (by " + Format(format, value - limit) + " " + unit + ")";
}

inline bool HasFlag(int argc, char** argv, const char* flag) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], flag) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace kv5::bench
