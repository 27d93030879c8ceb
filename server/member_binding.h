#pragma once

#include <atomic>
#include <span>
#include <vector>

#include "automation_object.h"
#include "member_table.h"

namespace kv5 {

class CKV5Core;

// Set once the client of a call has gone (its object released, its connection closed, the
// manager ending): an operation that waits for as long as the client asked ends then
// instead of holding the port for nobody.
struct ClientGone {
    const std::atomic<bool>* flag = nullptr;
};

// How each IKorvel5 member that drives the device reaches the port's engine: its arguments
// converted on the way in (texts from UTF-8 to Windows-1251, a character Windows-1251 lacks
// becoming '?'; numbers marked 16-bit cut to their low 16 bits), the engine operation
// called, and its result turned into the status code and out value by the member's result
// kind, texts back to UTF-8.
//
// The bindings are data: one row per member, built from the engine operation's own
// signature, so the conversions follow the types the engine takes instead of being written
// out per member. The automation object runs them on the port's strand; kv5ctl runs them
// on its own thread against the engine it connected. Plain C++: nothing here needs Qt.
//
// The members an automation object answers itself (Init, GetPortNumber, Done, LockPrinter,
// UnlockPrinter) have no binding.
class MemberBinding {
public:
    // What the engine operation takes for one in-parameter.
    struct EngineParam {
        ValueType type;
        bool sixteenBit;  // the engine takes a 16-bit number
    };

    static bool Binds(const MemberInfo& member);
    // The engine operation's parameters, in order; empty for a member without a binding.
    static std::span<const EngineParam> EngineParams(const MemberInfo& member);

    // Runs the member against the engine, on the thread the engine belongs to. `in` holds
    // the member's in-parameters checked against their types. Never throws: running out of
    // memory gives E_OUTOFMEMORY, anything else that goes wrong (arguments that do not fit,
    // a member without a binding) E_FAIL, each without an out value.
    static InvokeResult Invoke(const MemberInfo& member, CKV5Core& engine,
                               const std::vector<AutomationValue>& in, ClientGone gone = {});
};

}  // namespace kv5
