/*
 * Fills a ModelCapabilities for a family and class pair from constant tables. Of sends nearly
 * every fact through one of two lookups: First returns the value of a matching row or a fallback,
 * and Among tells whether a listed range matches. The tables are never changed, so the same pair
 * gives the same result, and a pair that matches no row still gets a complete set of values.
 */
#include "model_capabilities.h"

namespace kv5 {

namespace {

// In the tables, the inner braces fill the ModelRange. {1} leaves the class bounds at their
// defaults and so covers the whole family, while {1, 3, 7} covers classes 3 to 7 inclusive.
template <typename T>
struct Row {
    ModelRange models;
    T value;
};

// The value of the first row that contains the model, else the fallback.
template <typename T, std::size_t N>
T First(const Row<T> (&rows)[N], int family, int modelClass, T fallback) {
    for (const Row<T>& row : rows) {
        if (row.models.Contains(family, modelClass)) {
            return row.value;
        }
    }
    return fallback;
}

// A fact that holds for the listed models and for no other.
template <std::size_t N>
bool Among(const ModelRange (&models)[N], int family, int modelClass) {
    // Unlike in First, the order of the ranges has no effect here, since any hit gives the same
    // answer.
    for (const ModelRange& range : models) {
        if (range.Contains(family, modelClass)) {
            return true;
        }
    }
    return false;
}

// Devices outside both families get the narrowest texts.
constexpr std::size_t kUnknownFamilyWidth = 18;

constexpr Row<std::size_t> kDepartmentWidths[] = {{{1}, 15}};
constexpr std::size_t kOtherDepartmentWidth = 2;

// Family 1 class 5 stops at the second row with 43, and class 8 goes on to the third for 36. With
// {1} placed ahead of {1, 3, 7}, the 43 could never be returned.
constexpr Row<std::size_t> kFreeTextWidths[] = {{{0}, 18}, {{1, 3, 7}, 43}, {{1}, 36}};
constexpr Row<std::size_t> kLongNameWidths[] = {
    {{0, 1, 1}, 54}, {{0}, 18}, {{1, 3, 9}, 86}, {{1}, 72}};
constexpr Row<std::size_t> kHeadLineWidths[] = {{{0}, 18}, {{1, 3, 9}, 43}, {{1}, 36}};
constexpr std::size_t kUnknownFamilyHeadLineWidth = 36;

constexpr Row<std::size_t> kCashierLimits[] = {{{1}, 9}};
constexpr std::size_t kOtherCashierLimit = 4;

// The classes are the same in either family that has them.
constexpr ModelRange kLongArticleLines[] = {{1, 5, 6}, {1, 8, 9}};
// Only family 1 class 7 gets 6; other pairs take the fallback of 8.
constexpr Row<int> kHighestTaxIndex[] = {{{1, 7, 7}, 6}};
constexpr int kAllTaxes = 8;

constexpr Row<std::size_t> kNameRestWidths[] = {{{1, 3, 9}, 29}, {{1}, 24}};
// Class 7 of family 1 has no row here, so it ends up with its short-form width of 29.
constexpr Row<std::size_t> kLongFormRestWidths[] = {{{1, 5, 6}, 104}, {{1, 8, 9}, 104}};
constexpr ModelRange kDivisibleNameLines[] = {{1, 3, 9}};

constexpr ModelRange kWorkingModes[] = {{1, 7, 7}};
constexpr ModelRange kTableModeAlwaysOff[] = {{1, 3, 9}};
constexpr ModelRange kTaxesOnTotalAtStart[] = {{0}};
constexpr ModelRange kReadsCountersAtStart[] = {{1, 5, 9}};
constexpr ModelRange kDisplaySettings[] = {{1, 8, 9}};

constexpr ModelRange kExtendedCommands[] = {{1, 8, 9}};
constexpr ModelRange kCutter[] = {{1}};
constexpr ModelRange kPartialCut[] = {{1, 8, 9}};
constexpr ModelRange kTextDisplay[] = {{0}};
constexpr ModelRange kZeroZReport[] = {{1, 8, 9}};

struct PeriodMnemonics {
    std::string_view byNumbers;
    std::string_view byDates;
};
// A pair without a row, such as family 1 class 1, gets two empty views. The views point at string
// literals, so copies of them stay valid for the whole run.
constexpr Row<PeriodMnemonics> kPeriodMnemonics[] = {
    {{0}, {"IREN", "IREP"}},
    {{1, 2, 2}, {"IREN", "IREP"}},
    {{1, 3, 9}, {"FIRN", "FIRP"}},
};

}  // namespace

ModelCapabilities ModelCapabilities::Of(int family, int modelClass) {
    ModelCapabilities c;
    c.protocolFamily = family;
    c.modelClass = modelClass;
    c.departmentWidth = First(kDepartmentWidths, family, modelClass, kOtherDepartmentWidth);
    c.freeTextWidth = First(kFreeTextWidths, family, modelClass, kUnknownFamilyWidth);
    c.longNameWidth = First(kLongNameWidths, family, modelClass, kUnknownFamilyWidth);
    c.headLineWidth = First(kHeadLineWidths, family, modelClass, kUnknownFamilyHeadLineWidth);
    c.cashierLimit = First(kCashierLimits, family, modelClass, kOtherCashierLimit);

    c.longArticleLines = Among(kLongArticleLines, family, modelClass);
    c.highestTaxIndex = First(kHighestTaxIndex, family, modelClass, kAllTaxes);
    // The fallback is written as std::size_t{0} because T is deduced from the rows and the
    // fallback alike; a plain 0 would be an int and the call would not compile.
    c.nameRestWidth = First(kNameRestWidths, family, modelClass, std::size_t{0});
    // nameRestWidth must already be set at this point, as it serves as the fallback.
    c.longFormRestWidth = First(kLongFormRestWidths, family, modelClass, c.nameRestWidth);
    c.divisibleNameLines = Among(kDivisibleNameLines, family, modelClass);

    c.switchesWorkingModes = Among(kWorkingModes, family, modelClass);
    c.tableModeAlwaysOff = Among(kTableModeAlwaysOff, family, modelClass);
    c.taxesOnTotalAtStart = Among(kTaxesOnTotalAtStart, family, modelClass);
    // The first family, and anything below it, needs its pauses.
    c.pausesAroundChecks = family < 1;
    c.readsCountersAtStart = Among(kReadsCountersAtStart, family, modelClass);
    c.knowsDisplaySettings = Among(kDisplaySettings, family, modelClass);

    c.extendedCommands = Among(kExtendedCommands, family, modelClass);
    c.cutter = Among(kCutter, family, modelClass);
    c.partialCut = Among(kPartialCut, family, modelClass);
    c.textDisplay = Among(kTextDisplay, family, modelClass);
    c.zeroZReport = Among(kZeroZReport, family, modelClass);
    // One lookup supplies both mnemonics, so they come from the same row.
    const PeriodMnemonics period = First(kPeriodMnemonics, family, modelClass, PeriodMnemonics{});
    c.periodByNumbers = period.byNumbers;
    c.periodByDates = period.byDates;
    return c;
}

}  // namespace kv5
