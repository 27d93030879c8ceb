#pragma once

#include <cstddef>

#include "device_model.h"

namespace kv5sim {

// How many characters a model takes in each of its text fields; a longer text is
// refused, not cut: the host is the one that cuts.
class TextWidths {
public:
    static std::size_t department(const DeviceModel& model);
    // "FINF", the long name sent ahead of a fiscal line.
    static std::size_t longName(const DeviceModel& model);
    // "TEXT", a free text line of a check.
    static std::size_t freeText(const DeviceModel& model);
    // "HEAD" and "BOTM".
    static std::size_t headLine(const DeviceModel& model);

    static constexpr std::size_t kDepartmentAlias = 5;
    static constexpr std::size_t kCurrency = 3;
    static constexpr std::size_t kReturnNumbers = 86;
    static constexpr std::size_t kNumberedBottomLine = 43;
    static constexpr std::size_t kGoodsGroup = 21;
    // "GREN" and "ZDNM" carry two names of exactly this width.
    static constexpr std::size_t kTotalsName = 22;
    static constexpr std::size_t kBarcodeMin = 4;
    static constexpr std::size_t kBarcodeMax = 17;

private:
    // Family 0; family 1 of the older classes; family 1 of classes 3 to 9.
    struct Widths {
        std::size_t firstFamily;
        std::size_t older;
        std::size_t newer;
    };
    static std::size_t pick(const DeviceModel& model, const Widths& widths, int lastNewer);
};

}  // namespace kv5sim
