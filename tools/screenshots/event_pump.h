#pragma once

#include <chrono>
#include <functional>
#include <string_view>

namespace kv5::shots {

// How long any one step of the scene may take before the tool gives up: a device answer, a
// window appearing, a process starting or ending.
inline constexpr std::chrono::milliseconds kPatience = std::chrono::seconds(30);

// Runs the main thread's event loop until `condition` holds. Results of the ports' strands
// and the windows they ask for arrive only through that loop, so every wait of the scene is
// one of these. Throws, naming `what`, when the bound passes first.
void PumpUntil(const std::function<bool()>& condition, std::string_view what,
               std::chrono::milliseconds bound = kPatience);

// Lets posted events, deferred layouts and repaints run their course.
void Settle();

}  // namespace kv5::shots
