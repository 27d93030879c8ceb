/*
 * Updates the count atomically, then hands the resulting value to the listener, if one is set.
 */
#include "live_object_count.h"

namespace kv5 {

void LiveObjectCount::Add() {
    const int now = ++live_;
    if (changed_) {
        changed_(now);
    }
}

void LiveObjectCount::Remove() {
    const int now = --live_;
    if (changed_) {
        changed_(now);
    }
}

}  // namespace kv5
