#pragma once

#include <optional>

#include "kv5_core.h"

namespace kv5 {

// The port's switches a till may set before its Init. The object keeps them and applies
// them to the port at the Init, as if they had been set right after it, so that a till can
// keep error boxes off the cashier's screen during its own login.
struct KeptPortSettings {
    std::optional<bool> showErrorMessages;
    std::optional<bool> showStatusDialogs;

    bool Any() const { return showErrorMessages || showStatusDialogs; }

    void ApplyTo(CKV5Core& engine) const {
        if (showErrorMessages) {
            engine.SetShowErrorMessages(*showErrorMessages);
        }
        if (showStatusDialogs) {
            engine.SetShowStatusDialogs(*showStatusDialogs);
        }
    }
};

}  // namespace kv5
