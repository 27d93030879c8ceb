#pragma once

#include <span>
#include <string>
#include <string_view>

#include "device_model.h"

namespace kv5sim {

// The models the simulator can play.
class ModelCatalog {
public:
    static constexpr std::string_view kDefault = "KV5";

    static std::span<const DeviceModel> all();
    // Throws std::invalid_argument naming the known models.
    static const DeviceModel& find(std::string_view name);
    static std::string names();
};

}  // namespace kv5sim
