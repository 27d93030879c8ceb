#pragma once

#include <string>
#include <string_view>

#include "device_object.h"

namespace kv5::tester {

enum class BoxKind { Plain, Information, Warning };

// Where a scenario reports to: the dialog (boxes and the replies field) or the console.
// Called on the thread that runs the scenario.
class ScenarioSink {
public:
    virtual ~ScenarioSink() = default;
    // Every call made on a device object, with what it gave.
    virtual void CallMade(std::string_view member, const CallResult& result) = 0;
    // A text for the replies field, without its line end.
    virtual void ReplyReceived(const std::string& text) = 0;
    virtual void Box(BoxKind kind, const std::string& text) = 0;
    // A window of the manager that waits for the person opened (or closed) while a call
    // waited for the manager.
    virtual void PersonAsked(const PromptNote& note) { (void)note; }
    // A long scenario has made `done` of its `total` steps; `text` says how they went.
    virtual void Progress(int done, int total, const std::string& text) {
        (void)done;
        (void)total;
        (void)text;
    }
    // The person has closed the window: a long scenario ends at its next call.
    virtual bool StopAsked() const { return false; }
};

}  // namespace kv5::tester
