/*
 * Forwards calls to the wrapped automation object and reports its own construction and destruction
 * to a shared live count that must outlive it.
 */
#include "counted_object.h"

namespace kv5 {

CountedObject::CountedObject(std::unique_ptr<AutomationObject> object, LiveObjectCount& count)
    : object_(std::move(object)), count_(count) {
    count_.Add();
}

CountedObject::~CountedObject() {
    object_.reset();
    count_.Remove();
}

void CountedObject::Invoke(const MemberInfo& member, std::vector<AutomationValue> in, Done done) {
    object_->Invoke(member, std::move(in), std::move(done));
}

}  // namespace kv5
