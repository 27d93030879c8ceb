#pragma once

#include <stdexcept>
#include <string>

namespace kv5::client {

// Everything that keeps a call from reaching the manager or its answer from coming back is
// thrown as an Error; what the member itself reports comes back as a Status. After a
// Timeout, Disconnected, NotAuthorised, or a Protocol error about the conversation itself
// (an answer that is not JSON or answers no request of ours), the connection is closed: an
// answer still on its way could not be told from the answer to the next call.
class Error : public std::runtime_error {
public:
    enum class Kind {
        Usage,             // a host string or argument the library cannot use
        NoToken,           // no token for the host: the manager is not running, or no
                           // [RemoteHosts] entry
        Connect,           // the manager could not be reached, the handshake failed, or the
                           // manager is older than this library needs
        NotAuthorised,     // the manager refused the token or the web origin
        Timeout,           // no answer within the bound
        Disconnected,      // the connection ended before the answer came
        Protocol,          // the manager sent something that is not a valid answer
        Rpc,               // the manager refused the request itself (Code() says why)
        ArgumentRejected,  // the arguments of a call: refused by the manager (-32602: a
                           // member's wrong number or type of arguments), or by this
                           // library before sending (a date that is not a number)
        Untrusted,         // what listens at the local manager's address is another
                           // account's program: nothing was sent to it
    };

    Error(Kind kind, const std::string& message, int code = 0)
        : std::runtime_error(message), kind_(kind), code_(code) {}

    Kind GetKind() const { return kind_; }
    // The JSON-RPC error code for Rpc, ArgumentRejected and NotAuthorised (-32601 unknown
    // member, -32602 wrong arguments, -32001 unknown object, -32002 not authorised); 0
    // otherwise, and for an argument this library refused itself.
    int Code() const { return code_; }

private:
    Kind kind_;
    int code_;
};

}  // namespace kv5::client
