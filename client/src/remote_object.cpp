/*
 * Ties an object created in the manager to the lifetime of a C++ object. The constructor creates
 * it over the connection, calls go through Invoke by member name, and Reset releases it once,
 * whether from the destructor or from a move assignment. The connection is held by plain pointer,
 * so it must outlive every RemoteObject that still owns its id.
 */
#include "kv5/client/remote_object.h"

#include <utility>

namespace kv5::client {

namespace {

template <class T>
T ValueAs(const Value& value, std::string_view member) {
    // The type must match exactly; the one conversion allowed is from a 32-bit integer to double.
    if (const T* v = std::get_if<T>(&value)) {
        return *v;
    }
    if constexpr (std::is_same_v<T, double>) {
        // A date that falls on midnight travels as a whole number.
        if (const std::int32_t* whole = std::get_if<std::int32_t>(&value)) {
            return *whole;
        }
    }
    throw Error(Error::Kind::Protocol,
                "the manager's out value of " + std::string(member) + " is of the wrong type");
}

}  // namespace

// When Create throws, no destructor runs, and there is no id to release.
RemoteObject::RemoteObject(Connection& connection, std::string_view progid)
    : connection_(&connection), id_(connection.Create(progid)), owned_(true) {}

RemoteObject::~RemoteObject() {
    Reset();
}

// The source keeps its pointer and id but no longer owns them, so its destructor sends no second
// release.
RemoteObject::RemoteObject(RemoteObject&& other) noexcept
    : connection_(other.connection_), id_(other.id_), owned_(std::exchange(other.owned_, false)) {}

RemoteObject& RemoteObject::operator=(RemoteObject&& other) noexcept {
    if (this != &other) {
        // The object held so far is released first; once id_ is overwritten nothing could name it
        // any more.
        Reset();
        connection_ = other.connection_;
        id_ = other.id_;
        owned_ = std::exchange(other.owned_, false);
    }
    return *this;
}

void RemoteObject::Reset() noexcept {
    // Ownership is dropped before anything else, so a repeated Reset does nothing even when the
    // release failed. The connection is not touched unless this object owned something.
    if (!std::exchange(owned_, false) || !connection_->IsOpen()) {
        return;
    }
    try {
        connection_->Release(id_);
    } catch (const Error&) {
        // The connection failed on the way: the manager releases what the connection held.
    } catch (const std::exception&) {
        // Out of memory building the request: nothing better can be done in a destructor.
    }
}

Status RemoteObject::CallStatus(std::string_view member, const std::vector<Value>& args) {
    Reply reply = Invoke(member, args);
    return Status{reply.hr, std::move(reply.reason)};
}

template <class T>
Result<T> RemoteObject::CallFor(std::string_view member, const std::vector<Value>& args) {
    Reply reply = Invoke(member, args);
    Result<T> result;
    result.hr = reply.hr;
    result.reason = std::move(reply.reason);
    // With no out value, or an empty one, result.value stays as Result<T> initialises it; hr and
    // reason are filled in either way.
    if (reply.value && !std::holds_alternative<std::monostate>(*reply.value)) {
        result.value = ValueAs<T>(*reply.value, member);
    }
    return result;
}

// The template's body is visible only in this file, so each type callers use must be instantiated
// here or linking fails.
template Result<std::int32_t> RemoteObject::CallFor(std::string_view, const std::vector<Value>&);
template Result<double> RemoteObject::CallFor(std::string_view, const std::vector<Value>&);
template Result<std::string> RemoteObject::CallFor(std::string_view, const std::vector<Value>&);

}  // namespace kv5::client
