#pragma once

#include "device_model.h"

namespace kv5sim {

// Which models have which commands, by the family and class a host detects: each is a
// question a command table asks of the model.
class ModelTraits {
public:
    static bool every(const DeviceModel& model);
    static bool familyOne(const DeviceModel& model);
    // Classes 8 and 9 of family 1.
    static bool latest(const DeviceModel& model);
    // The periodical reports under their first names: family 0, and class 2.
    static bool earlyReports(const DeviceModel& model);
    // The periodical reports under their later names: classes 3 to 9.
    static bool laterReports(const DeviceModel& model);
    // The customer display shows text: family 0, and models whose display settings say so.
    static bool textDisplay(const DeviceModel& model);
    // The customer display of family 1 shows a number with an indicator, unless it is a
    // text display.
    static bool numericDisplay(const DeviceModel& model);
    // The working mode is chosen by command and password, not by a key.
    static bool modeByCommand(const DeviceModel& model);

private:
    static bool classes(const DeviceModel& model, int first, int last);
};

}  // namespace kv5sim
