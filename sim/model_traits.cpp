/*
 * Answers yes-or-no questions about a model from its family, class, display settings and command
 * flags. Tests on a range of classes share one helper, which accepts family 1 only.
 */
#include "model_traits.h"

namespace kv5sim {
namespace {

// The first digit of the display settings: the kind of customer display.
constexpr char kTextDisplayType = '2';

}  // namespace

bool ModelTraits::every(const DeviceModel& /*model*/) {
    return true;
}

bool ModelTraits::familyOne(const DeviceModel& model) {
    return model.family == 1;
}

bool ModelTraits::latest(const DeviceModel& model) {
    return classes(model, 8, 9);
}

bool ModelTraits::earlyReports(const DeviceModel& model) {
    return model.family == 0 || classes(model, 2, 2);
}

bool ModelTraits::laterReports(const DeviceModel& model) {
    return classes(model, 3, 9);
}

bool ModelTraits::textDisplay(const DeviceModel& model) {
    return model.family == 0 || model.displaySettings.starts_with(kTextDisplayType);
}

bool ModelTraits::numericDisplay(const DeviceModel& model) {
    // Within family 1 exactly one display kind holds: settings "200" mean text, while "110" or an
    // empty value mean numeric.
    return model.family == 1 && !textDisplay(model);
}

bool ModelTraits::modeByCommand(const DeviceModel& model) {
    return model.commands.svsl;
}

// Both ends are included, so 2, 2 selects class 2 alone.
bool ModelTraits::classes(const DeviceModel& model, int first, int last) {
    return model.family == 1 && model.modelClass >= first && model.modelClass <= last;
}

}  // namespace kv5sim
