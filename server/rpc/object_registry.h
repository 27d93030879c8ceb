#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

#include "automation_object.h"

namespace kv5 {

using ConnectionId = std::uint64_t;
using ObjectId = std::int64_t;

// The objects clients created, each owned by the connection that created it and reached
// only through it: another connection that guesses a number gets nothing.
//
// Numbers count up from 1 and are never used twice in a run, so a stale number a client
// kept after a release cannot reach somebody else's new object.
//
// A connection that closes releases its objects like a client dropping its last reference.
// An object whose call is still running on its port is released when the call ends, so
// that the call finishes as the client started it.
class ObjectRegistry {
public:
    enum class Lookup { Found, Unknown, Foreign };

    ObjectRegistry() = default;
    ObjectRegistry(const ObjectRegistry&) = delete;
    ObjectRegistry& operator=(const ObjectRegistry&) = delete;

    ObjectId Add(ConnectionId owner, std::unique_ptr<AutomationObject> object);
    // The object when `asker` owns it and has not released it; otherwise nullptr and why.
    AutomationObject* Find(ObjectId id, ConnectionId asker, Lookup& why) const;
    // Releases the asker's object; Unknown or Foreign as for Find when it cannot.
    Lookup Release(ObjectId id, ConnectionId asker);

    // Around one call of the object; a released object that was in a call goes at EndCall.
    void BeginCall(ObjectId id);
    void EndCall(ObjectId id);

    // Everything the connection made: idle objects now, busy ones when their call ends.
    void ReleaseAllOf(ConnectionId owner);
    // Everything, busy or not (the manager is ending).
    void ReleaseAll();

    // Objects that still exist, including released ones waiting for their call to end.
    std::size_t Count() const { return objects_.size(); }
    // The objects the connection holds and has not released.
    std::size_t CountOf(ConnectionId owner) const;

private:
    struct Entry {
        ConnectionId owner;
        std::unique_ptr<AutomationObject> object;
        bool busy = false;
        bool released = false;  // by its owner or its owner's end; gone after the call
    };

    // Destroys the entry now when idle, else marks it to go when its call ends.
    void ReleaseEntry(std::map<ObjectId, Entry>::iterator it);

    std::map<ObjectId, Entry> objects_;
    ObjectId next_ = 1;
};

}  // namespace kv5
