#pragma once

#include <span>
#include <string_view>

#include "failure_reason.h"

namespace kv5 {

// The calls the manager itself turns down or gives up on, without the device having
// refused anything, and the reason each one gives its caller. The device's refusals carry
// the device's own mnemonics; these are the manager's, in the same upper-case style, and
// stay the same from one version to the next, so that a till can act on them.
enum class Refusal {
    NotAttached,      // no Init yet, Done since, or the Init failed
    InvalidPort,      // Init with a port number of 0 or less
    NoCallerName,     // Init without the program's name
    InvalidArgument,  // a value the member cannot take (a message longer than a frame)
    LockedByOther,    // another program holds the port's lock
    LockTimeout,      // the lock was not free within the time-out
    LoginFailed,      // the port's login, made by another program, did not connect
    PortClosing,      // the port is ending and takes no more calls
    NoCheckOpen,      // a check member with no check open
    CheckIsOpen,      // a member that needs the check closed first
    NothingRecorded,  // GetLastErrorMessage / GetLastErrorCode with nothing to read
    OutOfMemory,
    Failed,  // the engine failed without naming why
};

class ManagerRefusal {
public:
    struct Row {
        Refusal refusal;
        std::string_view code;
        // The string table's message where there is one, else `utf8`.
        unsigned message;
        std::string_view utf8;
    };

    // Every refusal, once each.
    static std::span<const Row> Rows();

    // The reason for the caller, its message in UTF-8; `detailUtf8` (the lock holder's
    // name, say) follows the message.
    static FailureReason Reason(Refusal refusal, std::string_view detailUtf8 = {});
};

}  // namespace kv5
