#pragma once

#include <string_view>
#include <vector>

#include "connection.h"
#include "value.h"

namespace kv5::client {

// An object on the manager, owned here: created with its program id, released when this
// handle goes (or when the connection ends, whichever comes first). Move-only. The
// connection must outlive the handle.
class RemoteObject {
public:
    RemoteObject(Connection& connection, std::string_view progid);
    // Releases the object. A connection that has failed meanwhile has released it already,
    // so nothing is thrown from here.
    ~RemoteObject();
    RemoteObject(RemoteObject&& other) noexcept;
    RemoteObject& operator=(RemoteObject&& other) noexcept;
    RemoteObject(const RemoteObject&) = delete;
    RemoteObject& operator=(const RemoteObject&) = delete;

    ObjectId Id() const { return id_; }
    Connection& GetConnection() const { return *connection_; }

    Reply Invoke(std::string_view member, const std::vector<Value>& args) {
        return connection_->Invoke(id_, member, args);
    }

protected:
    // For typed members: the status alone, or the status and an out value of type T.
    // Throws Error(Protocol) when the manager sends an out value of another type.
    Status CallStatus(std::string_view member, const std::vector<Value>& args);
    template <class T>
    Result<T> CallFor(std::string_view member, const std::vector<Value>& args);

private:
    void Reset() noexcept;

    Connection* connection_;
    ObjectId id_;
    bool owned_;  // false once released, or moved from
};

extern template Result<std::int32_t> RemoteObject::CallFor(std::string_view,
                                                           const std::vector<Value>&);
extern template Result<double> RemoteObject::CallFor(std::string_view, const std::vector<Value>&);
extern template Result<std::string> RemoteObject::CallFor(std::string_view,
                                                          const std::vector<Value>&);

}  // namespace kv5::client
