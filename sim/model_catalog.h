#pragma once

#include <span>
#include <string>
#include <string_view>

#include "device_model.h"

namespace kv5sim {

// The models the simulator can play: one for every model class a host's detection can
// reach, so each branch the host takes on the model can be run against a device.
class ModelCatalog {
public:
    static constexpr std::string_view kDefault = "KV-620";

    static std::span<const DeviceModel> all();
    // By name, or as "classN" by the model class a host detects. Throws
    // std::invalid_argument naming the known models.
    static const DeviceModel& find(std::string_view name);
    static std::string names();

private:
    static std::string className(const DeviceModel& model);
};

}  // namespace kv5sim
