#pragma once

#include <string>

#include "device_object.h"

namespace kv5::tester {

// What the manager's window waits for, in the words the tester prints after "the manager
// asks the person at its screen: ", such as "connect dialog for COM4".
std::string PromptWords(const PromptNote& note);

}  // namespace kv5::tester
