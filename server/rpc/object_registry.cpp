/*
 * Owns the automation objects in a map by number and gives each out only to the connection that
 * made it. A call is bracketed by BeginCall and EndCall; a release in between only marks the
 * entry, and EndCall then destroys it. Find treats a marked entry as gone, so no new call can
 * reach it.
 */
#include "object_registry.h"

namespace kv5 {

ObjectId ObjectRegistry::Add(ConnectionId owner, std::unique_ptr<AutomationObject> object) {
    const ObjectId id = next_++;
    objects_.emplace(id, Entry{owner, std::move(object)});
    return id;
}

// A walk over every object: it runs once a create, never on a call.
std::size_t ObjectRegistry::CountOf(ConnectionId owner) const {
    std::size_t count = 0;
    for (const auto& [id, entry] : objects_) {
        // A released object stops counting at once, even while its last call still runs.
        if (entry.owner == owner && !entry.released) {
            ++count;
        }
    }
    return count;
}

AutomationObject* ObjectRegistry::Find(ObjectId id, ConnectionId asker, Lookup& why) const {
    const auto it = objects_.find(id);
    // Tested before the owner, so a released number is Unknown to everybody, its former owner
    // included.
    if (it == objects_.end() || it->second.released) {
        why = Lookup::Unknown;
        return nullptr;
    }
    if (it->second.owner != asker) {
        why = Lookup::Foreign;
        return nullptr;
    }
    why = Lookup::Found;
    return it->second.object.get();
}

ObjectRegistry::Lookup ObjectRegistry::Release(ObjectId id, ConnectionId asker) {
    Lookup why = Lookup::Unknown;
    if (Find(id, asker, why) != nullptr) {
        ReleaseEntry(objects_.find(id));
    }
    return why;
}

void ObjectRegistry::BeginCall(ObjectId id) {
    const auto it = objects_.find(id);
    if (it != objects_.end()) {
        it->second.busy = true;
    }
}

void ObjectRegistry::EndCall(ObjectId id) {
    const auto it = objects_.find(id);
    // The entry may have gone during the call, since ReleaseAll drops busy ones too.
    if (it == objects_.end()) {
        return;
    }
    it->second.busy = false;
    if (it->second.released) {
        objects_.erase(it);
    }
}

void ObjectRegistry::ReleaseEntry(std::map<ObjectId, Entry>::iterator it) {
    if (it->second.busy) {
        // The object has to outlive its running call, so the entry stays in the map. ReleaseAllOf
        // can arrive here again for an entry already marked, and Abandon is then called once more.
        it->second.released = true;
        it->second.object->Abandon();
    } else {
        objects_.erase(it);
    }
}

void ObjectRegistry::ReleaseAllOf(ConnectionId owner) {
    for (auto it = objects_.begin(); it != objects_.end();) {
        // Steps on before the release, which may erase the current entry; erasing from a std::map
        // leaves the other iterators valid.
        const auto current = it++;
        if (current->second.owner == owner) {
            ReleaseEntry(current);
        }
    }
}

void ObjectRegistry::ReleaseAll() {
    // Moved out first: an object's destructor may run engine code that calls back into the
    // server, which must find the registry in a consistent state.
    std::map<ObjectId, Entry> doomed;
    doomed.swap(objects_);
    doomed.clear();
}

}  // namespace kv5
