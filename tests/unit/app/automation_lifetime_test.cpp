#include "automation_lifetime.h"

#include <gtest/gtest.h>

#include "event_loop.h"

namespace kv5 {
namespace {

// A manager started by a client, whose last object has just gone: it ends after the grace
// only when no box of its own is open over the main window; otherwise the person, who has
// the box in front of them, decides.
TEST(AutomationLifetimeTest, EndsAfterTheGraceOnlyWhenTheMainWindowIsFree) {
    for (const bool free : {true, false}) {
        SCOPED_TRACE(free ? "window free" : "a box over the window");
        test::TestApp();
        int ends = 0;
        int asked = 0;
        AutomationLifetime lifetime(true, [&] { ++ends; });
        lifetime.SetMainWindowCheck([&] {
            ++asked;
            return free;
        });
        lifetime.ObjectsChanged(1);
        lifetime.ObjectsChanged(0);
        ASSERT_TRUE(test::PumpUntil([&] { return asked > 0; },
                                    AutomationLifetime::kGrace + test::kPatience));
        EXPECT_EQ(ends, free ? 1 : 0);
        EXPECT_TRUE(lifetime.UserInControl());
    }
}

}  // namespace
}  // namespace kv5
