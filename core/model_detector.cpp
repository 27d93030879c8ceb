#include "model_detector.h"

#include <array>
#include <string_view>

#include "model_range.h"

namespace kv5 {

namespace {

// Up to three alternatives; all empty means "any".
using Choice = std::array<std::string_view, 3>;

struct Rule {
    int step;
    Choice series;
    Choice codes;
    Choice dates;  // MM/DD/YY
    ModelDetector::Model model;
    int resumeAt;  // the step to go on with after a match; 0: the next one
};

// Walked top to bottom; a later match overrides an earlier one. A step with an "or" between
// its conditions is split over rows that share its number.
constexpr Rule kRules[] = {
    {1, {"040", "041", "042"}, {}, {}, {0, 0}, 0},
    {2, {"440", "441"}, {}, {}, {0, 1}, 0},
    {3, {"450", "460"}, {"gXFd"}, {}, {1, 2}, 0},
    {4, {"500", "460"}, {"QRBX", "JOWT"}, {}, {1, 3}, 0},
    {5, {"510"}, {"QRBX"}, {}, {1, 4}, 0},
    {6, {}, {"QRBX"}, {"01/31/05", "02/08/05"}, {1, 6}, 8},
    {6, {"540"}, {"QRBX"}, {}, {1, 6}, 8},
    {7, {}, {"BEUL"}, {"09/27/06"}, {1, 6}, 0},
    {7, {}, {"PYCO"}, {}, {1, 6}, 0},
    {8, {}, {"KSZW"}, {"11/22/04"}, {1, 7}, 0},
    {9, {}, {"JOWT"}, {"11/04/07", "04/11/07"}, {1, 8}, 0},
    {10, {}, {"DVHN", "GLEA"}, {}, {1, 8}, 0},
    {10, {}, {"DVHN", "GLEA"}, {"05/20/09"}, {1, 9}, 0},
};

constexpr ModelDetector::Model kUnknownModel{1, 4};

constexpr long kKeep = -1;
constexpr long kLongArticles = 999999999;

struct Limit {
    ModelRange models;
    long normal;
    long longMode;  // with article mode 2
};

// The first row that covers the family and class wins, so the catch-alls come last.
constexpr Limit kLimits[] = {
    {{0, 1, 1}, 1999, 1999},           {{0}, kKeep, kKeep},     {{1, 3, 4}, 9999, 9999},
    {{1, 5, 6}, 9999, kLongArticles},  {{1, 7, 7}, 4999, 4999}, {{1, 8, 8}, 20688, kLongArticles},
    {{1, 9, 9}, 15516, kLongArticles}, {{1}, 1999, 1999},
};

constexpr int kLongArticleMode = 2;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Serials with a letter prefix carry the series two places further on.
std::string_view Series(std::string_view serial) {
    const std::size_t at = !serial.empty() && !IsDigit(serial[0]) ? 2 : 0;
    return at < serial.size() ? serial.substr(at, 3) : std::string_view();
}

bool Allows(const Choice& choice, std::string_view value) {
    bool any = true;
    for (std::string_view option : choice) {
        if (!option.empty()) {
            any = false;
            if (option == value) {
                return true;
            }
        }
    }
    return any;
}

bool Matches(const Rule& rule, std::string_view series, const CPrinterInfo& info) {
    return Allows(rule.series, series) && Allows(rule.codes, info.SoftwareVersion) &&
           Allows(rule.dates, info.SoftwareDate);
}

}  // namespace

ModelDetector::Model ModelDetector::Detect(const CPrinterInfo& info) {
    const std::string_view series = Series(info.SerialNumber);
    Model model = kUnknownModel;
    int resumeAt = 0;
    for (const Rule& rule : kRules) {
        if (rule.step < resumeAt || !Matches(rule, series, info)) {
            continue;
        }
        model = rule.model;
        resumeAt = rule.resumeAt;
    }
    return model;
}

long ModelDetector::MaxArticles(int family, int modelClass, int articleMode, long current) {
    for (const Limit& limit : kLimits) {
        if (!limit.models.Contains(family, modelClass)) {
            continue;
        }
        const long chosen = articleMode == kLongArticleMode ? limit.longMode : limit.normal;
        return chosen == kKeep ? current : chosen;
    }
    return current;
}

}  // namespace kv5
