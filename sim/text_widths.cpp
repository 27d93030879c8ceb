#include "text_widths.h"

namespace kv5sim {
namespace {

constexpr int kFirstNewerClass = 3;
constexpr int kLastClass = 9;
// Free text lines are shorter on classes 8 and 9.
constexpr int kLastWideTextClass = 7;
// The first family's printer of class 1 takes the long name of the wider paper.
constexpr std::size_t kWidePaperLongName = 54;

}  // namespace

std::size_t TextWidths::department(const DeviceModel& model) {
    return model.family == 1 ? 15 : 2;
}

std::size_t TextWidths::longName(const DeviceModel& model) {
    if (model.family == 0 && model.modelClass == 1) {
        return kWidePaperLongName;
    }
    return pick(model, {.firstFamily = 18, .older = 72, .newer = 86}, kLastClass);
}

std::size_t TextWidths::freeText(const DeviceModel& model) {
    return pick(model, {.firstFamily = 18, .older = 36, .newer = 43}, kLastWideTextClass);
}

std::size_t TextWidths::headLine(const DeviceModel& model) {
    return pick(model, {.firstFamily = 18, .older = 36, .newer = 43}, kLastClass);
}

std::size_t TextWidths::pick(const DeviceModel& model, const Widths& widths, int lastNewer) {
    if (model.family != 1) {
        return widths.firstFamily;
    }
    const bool newer = model.modelClass >= kFirstNewerClass && model.modelClass <= lastNewer;
    return newer ? widths.newer : widths.older;
}

}  // namespace kv5sim
